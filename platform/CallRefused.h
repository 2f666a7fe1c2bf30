#pragma once

#include <stdexcept>
#include <string>

// A call that a component or a control refuses: an out-of-range slider value, a list entry that
// does not exist, a member the capture SDK rejects. Handlers pass over such a call with the step
// rule; it never leaves an event handler.
class CallRefused : public std::runtime_error
{
public:
    explicit CallRefused(const std::string& what) : std::runtime_error(what) { }
};
