// The core's service objects as the unit tests link them: a recorder of the signals that the
// feedback-code rule raises and of the option processing's messages, and a scripted dispatch of
// processor exceptions. Without a sink set, each
// does what the library's own object does.
#pragma once

#include "rt/condition.h"
#include "rt/token.h"

// The dispatch of a condition raised from a processor exception while one is set (NULL: the
// condition manager's, as in the library); answers the previous one.
using ExceptionDispatch = bool (*)(ConditionInfoBlock* block);
ExceptionDispatch redirect_exception_dispatch(ExceptionDispatch dispatch);

// Where zar2_signal hands a token while a sink is set (NULL: raised through ZARSGL, as in the
// library); answers the previous sink.
using SignalSink = void (*)(const ConditionToken& token);
SignalSink redirect_signals(SignalSink sink);

// A message of the option processing as a sink receives it.
struct OptionMessage {
    int ctval;
    int insert_count;
    const char* inserts[7];
};
// Where zar2_options_message hands a message while a sink is set (NULL: written to the message
// output, as in the library); answers the previous sink.
using OptionMessageSink = void (*)(const OptionMessage& message);
OptionMessageSink redirect_option_messages(OptionMessageSink sink);
