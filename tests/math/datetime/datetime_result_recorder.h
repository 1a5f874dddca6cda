// The core's feedback-code rule as the math unit tests see it: the test binary defines
// _ZAR2RESULT itself, so the date services' calls reach it before the core's. While a sink is
// set, a failure without a feedback code goes to the sink instead of being signalled; everything
// else goes on to the core's rule.
#pragma once

#include "rt/token.h"

using SignalSink = void (*)(const ConditionToken& token);
// Sets the sink (NULL: the core's rule alone); answers the previous one.
SignalSink redirect_signals(SignalSink sink);
