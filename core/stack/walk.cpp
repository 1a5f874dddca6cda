// The stack walk: from a frame and a code address in it to the calling frame, through the frame
// pointer chain (standard frames), the condition information blocks (procedures without a
// standard frame, and the dispatcher frames of older conditions) and the frame exit records
// (code that no procedure-range table covers). The condition dispatch moves its cursor with it,
// and _ZAR2WALK offers one step of it to the other libraries and the debugger.
#include "stack/walk.h"

#include <cstring>

#include "rbcore/services.h"
#include "velmar/thread.h"

namespace {

// A walk that finds no end (a damaged frame chain) is cut off after this many moves.
constexpr int kWalkLimit = 100000;

uint32_t word_at(uint32_t address) { return *reinterpret_cast<const uint32_t*>(address); }

// The nearest frame exit record with a registrant trailer whose frame is at or above (or, when
// strictly is set, above) the given frame.
FrameExitRecord* nearest_registrant(ThreadControlBlock* tcb, uint32_t frame, bool strictly) {
    FrameExitRecord* best = nullptr;
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next) {
        uint32_t f = reinterpret_cast<uint32_t>(r->frame);
        if (!r->registrant_trailer || f < frame || (strictly && f == frame))
            continue;
        if (!best || f < reinterpret_cast<uint32_t>(best->frame))
            best = r;
    }
    return best;
}

}  // namespace

ProcedureTrailer* zar2_trailer_at(uint32_t code) {
    ProcedureLookup found{};
    if (!code || !zar2_lookup_procedure(reinterpret_cast<const void*>(code), &found))
        return nullptr;
    return found.trailer;
}

bool zar2_is_eyecatcher(const ProcedureTrailer* t, const char* id) {
    return t && std::memcmp(t->eyecatcher, id, 3) == 0 && t->eyecatcher[3] == '\0';
}

bool zar2_is_core_trailer(const ProcedureTrailer* t) {
    return t && (t->flags & kProcCoreDispatch) && zar2_is_eyecatcher(t, "ZAR");
}

bool zar2_frame_has_records(ThreadControlBlock* tcb, uint32_t frame) {
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (reinterpret_cast<uint32_t>(r->frame) == frame)
            return true;
    return false;
}

uint32_t zar2_true_return(ThreadControlBlock* tcb, uint32_t frame) {
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (reinterpret_cast<uint32_t>(r->frame) == frame)
            return reinterpret_cast<uint32_t>(r->true_return);
    return word_at(frame + 4);
}

FrameExitRecord* zar2_newest_user_record(ThreadControlBlock* tcb, uint32_t frame) {
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (reinterpret_cast<uint32_t>(r->frame) == frame && r->user_handler)
            return r;
    return nullptr;
}

FrameExitRecord* zar2_older_user_record(ThreadControlBlock* tcb, const FrameExitRecord* after) {
    if (!zar2_record_listed(tcb, after))
        return nullptr;
    for (FrameExitRecord* r = after->next; r; r = r->next)
        if (r->frame == after->frame && r->user_handler)
            return r;
    return nullptr;
}

bool zar2_record_listed(ThreadControlBlock* tcb, const FrameExitRecord* record) {
    for (FrameExitRecord* r = tcb ? tcb->frame_exits : nullptr; r; r = r->next)
        if (r == record)
            return true;
    return false;
}

ConditionInfoBlock* zar2_condition_by_resume_frame(ThreadControlBlock* tcb, uint32_t frame) {
    for (ConditionInfoBlock* b = tcb ? tcb->newest_condition : nullptr; b; b = b->older)
        if (b->resume_frame == frame)
            return b;
    return nullptr;
}

ConditionInfoBlock* zar2_condition_by_dispatcher_frame(ThreadControlBlock* tcb, uint32_t frame) {
    for (ConditionInfoBlock* b = tcb ? tcb->newest_condition : nullptr; b; b = b->older)
        if (b->dispatcher_frame == frame && frame)
            return b;
    return nullptr;
}

bool zar2_nonstandard_return(ThreadControlBlock* tcb, uint32_t frame, const ProcedureTrailer* t, uint32_t* ret) {
    ConditionInfoBlock* b = zar2_condition_by_resume_frame(tcb, frame);
    if (!b || !b->resume_state)
        return false;
    *ret = word_at(zar2_nonstandard_return_slot(*b->resume_state, t));
    return true;
}

void zar2_cursor_at(ThreadControlBlock* tcb, Zar2WalkCursor* c, uint32_t frame, uint32_t code) {
    c->frame = frame;
    c->code = code;
    c->trailer = zar2_trailer_at(code);
    c->user = zar2_newest_user_record(tcb, frame);
}

namespace {

// One move to the calling frame by the frame's own kind; false at the end.
bool caller_of(ThreadControlBlock* tcb, Zar2WalkCursor* c) {
    const ProcedureTrailer* t = c->trailer;
    if (t && !(t->flags & kProcStandardFrame)) {
        uint32_t ret;
        if (zar2_nonstandard_return(tcb, c->frame, t, &ret)) {
            // The frame pointer stays: its records were offered with the procedure already.
            c->code = ret;
            c->trailer = zar2_trailer_at(ret);
            c->user = nullptr;
            return true;
        }
        zar2_write_token_message(zar2_ctval(ctv::ZAR3275));
    }
    if (!c->frame)
        return false;
    uint32_t code = zar2_true_return(tcb, c->frame);
    uint32_t frame = word_at(c->frame);
    if (!frame || frame <= c->frame)
        return false;
    zar2_cursor_at(tcb, c, frame, code);
    return true;
}

}  // namespace

bool zar2_walk_settle(ThreadControlBlock* tcb, Zar2WalkCursor* c) {
    for (int guard = 0; guard < kWalkLimit; ++guard) {
        if (!c->frame)
            return false;
        if (!c->trailer) {
            // Code in no procedure: go on at the nearest registration of a known routine.
            FrameExitRecord* r = nearest_registrant(tcb, c->frame, false);
            if (!r)
                return false;
            c->frame = reinterpret_cast<uint32_t>(r->frame);
            c->code = reinterpret_cast<uint32_t>(r->registrant_return);
            c->trailer = r->registrant_trailer;
            c->user = zar2_newest_user_record(tcb, c->frame);
            continue;
        }
        if (zar2_is_core_trailer(c->trailer) && !zar2_frame_has_records(tcb, c->frame)) {
            // The dispatcher of an older condition: its handlers' frames are not asked again.
            if (ConditionInfoBlock* b = zar2_condition_by_dispatcher_frame(tcb, c->frame)) {
                zar2_cursor_at(tcb, c, b->resume_frame, b->resume_address);
                continue;
            }
            if (!caller_of(tcb, c))
                return false;
            continue;
        }
        return true;
    }
    return false;
}

bool zar2_walk_next_frame(ThreadControlBlock* tcb, Zar2WalkCursor* c) {
    if (!c->trailer)
        return zar2_walk_settle(tcb, c);
    if (!caller_of(tcb, c))
        return false;
    return zar2_walk_settle(tcb, c);
}

// ---- The exported services ----

namespace {

struct WalkStep {
    uint32_t frame = 0;
    uint32_t code = 0;
    ProcedureTrailer* trailer = nullptr;
};

// From the frame of a condition's dispatcher (resume point in no procedure): the nearest frame
// exit record above it with a registrant trailer.
bool through_records(ThreadControlBlock* tcb, uint32_t frame, WalkStep* out) {
    FrameExitRecord* r = nearest_registrant(tcb, frame, true);
    if (!r)
        return false;
    out->frame = reinterpret_cast<uint32_t>(r->frame);
    out->code = reinterpret_cast<uint32_t>(r->registrant_return);
    out->trailer = r->registrant_trailer;
    return true;
}

// One step from (frame, code), without passing over the core's frames.
bool one_step(ThreadControlBlock* tcb, uint32_t frame, uint32_t code, WalkStep* out) {
    ProcedureTrailer* t = code ? zar2_trailer_at(code) : nullptr;
    if (code == 0 || (t && (t->flags & kProcStandardFrame))) {
        if (ConditionInfoBlock* b = zar2_condition_by_dispatcher_frame(tcb, frame)) {
            out->frame = b->resume_frame;
            out->code = b->resume_address;
        } else {
            if (!frame)
                return false;
            out->code = zar2_true_return(tcb, frame);
            out->frame = word_at(frame);
            if (!out->frame)
                return false;
        }
    } else if (t) {
        uint32_t ret;
        if (!zar2_nonstandard_return(tcb, frame, t, &ret))
            return false;
        out->frame = frame;
        out->code = ret;
    } else {
        return false;
    }
    out->trailer = zar2_trailer_at(out->code);
    if (!out->trailer)
        return through_records(tcb, frame, out);
    return true;
}

}  // namespace

extern "C" {

void _ZAR2WALK(uint32_t* frame, uint32_t* code, uint32_t* caller_frame, uint32_t* caller_code,
               ProcedureTrailer** trailer) {
    WalkStep step;
    if (caller_frame)
        *caller_frame = 0;
    if (caller_code)
        *caller_code = 0;
    if (trailer)
        *trailer = nullptr;
    ThreadControlBlock* tcb = zar2_current_tcb();
    uint32_t f = frame ? *frame : 0;
    uint32_t c = code ? *code : 0;
    if (f == 0) {
        ConditionInfoBlock* b = tcb ? tcb->newest_condition : nullptr;
        if (!b)
            return;
        step.frame = b->resume_frame;
        step.code = b->resume_address;
        step.trailer = zar2_trailer_at(step.code);
        if (!step.trailer && !through_records(tcb, b->dispatcher_frame, &step))
            return;
    } else {
        bool found = one_step(tcb, f, c, &step);
        // The core's own frames are passed over, one step at a time.
        for (int guard = 0; found && zar2_is_eyecatcher(step.trailer, "ZAR") && guard < kWalkLimit; ++guard) {
            WalkStep next;
            found = one_step(tcb, step.frame, step.code, &next);
            step = next;
        }
        if (!found)
            return;
    }
    if (caller_frame)
        *caller_frame = step.frame;
    if (caller_code)
        *caller_code = step.code;
    if (trailer)
        *trailer = step.trailer;
}

void _ZAR2PITPROC(void** code, void** pair) {
    ProcedureLookup found{};
    if (code && zar2_lookup_procedure(*code, &found)) {
        pair[0] = found.module->code_base + found.range->start;
        pair[1] = found.module->code_base + found.range->end;
    } else {
        pair[0] = pair[1] = nullptr;
    }
}

void _ZAR2MAINPIT(void** pair) {
    pair[0] = pair[1] = nullptr;
    MainRoutineRecord* m = VOKDATA.main_routine;
    if (!m || reinterpret_cast<uintptr_t>(m) == ~uintptr_t{0} || !m->main_routine)
        return;
    void* code = m->main_routine;
    _ZAR2PITPROC(&code, pair);
}

void _ZAR2CUPIT(void** code, void** start, ProcedureTrailer** trailer) {
    *start = nullptr;
    *trailer = nullptr;
    ProcedureLookup found{};
    if (!code || !zar2_lookup_procedure(*code, &found))
        return;
    ModuleInfoBlock* m = found.module;
    for (const ProcedureRange* r = found.range; r >= m->ranges; --r) {
        auto* t = reinterpret_cast<ProcedureTrailer*>(m->code_base + r->end);
        if (t->flags & kProcOutermost) {
            *start = m->code_base + r->start;
            *trailer = t;
            return;
        }
    }
}

void ZARGPID(uint32_t* level, uint32_t* platform, ConditionToken* feedback) {
    if (level && platform) {
        *level = 120;
        *platform = 2;
    }
    zar2_result_store(feedback, ctv::kSuccess);
}

__attribute__((noinline)) uint32_t _ZAR2GSTK() {
    void* low = nullptr;
    void* high = nullptr;
    velmar::thread_stack_bounds(&low, &high);
    uint32_t own = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    uint32_t base = reinterpret_cast<uint32_t>(low);
    return own > base ? own - base : 0;
}

}  // extern "C"
