#pragma once

#include "platform/CallRefused.h"

/// A member call that a capture SDK component refuses ("fails as a call").
class QelRefused : public CallRefused
{
public:
    using CallRefused::CallRefused;
};
