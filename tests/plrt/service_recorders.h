// The library's service objects as the unit tests link them: a recorder of raised conditions
// and the condition block of a test thread (plrt/control/raise_service.cpp), and the storage of
// the file routines (plrt/io/storage.cpp). Without a sink set, each routine does what the
// library's own object does.
#pragma once

#include <cstdint>

#include "rt/pli_condition.h"

// Where raise_condition, signal_condition_block and trap_zero_divide hand the codes while a sink
// is set, and raise_file_condition too while no file sink is set (it then answers 0). Each
// answers the previous sink; NULL goes back to the library's behaviour.
using RaiseSink = void (*)(uint8_t code, uint8_t family, uint8_t subcode);
RaiseSink redirect_raises(RaiseSink sink);
using FileRaiseSink = int (*)(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier);
FileRaiseSink redirect_file_raises(FileRaiseSink sink);
// Where current_condition_block finds the block while a source is set (a test thread has no
// PL/I thread anchor).
using ConditionBlockSource = PliConditionBlock* (*)();
ConditionBlockSource redirect_condition_block(ConditionBlockSource source);

// While on, the file routines take zeroed storage from the C heap (a test thread has no
// enclave and so no user heap); answers the previous setting.
bool io_storage_from_c_heap(bool on);
