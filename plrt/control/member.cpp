// The PL/I member "KVA": its event routine (process start, per-thread data), its termination
// routine, the module's final routine and the routines that do nothing. The process block
// KVAPPTCA is filled here at process start; the PL/I thread anchor with its two condition
// blocks is made here for each thread.
#include <cstring>
#include <initializer_list>

#include "control/conditions.h"
#include "glasswork/glasswork.h"
#include "io/director.h"
#include "io/io.h"
#include "rbcore/services.h"
#include "rt/file.h"
#include "rt/module.h"
#include "rt/national_language.h"
#include "velmar/sync.h"
#include "velmar/thread.h"

extern "C" {
RT_MODULE_LOCAL extern uint8_t plrt_member_block_data[];
void KVAPEDXT() {}
void _KVAPEDXT() {}
void _KVAPEFWT() {}
void _PROFILEHOOK32() {}
void _PROFILEHOOK16() {}
}

namespace plrt::control {
namespace {

constexpr uint32_t kMaxPathLength = 260;

// "9999999999ssssss" rows of the edit routines and the hexadecimal pairs.
const char kEditDigits[] = "9999999999ssssss";
struct HexPairs {
    char t[512];
    constexpr HexPairs() : t() {
        const char* d = "0123456789ABCDEF";
        for (int i = 0; i < 256; ++i) {
            t[2 * i] = d[i >> 4];
            t[2 * i + 1] = d[i & 15];
        }
    }
};
constexpr HexPairs kHexPairs;

bool is_glasswork() { return (KVAPPTCA.process_type[3] & 7) == kProcessTypeGlasswork; }

DirectorFields* director_fields() {
    return reinterpret_cast<DirectorFields*>(&KVAPPTCA.director_anchor);
}

// Procedure flags of the routine that starts a pre-initialised enclave (event 3) and of the one
// that activates its thread (event 4), in the third byte of the trailer's flags word.
constexpr uint32_t kProcStartsEnclave = 0x00400000;
constexpr uint32_t kProcActivatesThread = 0x00200000;

bool asks_for_attention(const ProcedureTrailer* t) {
    return t && std::memcmp(t->eyecatcher, "KVA", 3) == 0 && (t->pli_word & kPliAttention);
}

// Events 3 and 4 of a run time in DLL mode: the routine that started the enclave or activated
// the thread is found up the stack by its trailer flag; when it is a PL/I routine that asks for
// attention handling, the attention handler is registered and its token held, for the
// termination of the enclave or of the activation to remove. A token held already is kept (the
// handler is registered once).
[[gnu::noinline]] void register_caller_attention(uint32_t trailer_flag) {
    uint32_t main_program = 0;
    _ZAR2CHKMAIN(&main_program);
    if (main_program)
        return;
    uint32_t frame = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    uint32_t code = reinterpret_cast<uint32_t>(&register_caller_attention);
    for (int guard = 0; guard < 4096; ++guard) {
        uint32_t f = 0, c = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &f, &c, &t);
        if (!f && !c)
            return;
        if (t && (t->flags & trailer_flag)) {
            if (asks_for_attention(t) && !KVAPPTCA.attention_token)
                KVAPPTCA.attention_token = reinterpret_cast<uint32_t>(_ZAR2REVENTHANDLER(KVAPEACH));
            return;
        }
        if (!f)
            return;
        frame = f;
        code = c;
    }
}

PliProcessBlock* process_start() {
    std::memset(&KVAPPTCA, 0, sizeof KVAPPTCA);
    KVAPPTCA.work_buffer_size = kMaxPathLength + 124;
    void* buffer = nullptr;
    ConditionToken feedback{};
    _ZAR2GTST(0, static_cast<int32_t>(KVAPPTCA.work_buffer_size), &buffer, 0, &feedback);
    if (!buffer || !feedback.is_success()) {
        int32_t rc = 24;
        ZARTREN(nullptr, &rc);
    }
    std::memset(buffer, 0, KVAPPTCA.work_buffer_size);
    KVAPPTCA.work_buffer = buffer;
    KVAPPTCA.random_seed = 1;
    KVAPPTCA.edit_digits = kEditDigits;
    KVAPPTCA.hex_pairs = kHexPairs.t;
    KVAPPTCA.nls_tables = KVAXNLS;
    KVAPPTCA.nls_second = &KVAXNLX;
    _ZAR2GETLOCALDATA(plrt_member_block());
    KVAPPTCA.default_onchar = 0x20;
    // A PL/I main procedure that asks for attention handling: the attention handler is
    // registered for the process (its token is not kept).
    void* main_range[2] = {};
    _ZAR2MAINPIT(main_range);
    if (asks_for_attention(static_cast<const ProcedureTrailer*>(main_range[1])))
        _ZAR2REVENTHANDLER(KVAPEACH);
    KVAPPTCA.main_thread = velmar::current_thread_id();
    // The platform's process type: 3 for a windowed (Glasswork) process.
    uint32_t type = glasswork::process_is_windowed() ? kProcessTypeGlasswork : VOKDATA.process_type;
    for (int i = 0; i < 4; ++i)
        KVAPPTCA.process_type[i] = static_cast<uint8_t>(type >> (8 * (3 - i)));
    // A Glasswork process: the director thread owns the windows; the start waits until it is
    // ready. Without it the process goes on with no terminal window.
    if (is_glasswork())
        kvab_director_start(director_fields(), PLITRML);
    KVAPPTCA.default_definitions = PLIDDT;
    KVAPPTCA.terminal_defaults = PLITRML;
    velmar::MutexHandle dump = nullptr;
    velmar::create_mutex(&dump, false);
    KVAPPTCA.dump_mutex = reinterpret_cast<uint32_t>(dump);
    return &KVAPPTCA;
}

PliThreadAnchor* new_thread_anchor() {
    void* p = nullptr;
    _ZAR2GTST(-2, sizeof(PliThreadAnchor), &p, 0, nullptr);
    auto* anchor = static_cast<PliThreadAnchor*>(p);
    std::memset(anchor, 0, sizeof *anchor);
    anchor->second.older = &anchor->first;
    anchor->current = &anchor->second;
    KVAPPOCA(&anchor->first, &anchor->second);
    return anchor;
}

}  // namespace

extern "C" MemberBlock* plrt_member_block() {
    return reinterpret_cast<MemberBlock*>(plrt_member_block_data);
}

void close_open_files(int kind) {
    if (KVAPPTCA.open_files)
        plrt::io::close_all_files(kind);
}

}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

void KVAPPOCA(PliConditionBlock* a, PliConditionBlock* b) {
    std::memcpy(a->eyecatcher, "OCA", 3);
    a->pending_conversion = 0xFF;
    a->valid_strings = 0xFF;
    a->valid_values = 0xFF;
    a->token_length = 12;
    a->strings[1] = {&KVAPPTCA.default_onchar, {kDescriptorString, kStrCharacter, 0, 0, 1}};
    const PliOnString empty = {&KVAPPTCA.empty_string, {kDescriptorString, kStrCharVarying, 0, 0, 0}};
    for (int i : {0, 2, 3, 4, 5})
        a->strings[i] = empty;
    a->onloc = empty;
    std::memcpy(b->eyecatcher, "OCA", 3);
    b->pending_conversion = 0xFF;
}

void* KVABPIRA(int event, void* member_data) {
    switch (event) {
    case 1:
        // A later member block of the same id registers again with event 1: the process block
        // is already built and keeps its open files.
        if (member_data)
            return member_data;
        process_start();
        KVAPPTCA.tab_table = PLITABS;
        return &KVAPPTCA;
    case 2:
        return new_thread_anchor();
    case 3:
        register_caller_attention(kProcStartsEnclave);
        return reinterpret_cast<void*>(1);
    case 4:
        register_caller_attention(kProcActivatesThread);
        return reinterpret_cast<void*>(1);
    default:
        return reinterpret_cast<void*>(1);
    }
}

uint32_t KVABPITA(int kind) {
    uint32_t self = velmar::current_thread_id();
    if (KVAPPTCA.attention_token && (kind == 3 || kind == 4)) {
        _ZAR2UEVENTHANDLER(reinterpret_cast<AttentionHandlerNode*>(KVAPPTCA.attention_token));
        KVAPPTCA.attention_token = 0;
    }
    bool main_thread = self == KVAPPTCA.main_thread;
    if (!(kind == -2 || kind == 3 || kind == 1 || (kind == 2 && main_thread)))
        return 0;
    KVAPPTCA.flags |= kProcessTerminating;
    using Hook = void (*)();
    if (kind == 3 && (KVAPPTCA.flags & kProcessDebugging) && KVAPPTCA.debug_termination_hook)
        reinterpret_cast<Hook>(KVAPPTCA.debug_termination_hook)();
    close_open_files(kind);
    uint32_t result = 0;
    if (kind == 1 || kind == 2) {
        plrt::io::release_record_service();
        if ((KVAPPTCA.flags & kProcessDebugging) && KVAPPTCA.debug_termination_hook)
            reinterpret_cast<Hook>(KVAPPTCA.debug_termination_hook)();
        if (is_glasswork() && KVAPPTCA.director_thread)
            result = kvab_director_stop(director_fields());
        if (KVAPPTCA.work_buffer) {
            void* p = KVAPPTCA.work_buffer;
            ConditionToken fc{};
            ZARFRST(&p, &fc);
            KVAPPTCA.work_buffer = nullptr;
        }
    }
    return result;
}

// The library's final routine, which its start-up routine calls when the library is unloaded
// (flag 1): the member's termination unless it already ran, then the member "KVA" released.
static int module_final(void*, int flag) {
    if (flag == 1) {
        if (!(KVAPPTCA.flags & kProcessTerminating))
            KVABPITA(1);
        _ZAR2RLM("KVA");
    }
    return 1;
}
RT_MODULE_FINAL_ROUTINE(module_final);

}  // extern "C"
