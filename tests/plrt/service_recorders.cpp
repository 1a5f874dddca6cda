// The test binary's copies of the library's service objects, linked in place of
// plrt/control/raise_service.cpp and plrt/io/storage.cpp.
#include "service_recorders.h"

#include <cstdlib>
#include <cstring>

#include "plrt/control/condition_block.h"
#include "plrt/control/conditions.h"
#include "plrt/control/raise.h"
#include "plrt/io/io.h"
#include "rbcore/services.h"

namespace {
// Null in any of the three pointers selects the library's own path. They are plain globals, not
// per thread, so a redirection holds for every thread until the previous value is put back.
RaiseSink g_sink = nullptr;
FileRaiseSink g_file_sink = nullptr;
ConditionBlockSource g_block_source = nullptr;
// Read again at each release, so it must not change while storage is outstanding: a block from
// calloc would otherwise go to ZARFRST, or the reverse.
bool g_c_heap = false;
}  // namespace

bool io_storage_from_c_heap(bool on) {
    bool old = g_c_heap;
    g_c_heap = on;
    return old;
}

namespace plrt::io {

void* get_storage(uint32_t size) {
    // A size of 0 becomes 1, so a null result here means that the allocation failed; this path
    // raises no condition for it.
    if (g_c_heap)
        return std::calloc(1, size ? size : 1);
    void* p = nullptr;
    ConditionToken feedback{};
    _ZAR2GTST(0, int32_t(size), &p, 0, &feedback);
    if (!p || !feedback.is_success()) {
        raise_error(kErrorNoStorage);
        return nullptr;
    }
    // Gives heap storage the same zeroed contents that calloc gives on the other path.
    std::memset(p, 0, size);
    return p;
}

void free_storage(void* address) {
    if (!address)
        return;
    if (g_c_heap) {
        std::free(address);
        return;
    }
    ConditionToken feedback{};
    ZARFRST(&address, &feedback);
}

}  // namespace plrt::io

RaiseSink redirect_raises(RaiseSink sink) {
    RaiseSink old = g_sink;
    g_sink = sink;
    return old;
}

FileRaiseSink redirect_file_raises(FileRaiseSink sink) {
    FileRaiseSink old = g_file_sink;
    g_file_sink = sink;
    return old;
}

ConditionBlockSource redirect_condition_block(ConditionBlockSource source) {
    ConditionBlockSource old = g_block_source;
    g_block_source = source;
    return old;
}

namespace plrt {

void raise_condition(uint8_t code, uint8_t family, uint8_t subcode) {
    if (g_sink)
        g_sink(code, family, subcode);
    else
        control::raise_codes(code, family, subcode);
}

int raise_file_condition(uint8_t code, uint8_t family, uint8_t subcode, const void* qualifier) {
    // The file sink goes first because it alone receives the qualifier and chooses the answer.
    if (g_file_sink)
        return g_file_sink(code, family, subcode, qualifier);
    if (g_sink) {
        g_sink(code, family, subcode);
        return 0;
    }
    return static_cast<int>(control::raise_codes(code, family, subcode, 0, qualifier, kValidOnFile));
}

uint32_t signal_condition_block(PliConditionBlock* b) {
    if (!g_sink)
        return KVABERRI();
    g_sink(b->code, b->family, b->subcode);
    return 0;
}

void trap_zero_divide() {
    if (g_sink) {
        g_sink(kCondZeroDivide, kFamilyZeroDivide, kSubcodeLibrary);
        return;
    }
    // EAX is 1, cltd extends its sign to make EDX 0, and ECX is 0, so idivl divides 1 by 0 and the
    // processor itself raises the divide exception.
    asm volatile("movl $1, %%eax\n\t"
                 "cltd\n\t"
                 "xorl %%ecx, %%ecx\n\t"
                 "idivl %%ecx"
                 ::: "eax", "ecx", "edx", "cc", "memory");
}

}  // namespace plrt

plrt::convert::PliConditionBlock* plrt::convert::current_condition_block() {
    return g_block_source ? g_block_source() : control::current_block();
}
