// KVABERPL, the condition handler of the PL/I member: enablement by prefix masks, the ON-unit
// search in the frame's ON area, running ON-units through KVAPEONU, the rules for a normal
// return from an ON-unit, the implicit actions with their promotions to ERROR and FINISH, the
// end of the run, and the mapping of the common layer's conditions (KVABECVT).
#include <cstring>

#include "control/condition_block.h"
#include "control/conditions.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "rt/x87.h"

extern "C" {
RT_MODULE_LOCAL void plrt_onu_enter(uint32_t frame, uint32_t landing);
RT_MODULE_LOCAL void plrt_onu_leave();
RT_MODULE_LOCAL void plrt_jump_to(uint32_t frame, uint32_t address);
}

namespace plrt::control {
namespace {

enum Facility { kKva, kZar, kForeign };

Facility facility_of(const ConditionToken& t) {
    if (std::memcmp(t.facility, "KVA", 3) == 0)
        return kKva;
    if (std::memcmp(t.facility, "ZAR", 3) == 0)
        return kZar;
    return kForeign;
}

uint8_t attributes(uint8_t code) {
    const ConditionInfo* c = condition_info(code);
    return c ? c->attributes : 0;
}

uint32_t be32(uint32_t v) { return __builtin_bswap32(v); }

void set_codes(PliConditionBlock* b, uint8_t code, uint8_t family, uint8_t subcode) {
    b->code = code;
    b->family = family;
    b->subcode = subcode;
}

ConditionToken kva_token(uint16_t number) {
    ConditionToken t{};
    t.value2 = static_cast<int16_t>(number);
    t.flags = 0x41;
    std::memcpy(t.facility, "KVA", 3);
    return t;
}

// A call of the handler: the frame asked, its trailer, and the condition.
struct Call {
    int32_t cause;
    ConditionInfoBlock* cib;
    int32_t* result;
    ConditionToken* new_token;
    PliConditionBlock* b;
    const ProcedureTrailer* trailer;
    uint32_t pli;
    const PliRoutineInfo* rib;
    Facility facility;

    const ConditionToken& token() const { return cib->current_token; }
    bool enabled_here() const { return std::memcmp(cib->enabling_member, "KVA", 3) == 0; }
    bool zar_with_own_message() const {
        return facility == kZar && b->oncode != 9999 && enabled_here();
    }
};

// The frame asked is the frame of the condition, a PL/I routine, and the failing address lies
// in the first 32 bytes of its procedure.
bool prologue_test(const Call& c) {
    const MachineState* s = c.cib->condition_state;
    if (!s || !c.trailer || std::memcmp(c.trailer->eyecatcher, "KVA", 3) != 0)
        return false;
    if (c.cib->walk_frame != s->ebp || s->eip <= 0xFFFF)
        return false;
    void* code = reinterpret_cast<void*>(s->eip);
    void* pair[2] = {};
    _ZAR2PITPROC(&code, pair);
    return pair[0] && s->eip - reinterpret_cast<uint32_t>(pair[0]) < 32;
}

bool is_access_violation(const ConditionToken& t) {
    return facility_of(t) == kZar && t.value2 == 3202;
}

// The function codes whose results are two values on the x87 stack (complex results), and those
// that leave no result there.
bool two_value_function(uint32_t f) {
    return (f >= 32 && f <= 46) || (f >= 48 && f <= 60) || f == 62 || f == 63 || f == 100 || f == 106 ||
           (f >= 149 && f <= 161) || (f >= 164 && f <= 166);
}
bool resultless_function(uint32_t f) {
    return f == 91 || f == 97 || (f >= 101 && f <= 104) || f == 122;
}

// A math condition that resumes: the function's result becomes zero (both parts of a complex
// one). The math handlers leave on the x87 stack that the condition resumes with exactly the
// values the function's caller takes (its result after ZAR2095, quiet NaNs otherwise, none for a
// function whose result is not on the x87 stack); those are made +0.0 in place, at most two and
// never more than the stack holds, so that the caller's stack stays balanced.
void zero_math_results(const Call& c) {
    void* data = nullptr;
    ConditionToken fc{};
    ZARGQDT(&c.token(), &data, &fc);
    const auto* q = static_cast<const uint8_t*>(data);
    if (!q || (q[3] & 0x80))
        return;
    uint32_t function;
    std::memcpy(&function, q, 4);
    const int wanted = two_value_function(function) ? 2 : resultless_function(function) ? 0 : 1;
    MachineState* r = c.cib->resume_state;
    auto zero_top = [wanted](X87SaveArea* x) {
        const uint32_t top = (x->environment[1] >> 11) & 7;
        uint32_t tags = x->environment[2];
        for (int i = 0; i < wanted; ++i) {
            const uint32_t physical = (top + uint32_t(i)) & 7;
            if (((tags >> (2 * physical)) & 3) == 3)
                break;   // empty: the stack holds no more values
            std::memset(x->registers[i], 0, 10);
            tags = (tags & ~(3u << (2 * physical))) | (1u << (2 * physical));   // tag: zero
        }
        x->environment[2] = (x->environment[2] & 0xFFFF0000u) | (tags & 0xFFFFu);
    };
    if (r && r->x87) {
        zero_top(r->x87);
    } else {
        X87SaveArea live;
        x87::save_state(&live);
        zero_top(&live);
        x87::load_state(&live);
    }
}

// Before a resumption of an x87 condition the unit is repaired and loaded (x87::repair_and_load);
// before that of a math condition its results are made zero.
void x87_repair(const Call& c) {
    if (c.facility != kZar)
        return;
    int m = c.token().value2;
    if (m >= 2001 && m <= 2097) {
        zero_math_results(c);
        return;
    }
    if (m < 3211 || m > 3219)
        return;
    MachineState* s = c.cib->condition_state;
    if (!s || !s->x87)
        return;
    const x87::Trap trap = m == 3212 ? x87::Trap::kOverflow : m == 3213 ? x87::Trap::kUnderflow : x87::Trap::kOther;
    x87::repair_and_load(s->x87, trap);
}

// Names and keys of a file constant: the varying name at +12, the matching bit in byte 6.
const uint8_t* file_name(const void* file) {
    return file ? *reinterpret_cast<const uint8_t* const*>(static_cast<const uint8_t*>(file) + 12) : nullptr;
}
bool file_named(const void* file) { return file && (static_cast<const uint8_t*>(file)[6] & 0x04); }

uint16_t varying_length(const uint8_t* v) {
    uint16_t n;
    std::memcpy(&n, v, 2);
    return n;
}

bool padded_equal(const uint8_t* a, uint16_t na, const uint8_t* b, uint16_t nb) {
    uint16_t n = na > nb ? na : nb;
    for (uint16_t i = 0; i < n; ++i) {
        uint8_t x = i < na ? a[i] : ' ', y = i < nb ? b[i] : ' ';
        if (x != y)
            return false;
    }
    return true;
}

void supply_on_strings(PliConditionBlock* b) {
    const PliOnString empty = {&KVAPPTCA.empty_string, {kDescriptorString, kStrCharacter, 0, 0, 0}};
    if ((b->valid_strings & kValidOnFile) && b->qualifier) {
        const uint8_t* name = file_name(b->qualifier);
        if (name)
            b->strings[0] = {name + 2, {kDescriptorString, kStrCharacter, 0, 0, varying_length(name)}};
    }
    if (b->code == kCondEndFile)
        b->strings[3] = empty;
    if (b->code == kCondConversion && b->subcode == 0) {
        b->strings[1] = {&KVAPPTCA.default_onchar, {kDescriptorString, kStrCharacter, 0, 0, 1}};
        b->strings[2] = empty;
        b->strings[5] = b->strings[2];
    } else if (b->subcode == 0 && (attributes(b->code) & kAttrQualified) && b->code != kCondCondition) {
        b->strings[3] = empty;
        b->strings[4] = b->strings[3];
    }
}

// The debugger's hand-off. A debugger entry that cannot be had is remembered, so that a
// condition raised by the failing fetch does not ask for it again.
bool g_debugger_unavailable = false;
bool g_in_debugger_handoff = false;

void debugger_handoff(const Call& c) {
    bool asked = (KVAPPTCA.flags & kProcessDebugging) || _ZAROPTCB.test_level == kTestAll ||
                 (_ZAROPTCB.test_level == kTestError &&
                  (c.b->code == kCondError || c.b->code == kCondAttention));
    if (!asked || g_in_debugger_handoff)
        return;
    if (!KVAPPTCA.debug_condition_hook) {
        if (g_debugger_unavailable)
            return;
        g_in_debugger_handoff = true;
        void* hook = KVAPDGET();
        g_in_debugger_handoff = false;
        if (!hook) {
            g_debugger_unavailable = true;
            return;
        }
        KVAPPTCA.debug_condition_hook = hook;
    }
    void* pair[2] = {KVAPPTCA.debug_condition_hook, nullptr};
    g_in_debugger_handoff = true;
    KVAPEONU(pair);
    g_in_debugger_handoff = false;
}

void complete_block(Call& c) {
    PliConditionBlock* b = c.b;
    KVABEOCA(b);
    b->valid_values |= kValidToken | kValidOnCode;
    b->token_length = 12;
    b->token = c.token();
    KVABEOLC(b, c.cib);
    b->valid_values |= kValidOnLoc;
    supply_on_strings(b);
    b->state |= kStateOnLocDone;
}

bool prefix_enabled(const Call& c) {
    uint32_t bit = prefix_bit(c.b->code);
    if (c.rib && (c.pli & kPliHasPrefixMask)) {
        uint32_t mask;
        if (c.pli & kPliDynamicMask) {
            const auto* area = reinterpret_cast<const PliOnArea*>(c.cib->walk_frame + c.rib->on_area_offset);
            mask = be32(area->dynamic_mask_be);
        } else {
            mask = be32(c.rib->prefix_mask_be);
        }
        return mask & bit;
    }
    return attributes(c.b->code) & kAttrEnabled;
}

void prefix_test(Call& c) {
    if (prefix_enabled(c)) {
        *c.result = kResultEnabled;
        std::memcpy(c.cib->enabling_member, "KVA", 4);
    } else {
        *c.result = kResultEnableResume;
        clear_condition(c.b);
        x87_repair(c);
    }
}

void enablement(Call& c) {
    if (is_access_violation(c.token()) && prologue_test(c)) {
        set_codes(c.b, kCondError, 255, 4);
        *c.result = kResultEnabled;
        std::memcpy(c.cib->enabling_member, "KVA", 4);
    } else if (c.facility == kKva) {
        prefix_test(c);
    } else if (c.facility == kZar) {
        KVABECVT(c.cib, c.b, &c.cause);
        prefix_test(c);
        c.b->qualifier = nullptr;
    } else {
        *c.result = kResultEnabled;
        std::memcpy(c.cib->enabling_member, "KVA", 4);
        if (c.token().severity() >= 2 || c.token().value1 >= 2)
            set_codes(c.b, kCondError, 199, 3);
    }
    if (*c.result != kResultEnabled)
        return;
    complete_block(c);
    debugger_handoff(c);
}

// Promotion: the block takes the new code bytes, the new token their message.
void promote(Call& c, uint8_t code, uint8_t family, uint8_t subcode) {
    set_codes(c.b, code, family, subcode);
    uint16_t number = 0;
    KVABETM(&number, &family, &subcode);
    *c.new_token = kva_token(number);
    ConditionToken fc{};
    ZARSMO(c.new_token, &fc);
    debugger_handoff(c);
    *c.result = kResultPromoteRestartWalk;
}

void issue_own_message(const Call& c) {
    if (!c.zar_with_own_message())
        return;
    int32_t destination = 2;
    ConditionToken fc{};
    ZARMSG(&c.cib->current_token, &destination, &fc);
}

void write_message(Call& c, uint8_t flags) {
    write_condition_message(c.b, c.cib, flags);
    if (flags & 0x40)
        c.b->state |= kStateMessageWritten;
}

void error_action(Call& c, bool handling_with_snap) {
    if ((c.b->family > 27 && !(c.b->state & kStateMessageWritten)) ||
        (c.b->family == 12 && c.b->subcode == 0 && !(c.b->state & kStateMessageWritten)))
        write_message(c, 0x40);
    if (!handling_with_snap)
        issue_own_message(c);
    promote(c, kCondFinish, 13, kFinishError);
}

void implicit_action(Call& c) {
    PliConditionBlock* b = c.b;
    if (b->code == kCondFinish &&
        (b->subcode == kFinishError || b->subcode == kFinishExit || b->subcode == kFinishStop))
        end_run(b->subcode);
    if (b->code == kCondError) {
        error_action(c, false);
        return;
    }
    uint8_t a = attributes(b->code);
    if (!(a & kAttrError)) {
        if (a & kAttrMessage)
            issue_own_message(c);
        x87_repair(c);
        clear_condition(b);
        b->conversion_context = 0;
        *c.result = kResultResume;
        return;
    }
    issue_own_message(c);
    b->state &= static_cast<uint8_t>(~kStateResumeMoved);
    promote(c, kCondError, 12, 32);
}

// The message token of a "ZAR" condition mapped to PL/I: the "KVA" token of its code bytes.
void message_token(Call& c) {
    PliConditionBlock* b = c.b;
    ConditionToken t = c.token();
    if (c.facility == kZar && b->oncode != 9999) {
        t = kva_token(condition_message(b->family, b->subcode).number);
        b->valid_values |= kValidOnLoc;
    }
    if (!(b->state & kStateOnLocDone)) {
        KVABEOLC(b, c.cib);
        b->valid_values |= kValidOnLoc;
        b->state |= kStateOnLocDone;
    }
    bool promoted = (b->code == kCondFinish && b->subcode == kFinishError) ||
                    (b->code == kCondError && b->subcode == 0x20);
    if (!promoted) {
        KVABEOCA(b);
        b->valid_values |= kValidOnCode;
    }
    b->valid_values |= kValidToken;
    b->token_length = 12;
    b->token = t;
}

// True when the codes of a foreign or "ZAR" condition were set; false: percolate.
bool map_for_handling(Call& c) {
    const ConditionToken& t = c.token();
    if (c.facility == kKva)
        return true;
    int severity = t.value1;
    if (c.facility == kZar) {
        if (severity <= 1 && t.value2 != 199)
            return false;
        KVABECVT(c.cib, c.b, &c.cause);
        return true;
    }
    if (severity <= 1)
        return false;
    set_codes(c.b, kCondError, 199, 3);
    return true;
}

const PliOnEntry* find_entry(const Call& c) {
    if (!c.rib || !(c.pli & kPliHasOnArea))
        return nullptr;
    uint32_t on_mask = be32(c.rib->on_mask_be);
    uint32_t bit = prefix_bit(c.b->code), all = prefix_bit(kCondNewCondition);
    if (!(on_mask & (bit | all)))
        return nullptr;
    const auto* area = reinterpret_cast<const PliOnArea*>(c.cib->walk_frame + c.rib->on_area_offset);
    const auto* table = reinterpret_cast<const PliOnEntry*>(reinterpret_cast<const uint8_t*>(area) +
                                                            area->table_offset);
    auto table_entry = [&](uint8_t code) -> const PliOnEntry* {
        // Unqualified entries are 12 bytes apart.
        const uint8_t* p = reinterpret_cast<const uint8_t*>(table);
        for (int i = 0; i < 64; ++i, p += 12)
            if (p[0] == code)
                return reinterpret_cast<const PliOnEntry*>(p);
        return nullptr;
    };
    if (!(attributes(c.b->code) & kAttrQualified)) {
        if (on_mask & bit)
            return table_entry(c.b->code);
        return table;
    }
    for (const PliOnEntry* e = area->chain; e; e = e->next) {
        if (e->code != c.b->code)
            continue;
        if (c.b->code == kCondCondition) {
            const auto* mine = static_cast<const PliConditionName*>(c.b->qualifier);
            const auto* theirs = static_cast<const PliConditionName*>(e->qualifier);
            if (mine && theirs && mine->key == theirs->key && mine->name && theirs->name &&
                varying_length(mine->name) == varying_length(theirs->name) &&
                std::memcmp(mine->name + 2, theirs->name + 2, varying_length(mine->name)) == 0)
                return e;
        } else if (c.b->code == kCondCheck) {
            return e;
        } else {
            if (e->qualifier == c.b->qualifier)
                return e;
            if (file_named(e->qualifier) && file_named(c.b->qualifier)) {
                const uint8_t* a = file_name(e->qualifier);
                const uint8_t* n = file_name(c.b->qualifier);
                if (a && n && padded_equal(a + 2, varying_length(a), n + 2, varying_length(n)))
                    return e;
            }
        }
    }
    if (on_mask & all)
        return table;
    return nullptr;
}

// A CONVERSION ON-unit assigned ONSOURCE or ONCHAR: the conversion starts again at its retry
// point, the restart label of the conversion entry's shell, with the block reset by the
// conversions' own rule. The core's goto unwinds the frames in between and does not return;
// when it refuses the label (a goto already under way on the thread), the condition resumes at
// the retry point instead, which the dispatch reaches by moving the condition's resume point.
void retry_conversion(Call& c) {
    PliRetryPoint r = plrt::convert::prepare_conversion_retry(c.b);
    Label label{};
    label.frame = r.frame;
    label.address = r.address;
    label.state.change_mask = kMaskEsp;
    label.state.esp = r.stack;
    ConditionToken fc{};
    ZARGOTO(&label, &fc);
    c.cib->resume_frame = r.frame;
    c.cib->resume_address = r.address;
    c.cib->resume_cursor_flags |= kResumeMovedToLabel;
    c.cib->resume_state->esp = r.stack;
    c.cib->resume_state->change_mask |= kMaskEsp;
    *c.result = kResultResume;
}

void normal_return(Call& c) {
    PliConditionBlock* b = c.b;
    switch (b->code) {
    case kCondSubscriptRange:
        write_message(c, 0x40);
        promote(c, kCondError, 12, 32);
        return;
    case kCondConversion: {
        if (b->subcode == 0) {
            clear_condition(b);
            *c.result = kResultResume;
            return;
        }
        if (plrt::convert::conversion_retry_requested(b)) {
            retry_conversion(c);
            return;
        }
        // Nothing assigned: ERROR for a conversion without a retry.
        set_codes(b, kCondError, 245, 31);
        KVABEOCA(b);
        write_message(c, 0x40);
        promote(c, kCondError, 245, 31);
        return;
    }
    case kCondError:
        error_action(c, false);
        return;
    case kCondFinish:
        if (b->subcode == 0 || b->subcode == kFinishEnd) {
            clear_condition(b);
            *c.result = kResultResume;
            return;
        }
        end_run(b->subcode);
    default:
        break;
    }
    x87_repair(c);
    clear_condition(b);
    *c.result = kResultResume;
}

void handling(Call& c) {
    *c.result = kResultResume;
    if (is_access_violation(c.cib->initial_token) && prologue_test(c) &&
        (is_access_violation(c.token()) || (c.b->code == kCondFinish && c.b->subcode == kFinishError))) {
        *c.result = kResultNextHandler;
        return;
    }
    if (!map_for_handling(c)) {
        *c.result = kResultNextHandler;
        return;
    }
    message_token(c);
    const PliOnEntry* e = find_entry(c);
    if (!e || !(e->flags & kOnEstablished)) {
        *c.result = kResultNextHandler;
        return;
    }
    PliConditionBlock* b = c.b;
    if (b->code == kCondEndPage)
        b->state |= kStateEndPageRan;
    b->state |= kStateOnUnitRunning;
    if (e->flags & kOnSystem) {
        uint8_t flags = static_cast<uint8_t>(((e->flags & kOnSnap) ? 0x80 : 0) |
                                             ((attributes(b->code) & kAttrMessage) ? 0x40 : 0));
        if (flags)
            write_message(c, flags);
        implicit_action(c);
        return;
    }
    if (e->flags & kOnPassOn) {
        if (e->flags & kOnSnap)
            write_condition_message(b, c.cib, 0x80);
        *c.result = kResultNextHandler;
        b->state &= static_cast<uint8_t>(~kStateResignalled);
        return;
    }
    bool snap = e->flags & kOnSnap;
    if (snap) {
        write_condition_message(b, c.cib, 0x80);
        if (b->oncode == 9999 || c.zar_with_own_message()) {
            int32_t destination = 2;
            ConditionToken fc{};
            ZARMSG(&c.cib->current_token, &destination, &fc);
        }
    }
    if (e->flags & kOnNull) {
        if (b->code == kCondArea)
            b->state |= kStateAreaRetry;
    } else {
        supply_on_strings(b);
        KVAPEONU(reinterpret_cast<void* const*>(&e->entry));
        if (b->state & kStateResignalled) {
            b->state &= static_cast<uint8_t>(~(kStateResignalled | kStateOnUnitRunning));
            *c.result = kResultNextHandler;
            return;
        }
    }
    b->state &= static_cast<uint8_t>(~kStateOnUnitRunning);
    if (attributes(b->code) & kAttrReturnRule) {
        if (b->code == kCondError) {
            error_action(c, snap);
            return;
        }
        normal_return(c);
        return;
    }
    x87_repair(c);
    b->qualifier = nullptr;
    b->oncode = 0;
    b->oncount = 0;
    b->valid_strings = 0;
    b->valid_values = 0;
    b->state &= 0x99;
    *c.result = kResultResume;
}

void final_pass(Call& c) {
    if (c.facility == kZar) {
        if (c.token().value1 <= 1 && c.token().value2 != 199) {
            *c.result = kResultNextHandler;
            return;
        }
        KVABECVT(c.cib, c.b, &c.cause);
    } else if (c.facility == kForeign) {
        if (c.token().value1 <= 1) {
            *c.result = kResultNextHandler;
            return;
        }
        set_codes(c.b, kCondError, 199, 3);
        if (!(c.b->state & kStateOnLocDone))
            complete_block(c);
    }
    message_token(c);
    c.b->state &= static_cast<uint8_t>(~kStateEndPageRan);
    if ((attributes(c.b->code) & kAttrMessage) && !(c.b->state & kStateMessageWritten))
        write_message(c, 0x40);
    implicit_action(c);
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" {

void KVABERPL(int32_t* cause, ConditionInfoBlock* cib, int32_t* result, ConditionToken* new_token) {
    if (!cause || *cause >= 4 || *cause < 1)
        return;
    PliConditionBlock* b = current_block();
    if (!b)
        return;
    *new_token = kva_token(0);
    Call c{};
    c.cause = *cause;
    c.cib = cib;
    c.result = result;
    c.new_token = new_token;
    c.b = b;
    c.trailer = cib->walk_trailer;
    c.facility = facility_of(cib->current_token);
    if (c.trailer && std::memcmp(c.trailer->eyecatcher, "KVA", 3) == 0 && !(c.trailer->flags & kProcNoHandler)) {
        c.pli = c.trailer->pli_word;
        if (c.pli & (kPliHasOnArea | kPliHasPrefixMask))
            c.rib = static_cast<const PliRoutineInfo*>(c.trailer->routine_info);
    }
    switch (c.cause) {
    case kCauseEnablement:
        enablement(c);
        break;
    case kCauseHandle:
        handling(c);
        break;
    default:
        final_pass(c);
        break;
    }
}

// Conditions of the common layer as PL/I conditions.
void KVABECVT(ConditionInfoBlock* cib, PliConditionBlock* b, const int32_t* cause) {
    ConditionToken fc{};
    ZARSMO(&cib->initial_token, &fc);
    if (_ZAROPTCB.termthdact == kTermthdactMsg || _ZAROPTCB.termthdact == kTermthdactQuiet)
        ZARSMO(&cib->current_token, &fc);
    int m = cib->current_token.value2;
    if (m >= 2001 && m <= 2097) {
        void* data = nullptr;
        ZARGQDT(&cib->current_token, &data, &fc);
        const auto* q = static_cast<const uint8_t*>(data);
        if (!q || (q[3] & 0x80)) {
            set_codes(b, kCondError, 199, 3);
            return;
        }
        uint32_t function;
        std::memcpy(&function, q, 4);
        MathCondition mc = math_condition(function, m);
        set_codes(b, mc.code, mc.family, mc.subcode);
        return;
    }
    switch (m) {
    case 3208: set_codes(b, kCondFixedOverflow, 3, 0x20); break;
    case 3212: set_codes(b, kCondOverflow, 6, 0x20); break;
    case 3213: set_codes(b, kCondUnderflow, 7, 0x20); break;
    case 3209:
    case 3215:
        set_codes(b, kCondZeroDivide, 2, 0x20);
        // An integer division trapped: the resumption goes past the dividing instruction, once
        // per condition. A token signalled through ZARSGL has no instruction to pass.
        if (m == 3209 && cause && *cause == kCauseEnablement && !(b->state & kStateResumeMoved) &&
            !(cib->flags & kConditionSignalled)) {
            b->state |= kStateResumeMoved;
            _ZAR2MOVEEIP(&fc);
        }
        break;
    case 3211: case 3214: case 3216: case 3217: case 3218: case 3219:
        set_codes(b, kCondInvalidOp, 24, 0x20); break;
    case 199: set_codes(b, kCondFinish, 13, kFinishError); break;
    case 3202: set_codes(b, kCondError, 255, 4); break;
    case 3201: set_codes(b, kCondError, 255, 1); break;
    case 3397: set_codes(b, kCondAttention, 26, 0x20); break;
    case 250: set_codes(b, kCondError, 253, 0x83); break;
    case 251: set_codes(b, kCondError, 253, 0x82); break;
    default: set_codes(b, kCondError, 199, 3); break;
    }
}

}  // extern "C"

// The ON-unit runner's halves (onunit.S).
extern "C" {

RT_MODULE_LOCAL void plrt_onu_enter(uint32_t frame, uint32_t landing) {
    PliThreadAnchor* a = thread_anchor();
    PliConditionBlock* cond = a->current;
    cond->resume_frame = frame;
    cond->resume_address = landing;
    void* p = nullptr;
    _ZAR2GTST(-2, sizeof(PliConditionBlock), &p, 0, nullptr);
    auto* own = static_cast<PliConditionBlock*>(p);
    std::memset(own, 0, sizeof *own);
    std::memcpy(own->eyecatcher, "OCA", 3);
    own->pending_conversion = 0xFF;
    own->older = cond;
    a->current = own;
}

static void pop_onunit_block(PliThreadAnchor* a) {
    PliConditionBlock* own = a->current;
    if (!own || !own->older)
        return;
    a->current = own->older;
    void* p = own;
    ConditionToken fc{};
    ZARFRST(&p, &fc);
}

RT_MODULE_LOCAL void plrt_onu_leave() { pop_onunit_block(thread_anchor()); }

void KVABEDLK(uint8_t**) {
    PliThreadAnchor* a = thread_anchor();
    pop_onunit_block(a);
    PliConditionBlock* cond = a->current;
    if (!(cond->state & kStateResignalled))
        clear_condition(cond);
}

}  // extern "C"
