// How a handler meets a refused call: step passes over one statement, guarded ends the handler.

#pragma once

#include <utility>

#include "platform/CallRefused.h"

// Runs one statement of a routine that drives the device: a call that a component or a control
// refuses is passed over without a report, and the routine goes on with its next statement.
template<class F> void step(F&& statement)
{
    try {
        std::forward<F>(statement)();
    } catch (const CallRefused&) { }
}

// Runs a whole handler that expects its calls to succeed: the first refused call ends the handler,
// so that no exception leaves an event handler.
template<class F> void guarded(F&& handler)
{
    step(std::forward<F>(handler));
}
