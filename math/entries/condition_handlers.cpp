// The condition handlers named in the trailers of the math kernels (kernel handler), of the
// register-form entries (stub handler) and of the callable services (service handler), and the
// helpers they share. A math condition starts in a kernel, as an x87 trap or as a token the
// kernel signals; the kernel handler makes it a math condition with qualifying data and inserts
// and moves the resume point to the kernel's caller; the stub and service handlers name their
// routine in the qualifying data and move the resume point on to their own caller.
//
// Each handler that moves the resume point also settles the x87 stack for the routine that will
// continue there: the values a kernel's or entry's caller pops (the result count of the function
// code: the kernel's result after ZAR2095, quiet NaNs otherwise), nothing for a service's caller,
// so the caller finds what it expects however far the kernel got before the trap. The stack is
// the x87 state the condition resumes with, which the condition manager keeps aside while the
// handlers run on an empty unit: the state saved at a trap, or the one a kernel set aside before
// its signal (kernel_frame.inc), which the kernel handler names for the resumption.
#include <cstdio>
#include <cstring>
#include <initializer_list>

#include "entries/fixups.h"
#include "math_internal.h"
#include "rbcore/services.h"
#include "rt/condition.h"
#include "rt/options.h"
#include "rt/x87.h"

namespace {

// _ZARCTVAL indexes used here.
constexpr int kNoInstanceHere = 143;      // ZAR0462
constexpr int kNoInstanceOther = 145;     // ZAR0464
constexpr int kMessageFileAccess = 47;    // ZAR0457
constexpr int kInfiniteResult = 316;      // ZAR2095
constexpr int kUnhandledServiceText = 335;  // ZAR3038
constexpr uint32_t kResumeInCaller = 1;

bool is_token(const ConditionToken& t, int index) { return t.same_condition(_ZARCTVAL[index]); }

ConditionInfoBlock* block_of(void* b) { return static_cast<ConditionInfoBlock*>(b); }

// The trailer of the routine that holds code, from the module list, else from RBMATH's own
// registry of ranges.
const ProcedureTrailer* trailer_at(uint32_t code, const void** start = nullptr) {
    void* at = reinterpret_cast<void*>(code);
    void* pair[2] = {};
    _ZAR2PITPROC(&at, pair);
    const ProcedureTrailer* t = static_cast<const ProcedureTrailer*>(pair[1]);
    if (!t)
        t = zar2math_find_trailer(at);
    if (start)
        *start = pair[0];
    return t;
}

bool names_kernel_handler(const ProcedureTrailer* t) {
    return t && t->handler == reinterpret_cast<void*>(&zar2math_kernel_handler);
}

// The failure of a service the handler cannot go on without: its message, then the thread ends.
[[noreturn]] void give_up(ConditionToken& feedback) {
    zar2math_issue_message(&feedback, 1, nullptr);
    _ZAREXTD();
}

void resume_in_caller() {
    uint32_t type = kResumeInCaller;
    ConditionToken fc{};
    ZARMRCR(&type, &fc);
    if (!fc.is_success())
        give_up(fc);
}

MathQualifyingData* qualifying_data(const ConditionToken& token) {
    void* qd = nullptr;
    ConditionToken fc{};
    ZARGQDT(&token, &qd, &fc);
    return fc.is_success() ? static_cast<MathQualifyingData*>(qd) : nullptr;
}

// The inserts and then the qualifying data go onto the token.
void complete(ConditionToken& token, const MathFixup& f, MathQualifyingData* qd) {
    ConditionToken fc{};
    int32_t n = f.insert_count;
    _ZAR2CMI(&token, &n, f.inserts, &fc);
    if (!fc.is_success())
        give_up(fc);
    void* data = qd;
    ZARSQDT(&token, &data, &fc);
    if (!fc.is_success())
        give_up(fc);
}

uint32_t function_code(const MathQualifyingData* qd) { return qd->code & ~kMathClaimedByService; }

int result_count(uint32_t code) { return code < 191 ? zar2math_result_counts[code] : 0; }

// The x87 state the condition resumes with, when the condition manager keeps one aside.
X87SaveArea* resume_unit(ConditionInfoBlock* b) { return b->resume_state ? b->resume_state->x87 : nullptr; }

// Runs f on the x87 stack the resumed routine finds.
template <class F>
void on_resumed_stack(ConditionInfoBlock* b, F&& f) {
    if (X87SaveArea* unit = resume_unit(b))
        x87::on_state(unit, f);
    else
        f();
}

void settle(ConditionInfoBlock* b, int count, int keep) {
    on_resumed_stack(b, [&] { zar2math_settle_FPU_stack(count, keep); });
}

// The register-form entry that holds code: the one with the highest address not above it, of
// its entry or, for an entry whose fast path is a frameless procedure of its own, of its code
// that lays the frame in the register-form entries' procedure.
int entry_code_at(uint32_t code) {
    int found = -1;
    uint32_t best = 0;
    for (int c = 0; c < 191; ++c) {
        for (const void* part : {zar2math_register_addresses[c], zar2math_register_framed_parts[c]}) {
            const uint32_t a = reinterpret_cast<uint32_t>(part);
            if (a && a <= code && a >= best) {
                best = a;
                found = c;
            }
        }
    }
    return found;
}

}  // namespace

// Writes the token's message; when the message file fails, two lines of its own instead.
void zar2math_issue_message(ConditionToken* token, int32_t destination, ConditionToken* feedback) {
    ConditionToken fc{};
    int32_t dest = destination;
    ZARMSG(token, &dest, &fc);
    if (!fc.is_success()) {
        char file[16];
        std::snprintf(file, sizeof file, "%.3sRT%.3s.MSG", token->facility, _ZAROPTCB.natlang);
        const char* lead = is_token(fc, kMessageFileAccess) ? " VOK Message file cannot be accessed, file = "
                                                            : " VOK Message file not found, file = ";
        char second[16];
        std::snprintf(second, sizeof second, "%.3s%04d:", token->facility, token->value2 & 0xFFFF);
        for (const char* text : {static_cast<const char*>(nullptr), static_cast<const char*>(second)}) {
            struct {
                uint16_t length;
                char chars[82];
            } line;
            std::memset(line.chars, ' ', 80);
            int n = text ? std::snprintf(line.chars, 81, "%s", text)
                         : std::snprintf(line.chars, 81, "%s%s", lead, file);
            if (n < 80)
                line.chars[n] = ' ';
            line.chars[80] = '\r';
            line.chars[81] = '\n';
            line.length = 82;
            ConditionToken ignored{};
            ZARMOUT(&line, &dest, &ignored);
        }
    }
    if (feedback)
        *feedback = fc;
}

int zar2math_store_service_result(const char* service_name, void* result) {
    int count;
    switch (zar2math_type_letter(service_name)) {
    case 'S': case 'D': case 'Q': count = 1; break;
    case 'T': case 'E': case 'R': {
        const char* mnemonic = service_name + (service_name[0] == '_' ? 6 : 5);
        count = 2;
        for (const char* m : zar2math_single_result_functions)
            if (std::strncmp(mnemonic, m, 3) == 0)
                count = 1;
        break;
    }
    default: return -1;
    }
    return count - zar2math_pop_FPU_stack(result, zar2math_operand_size(service_name), count);
}

void zar2math_service_name_insert(void* vblock) {
    ConditionInfoBlock* b = block_of(vblock);
    MathQualifyingData* qd = qualifying_data(b->current_token);
    if (!qd)
        return;
    const uint32_t code = function_code(qd);
    const char* name = code < 191 ? zar2math_service_names[code] : nullptr;
    if (!name)
        return;
    struct {
        uint16_t length;
        char chars[8];
    } insert{8, {}};
    std::memcpy(insert.chars, name, 8);
    int32_t number = 1;
    ConditionToken fc{};
    ZARCMI(&b->current_token, &number, &insert, &fc);
}

extern "C" {

void zar2math_kernel_handler(int32_t* cause, void* vblock, int32_t* result, ConditionToken* new_token) {
    if (*cause != kCauseEnablement)
        return;
    ConditionInfoBlock* b = block_of(vblock);
    *result = kResultNotEnabled;

    // Only a fresh condition that arose in the kernel, as a trap or by its own signal.
    {
        void* qd = nullptr;
        ConditionToken fc{};
        ZARGQDT(&b->current_token, &qd, &fc);
        if (!is_token(fc, kNoInstanceHere) && !is_token(fc, kNoInstanceOther))
            return;
    }
    const bool hardware = b->flags & kConditionX87Attached;
    const bool signalled = b->flags & kConditionSignalled;
    if (!hardware && !signalled)
        return;
    const void* start = nullptr;
    const ProcedureTrailer* t = trailer_at(b->walk_code, &start);
    if (!t || !t->name)
        return;
    const uint32_t code = zar2math_trailer_code(t);
    // 191 and above: services, ZARRAN0, ZARTRN and the extra-precision routines.
    if (code >= 191)
        return;

    // After a trap the live control word need not be the one the kernel ran under: the one in
    // the condition's x87 save area is, and the fix-ups and the resumed caller need that one.
    if (hardware && b->condition_state && b->condition_state->x87) {
        x87::clear_and_set_control_word(static_cast<uint16_t>(b->condition_state->x87->environment[0]));
    }

    // A kernel's signal leaves its x87 state right above the signal's three arguments: the state
    // its caller resumes with.
    if (signalled && b->resume_state)
        b->resume_state->x87 = reinterpret_cast<X87SaveArea*>(b->condition_state->esp + 12);

    // The x87 stack as the kernel's caller takes it: the result after ZAR2095, NaNs otherwise.
    const int count = result_count(code);
    settle(b, count, signalled && is_token(b->current_token, kInfiniteResult) ? count : 0);

    void* memory = nullptr;
    ConditionToken fc{};
    _ZAR2GTST(kHeapThread, sizeof(MathQualifyingData), &memory, 0, &fc);
    if (!fc.is_success() || !memory)
        give_up(fc);
    auto* qd = static_cast<MathQualifyingData*>(memory);
    qd->code = code;
    qd->entry = start ? start : t;
    const uint32_t arguments = (t->flags & kProcStandardFrame)
                                   ? b->resume_frame + 8
                                   : b->resume_state->esp + t->frame_size + 4;
    qd->arguments = reinterpret_cast<const void*>(arguments);

    MathFixup f;
    f.code = code;
    f.size = zar2math_operand_size(t->name);
    f.parts[0] = reinterpret_cast<const uint8_t*>(arguments);
    f.parts[1] = f.parts[0] + (f.size > 0 ? f.size : 0);
    if (hardware) {
        f.token_index = zar2math_defaultFPUCW();
        if (f.size > 0)
            zar2math_hardware_fixup(b->current_token.value2, f);
    } else {
        f.token_index = 0;
        zar2math_explicit_fixup(b->current_token.value2, f);
    }

    resume_in_caller();
    f.inserts[0] = t->name;
    if (!hardware) {
        int32_t n = f.insert_count;
        _ZAR2CMI(&b->initial_token, &n, f.inserts, &fc);
        if (!fc.is_success())
            give_up(fc);
    }
    if (hardware || f.token_index != 0) {
        *new_token = _ZARCTVAL[f.token_index];
        complete(*new_token, f, qd);
        *result = kResultNotEnabledPromoted;
    } else {
        complete(b->current_token, f, qd);
        *result = kResultNotEnabled;
    }
}

void zar2math_stub_handler(int32_t* cause, void* vblock, int32_t* result, ConditionToken*) {
    if (*cause != kCauseEnablement)
        return;
    ConditionInfoBlock* b = block_of(vblock);
    *result = kResultNotEnabled;
    const ProcedureTrailer* t = trailer_at(b->condition_state->eip);
    if (!names_kernel_handler(t)) {
        // Raised in the entry itself: its caller gets the values it pops, as NaNs.
        resume_in_caller();
        const int code = entry_code_at(b->condition_state->eip);
        settle(b, code >= 0 ? result_count(code) : 0, 0);
        return;
    }
    MathQualifyingData* qd = qualifying_data(b->current_token);
    if (!qd) {
        ConditionToken fc{};
        void* none = nullptr;
        ZARGQDT(&b->current_token, &none, &fc);
        give_up(fc);
    }
    const uint32_t code = function_code(qd);
    if (code < 191)
        qd->entry = zar2math_register_addresses[code];
    qd->arguments = reinterpret_cast<const void*>(b->resume_frame + 8);
    resume_in_caller();
    // The kernel handler has settled the stack for the kernel's caller, which is this entry:
    // the entry's caller pops the same values.
    settle(b, result_count(code), result_count(code));
}

void zar2math_service_handler(int32_t* cause, void* vblock, int32_t* result, ConditionToken* new_token) {
    ConditionInfoBlock* b = block_of(vblock);
    if (*cause != kCauseEnablement && *cause != kCauseHandle)
        return;
    MathQualifyingData* qd = qualifying_data(b->current_token);

    if (*cause == kCauseHandle) {
        if (qd && (b->flags & (kConditionX87Attached | kConditionSignalled))) {
            zar2math_service_name_insert(b);
            const uint32_t code = function_code(qd);
            if (code < 191)
                qd->entry = zar2math_service_addresses[code];
            qd->code |= kMathClaimedByService;
            qd->arguments = reinterpret_cast<const void*>(b->resume_frame + 8);
            resume_in_caller();
            settle(b, 0, 0);
        }
        *result = kResultNextHandler;
        return;
    }

    *result = kResultNotEnabled;
    const ProcedureTrailer* t = trailer_at(b->condition_state->eip);
    if (!names_kernel_handler(t) || !qd || function_code(qd) >= 191) {
        resume_in_caller();
        settle(b, 0, 0);
        return;
    }
    const uint32_t code = function_code(qd);
    const uint32_t slot = b->resume_frame + zar2math_feedback_offsets[code];
    ConditionToken* feedback = *reinterpret_cast<ConditionToken**>(slot);
    void* result_area = *reinterpret_cast<void**>(slot + 4);

    bool promoted = false;
    if (is_token(b->current_token, kInfiniteResult)) {
        const char* name = zar2math_service_names[code];
        int missing = 0;
        if (name)
            on_resumed_stack(b, [&] { missing = zar2math_store_service_result(name, result_area); });
        if (missing != 0) {
            ConditionToken fallback = _ZARCTVAL[zar2math_defaultFPUCW()];
            fallback.instance = b->current_token.instance;
            if (feedback) {
                b->current_token = fallback;
            } else {
                *new_token = fallback;
                promoted = true;
            }
        }
    }

    if (feedback) {
        zar2math_service_name_insert(b);
        *feedback = b->current_token;
        ConditionToken fc{};
        void* data = qd;
        ZARFRST(&data, &fc);
        void* none = nullptr;
        ZARSQDT(&b->current_token, &none, &fc);
        if (!fc.is_success())
            give_up(fc);
        resume_in_caller();
        settle(b, 0, 0);
        *result = kResultEnableResume;
        return;
    }
    // Without a feedback code the condition goes on, with the explanation of message 3038.
    // The condition information block has no place that the condition manager carries for an
    // additional text, so the text goes into the handler's copy only (offset 32, the flag in
    // the high bit of its length byte at offset 72) and lives as long as the heap.
    *result = promoted ? kResultEnabledPromoted : kResultEnabled;
    if (!promoted) {
        void* memory = nullptr;
        ConditionToken fc{};
        _ZAR2GTST(0, 80, &memory, 0, &fc);
        if (!fc.is_success() || !memory)
            return;
        char* text = static_cast<char*>(memory);
        std::memset(text, 0, 80);
        int32_t index = 0;
        ConditionToken message = _ZARCTVAL[kUnhandledServiceText];
        ZARMGET(&message, text, &index, &fc);
        int end = 79;
        for (int i = 79; i >= 0; --i)
            if (text[i] == '\r') {
                end = i;
                break;
            }
        text[end] = 0;
        b->reserved_32 = reinterpret_cast<uint32_t>(text);
        b->reserved_72[0] = static_cast<uint8_t>(end | 0x80);
    }
}

}  // extern "C"
