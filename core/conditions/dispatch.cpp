// The condition dispatch: the walk from the resume point towards the main routine through the
// three phases (enablement, handling, the member final pass), the calls of user, trailer and
// member handlers on a copy of the condition information block, promotion, the notices to every
// member, the fix-up answer, and the end of the condition: it either goes back to the signaller
// or ends the thread with the condition's message number as return code.
#include "conditions/dispatch.h"

#include <cstdio>
#include <cstring>

#include "exceptions/exceptions.h"
#include "process/frame_exits.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "stack/walk.h"

namespace {

// Runs one condition from signal to outcome. zar2_dispatch builds a Dispatcher on its own stack
// frame, and run() drives it; the cursor, the handler copy and the block are shared by the phases.
// A handler call goes prepare_copy, raw_call, take_over, so a handler's changes reach the real
// block only through take_over. The block must be chained before the dispatch, and finish() takes
// it off the chain unless it ends the thread. The free functions at the end serve conditions whose
// frames were left early and report those still chained.
constexpr uint8_t kMoveFlags = kResumeMovedRelative | kResumeMovedToLabel;

// Searches from the last registered member to the first, so the later of two entries with the same
// four-byte id wins. The result is null both for an unknown id and for a member without a handler;
// callers treat the two alike.
void* member_handler(const char* id) {
    for (int i = static_cast<int>(VOKDATA.member_count) - 1; i >= 0; --i)
        if (std::memcmp(VOKDATA.members[i].id, id, 4) == 0)
            return VOKDATA.members[i].condition_handler;
    return nullptr;
}

void report(int entry, const char* name, const char* member) {
    ConditionToken token = zar2_ctval(entry);
    const char* inserts[] = {name ? name : "", member ? member : ""};
    zar2_set_error_inserts(token, 2, inserts);
    zar2_write_token_message(token);
}

// The answer numbers that belong to the enablement phase. When one arrives in a later phase,
// invalid() reports it as an answer for the wrong phase and not as an unknown number.
bool is_enablement_answer(int r) { return r == 40 || r == 41 || r == 42 || r == 50 || r == 51 || r == 60; }

// kGoOn means that nobody settled the condition, kResumed ends the dispatch, and kRestart makes
// final_pass walk the frames again, asking just those of the final-pass member.
enum class Outcome { kGoOn, kResumed, kRestart };

class Dispatcher {
public:
    explicit Dispatcher(ConditionInfoBlock* block, uint32_t own_frame)
        : tcb_(zar2_current_tcb()), b_(block), own_frame_(own_frame) {}

    int run() {
        b_->dispatcher_frame = own_frame_;
        b_->flags |= kConditionDispatching;
        notices(kCauseStartNotice);
        bool resumed = false;
        Zar2WalkCursor start;
        zar2_cursor_at(tcb_, &start, b_->resume_frame, b_->resume_address);
        // Without a trailer at the resume point there is no frame to ask, so all phases are
        // skipped and finish() decides by severity alone. The same happens when no frame enables
        // the condition.
        if (start.trailer) {
            bool enabled = false;
            resumed = enablement(&enabled);
            if (!resumed && enabled) {
                Outcome o = handling();
                // The final pass runs only if the handling walk did not resume; a kRestart from
                // that walk is passed on as its restart argument.
                resumed = o == Outcome::kResumed || (final_pass(o == Outcome::kRestart) == Outcome::kResumed);
            }
        }
        return finish(resumed);
    }

private:
    // ---- Handler calls ----

    void prepare_copy() {
        // The machine states are copied too and the copy's pointers redirected to them. Otherwise
        // a handler writing through its copy would change the real states directly and bypass the
        // checks in take_over.
        copy_ = *b_;
        copy_condition_ = *b_->condition_state;
        copy_resume_ = *b_->resume_state;
        // Cleared so that after the call the mask shows just the registers this one handler
        // changed, not those of earlier handlers.
        copy_resume_.change_mask = 0;
        copy_.condition_state = &copy_condition_;
        copy_.resume_state = &copy_resume_;
        copy_.handler_copy = nullptr;
        b_->handler_copy = &copy_;
    }

    // Accepts a changed token only if it still names the same condition; a handler that writes a
    // different condition into its copy is ignored here, since changing the condition goes through
    // promote(). The old instance is released before the token that refers to it is overwritten.
    static void take_token(ConditionToken& mine, const ConditionToken& theirs) {
        if (std::memcmp(&mine, &theirs, sizeof mine) != 0 && mine.same_condition(theirs)) {
            if (mine.instance)
                zar2_instance_clear_in_use(mine);
            mine = theirs;
        }
    }

    void take_over() {
        // The flags of both blocks are tested, so a resume move is applied whether it was recorded
        // in the real block or in the handler's copy.
        if ((b_->resume_cursor_flags | copy_.resume_cursor_flags) & kMoveFlags)
            zar2_apply_resume_move(b_, &copy_);
        take_token(b_->current_token, copy_.current_token);
        take_token(b_->initial_token, copy_.initial_token);
        uint32_t* to = &b_->resume_state->eip;
        const uint32_t* from = &copy_resume_.eip;
        // Bit n of the mask stands for the n-th 32-bit field counted from eip, so this relies on
        // ten such fields lying one after another in MachineState. A mask of 5 copies eip and the
        // field two places after it. The bits are added to the real mask, which therefore gathers
        // the changes of all handlers.
        for (int bit = 0; bit < 10; ++bit) {
            if (copy_resume_.change_mask & (1u << bit)) {
                to[bit] = from[bit];
                b_->resume_state->change_mask |= 1u << bit;
            }
        }
        std::memcpy(b_->resume_cursor_data, copy_.resume_cursor_data, sizeof b_->resume_cursor_data);
        b_->handler_copy = nullptr;
    }

    // Publishes the walk position in the block. It has to run before prepare_copy, so that the
    // handler's copy carries the same position.
    void sync_cursor() {
        b_->walk_frame = cur_.frame;
        b_->walk_code = cur_.code;
        b_->walk_user_handler = cur_.user;
        b_->walk_trailer = cur_.trailer;
    }

    void raw_call(void* handler, void* a, void* b, void* c, void* d) {
        // Exactly one of the two flags is set at a time: in-handler during the call, dispatching
        // around it. After the call dispatcher_frame is set again too, so the block names this
        // dispatcher whatever the field held on return.
        b_->flags = static_cast<uint8_t>((b_->flags | kConditionInHandler) & ~kConditionDispatching);
        zar2_call_handler(handler, a, b, c, d, b_);
        b_->dispatcher_frame = own_frame_;
        b_->flags = static_cast<uint8_t>((b_->flags | kConditionDispatching) & ~kConditionInHandler);
    }

    // The cause and the answer are passed by address in locals. A handler that leaves the answer
    // untouched thereby gives the preset, which each caller chooses as its neutral answer.
    int32_t call_handler(void* handler, int32_t cause, int32_t preset, ConditionToken* new_token) {
        prepare_copy();
        int32_t c = cause, r = preset;
        raw_call(handler, &c, &copy_, &r, new_token);
        take_over();
        return r;
    }

    // The handlers of the frame at the cursor: its user handler record (not for enablement),
    // else its trailer's handler or its member's. Also says who answered, for reports.
    int32_t frame_call(int32_t cause, int32_t preset, ConditionToken* new_token) {
        who_name_ = cur_.trailer ? cur_.trailer->name : nullptr;
        // Zeroing four bytes and copying three keeps the member id NUL-ended for the report and
        // comparable over all four bytes.
        std::memset(who_member_, 0, sizeof who_member_);
        if (cur_.trailer)
            std::memcpy(who_member_, cur_.trailer->eyecatcher, 3);
        if (cause != kCauseEnablement && cur_.user) {
            // The record is checked against the thread's list before use, because handlers called
            // earlier in the walk may have removed it.
            if (zar2_record_listed(tcb_, cur_.user) && cur_.user->user_handler) {
                FrameExitRecord* record = cur_.user;
                // An invalid answer should be reported under the procedure that holds the user
                // handler, not under the frame it was registered for. If no trailer is found at
                // the handler's address, the frame's names stay.
                if (ProcedureTrailer* t = zar2_trailer_at(reinterpret_cast<uint32_t>(record->user_handler))) {
                    who_name_ = t->name;
                    std::memcpy(who_member_, t->eyecatcher, 3);
                }
                sync_cursor();
                prepare_copy();
                int32_t r = preset;
                // User handlers take different arguments from trailer and member handlers: the
                // current token and the record's own token in place of the cause and the block
                // copy.
                raw_call(record->user_handler, &copy_.current_token, &record->handler_token, &r, new_token);
                take_over();
                return r;
            }
            // Reached only when the record is no longer listed or has no handler. The frame then
            // answers through its trailer, and next_handler will not look for older records from
            // this one.
            cur_.user = nullptr;
        }
        const ProcedureTrailer* t = cur_.trailer;
        // The answer for a frame with nobody to ask: it does not enable the condition, and in the
        // handling walk it passes the condition on.
        int32_t none = cause == kCauseEnablement ? kResultNotEnabled : kResultNextHandler;
        if (!t || (t->flags & kProcNoHandler))
            return none;
        // A handler named in the trailer takes precedence over the general handler of the member
        // that the eyecatcher names.
        void* handler = t->handler ? t->handler : member_handler(t->eyecatcher);
        if (!handler)
            return none;
        sync_cursor();
        return call_handler(handler, cause, preset, new_token);
    }

    // Members are told in reverse order of registration. Their answer and new token are dropped,
    // but since the call goes through call_handler, changes they make to the copy's tokens or
    // resume state are still taken over.
    void notices(int32_t cause) {
        for (int i = static_cast<int>(VOKDATA.member_count) - 1; i >= 0; --i) {
            void* h = VOKDATA.members[i].condition_handler;
            if (!h)
                continue;
            ConditionToken scratch{};
            call_handler(h, cause, kResultNone, &scratch);
        }
    }

    // ---- Promotion, fix-up, invalid answers ----

    void promote(const ConditionToken& new_token, int32_t notice) {
        // An equal token leaves the instance marks alone, yet the members are notified all the
        // same.
        if (!zar2_token_equal_checked(b_->current_token, new_token)) {
            // While the current token is still the same condition as the initial one, its instance
            // is also needed by the initial token and must not be released here.
            if (b_->current_token.instance && !b_->current_token.same_condition(b_->initial_token))
                zar2_instance_clear_in_use(b_->current_token);
            b_->current_token = new_token;
            if (b_->current_token.instance)
                zar2_instance_mark_in_use(b_->current_token);
        }
        notices(notice);
    }

    // for_phase tells an answer that is valid in another phase from a number no phase knows; the
    // two get different messages. In both cases the condition becomes ZAR0265 and the walk goes on
    // with that.
    void invalid(int32_t r, bool for_phase, int32_t notice) {
        report(for_phase ? ctv::ZAR3287 : ctv::ZAR3291, who_name_, who_member_);
        promote(zar2_ctval(ctv::ZAR0265), notice);
        (void)r;
    }

    void store_success() {
        if (b_->feedback)
            *b_->feedback = zar2_ctval(ctv::kSuccess);
    }

    // The new token can be handed back only to a signaller that gave a feedback area and whose
    // condition was not unwound. Otherwise ZAR0263 is signalled as a condition of its own. The
    // callers treat the condition as resumed either way.
    void fix_up(const ConditionToken& new_token) {
        if ((b_->flags & kConditionSignalled) && b_->feedback && !(b_->flags2 & kConditionUnwound))
            *b_->feedback = new_token;
        else
            zar2_signal(zar2_ctval(ctv::ZAR0263));
    }

    // Next handler of the frame: its next older user handler record, else the next frame.
    bool next_handler() {
        if (cur_.user) {
            cur_.user = zar2_older_user_record(tcb_, cur_.user);
            if (cur_.user)
                return true;
        }
        return zar2_walk_next_frame(tcb_, &cur_);
    }

    // Each walk begins afresh from the resume point that the block holds at that moment. False
    // means that no frame could be settled on.
    bool start_walk() {
        zar2_cursor_at(tcb_, &cur_, b_->resume_frame, b_->resume_address);
        return zar2_walk_settle(tcb_, &cur_);
    }

    // ---- Phases ----

    bool enablement(bool* enabled) {
        // The return value says whether the condition was resumed; whether it was enabled comes
        // back through the pointer, which stays untouched when the frames run out.
        bool more = start_walk();
        while (more) {
            cur_.user = nullptr;   // user handlers are not asked about enablement
            ConditionToken nt{};
            int32_t r = frame_call(kCauseEnablement, kResultNotEnabled, &nt);
            switch (r) {
            // The promotion comes first, then the frame counts as enabling like any other, so the
            // handling phase already sees the new token.
            case kResultEnabledPromoted:
                promote(nt, kCausePromotedEnabling);
                [[fallthrough]];
            case kResultEnabled:
                *enabled = true;
                // Remembered for final_pass, which calls this member's handler once more after the
                // handling walk.
                std::memset(b_->enabling_member, 0, 4);
                if (cur_.trailer)
                    std::memcpy(b_->enabling_member, cur_.trailer->eyecatcher, 3);
                return false;
            case kResultNotEnabledPromoted:
                promote(nt, kCausePromotedEnabling);
                break;
            case kResultNotEnabled:
                break;
            case kResultEnableResume:
                store_success();
                return true;
            case kResultFixUp:
                fix_up(nt);
                return true;
            case 10: case 20: case 21: case 30: case 31: case 32: case 33:
                invalid(r, true, kCausePromotedHandling);
                break;
            default:
                invalid(r, false, kCausePromotedHandling);
                break;
            }
            more = zar2_walk_next_frame(tcb_, &cur_);
        }
        return false;
    }

    // An attached debugger's condition routine is called before the handling walk like a
    // trailer handler with cause 1.
    void debugger_hook() {
        void* entry = zar2_debugger_condition_entry();
        if (!entry)
            return;
        ConditionToken nt{};
        int32_t r = call_handler(entry, kCauseHandle, kResultNextFrame, &nt);
        // Set after the call and before the answer is judged, so that a report from invalid()
        // names the debugger.
        who_name_ = "DEBUGGER";
        std::memcpy(who_member_, "DBG", 4);
        if (r >= 30 && r <= 33)
            promote(nt, kCausePromotedHandling);
        else if (is_enablement_answer(r))
            invalid(r, true, kCausePromotedHandling);
        else if (r != kResultResume && r != kResultNextHandler && r != kResultNextFrame)
            invalid(r, false, kCausePromotedHandling);
        // An answer of 10 from the debugger resumes; the handling walk sees it first.
        debugger_resumed_ = r == kResultResume;
    }

    // The handling walk; with only_final_member (the restart of the final pass) only the frames
    // of the final-pass member are asked.
    Outcome handling_walk(bool only_final_member) {
        if (!start_walk())
            return Outcome::kGoOn;
        if (!only_final_member) {
            debugger_hook();
            if (debugger_resumed_) {
                store_success();
                return Outcome::kResumed;
            }
        }
        for (;;) {
            const ProcedureTrailer* t = cur_.trailer;
            // Overwritten at each such frame, so after a full walk the id is that of the last one
            // met, the one nearest the main routine.
            if (t && (t->flags & kProcFinalPass)) {
                std::memset(b_->final_pass_member, 0, 4);
                std::memcpy(b_->final_pass_member, t->eyecatcher, 3);
            }
            ConditionToken nt{};
            int32_t r;
            // In the restarted walk the frames of other members are passed over whole, their user
            // handlers included.
            if (only_final_member && !(t && std::memcmp(t->eyecatcher, b_->final_pass_member, 4) == 0))
                r = kResultNextFrame;
            else
                r = frame_call(kCauseHandle, kResultNextFrame, &nt);
            bool go_next_handler = false;
            switch (r) {
            case kResultResume:
                store_success();
                return Outcome::kResumed;
            case kResultNextHandler:
                go_next_handler = true;
                break;
            case kResultNextFrame:
                break;
            case kResultPromoteNextHandler:
                promote(nt, kCausePromotedHandling);
                debugger_hook();
                go_next_handler = true;
                break;
            case kResultPromoteNextFrame:
                promote(nt, kCausePromotedHandling);
                debugger_hook();
                break;
            case kResultPromoteRestartFrame: {
                ConditionToken before = b_->current_token;
                promote(nt, kCausePromotedHandling);
                debugger_hook();
                // The frame is asked again only if the promotion really changed the condition. A
                // handler that keeps promoting to the same condition would otherwise hold the walk
                // at this frame forever.
                if (!before.same_condition(b_->current_token)) {
                    cur_.user = (cur_.trailer && (cur_.trailer->flags & kProcStandardFrame))
                                    ? zar2_newest_user_record(tcb_, cur_.frame) : nullptr;
                    // The cursor does not move: the same frame is asked again, starting from its
                    // newest user handler record if it is a standard frame.
                    continue;
                }
                break;
            }
            case kResultPromoteRestartWalk:
                promote(nt, kCausePromotedHandling);
                debugger_hook();
                return Outcome::kRestart;
            case kResultFixUp:
                fix_up(nt);
                return Outcome::kResumed;
            case 40: case 41: case 42: case 50: case 51:
                invalid(r, true, kCausePromotedHandling);
                go_next_handler = true;
                break;
            default:
                invalid(r, false, kCausePromotedHandling);
                go_next_handler = true;
                break;
            }
            // The next handler may be an older user record of the same frame; going to the next
            // frame skips whatever records are left in this one.
            bool more = go_next_handler ? next_handler() : zar2_walk_next_frame(tcb_, &cur_);
            if (!more)
                return Outcome::kGoOn;
        }
    }

    Outcome handling() { return handling_walk(false); }

    // One call of a member's handler in the final pass; 33 asks for the restart.
    Outcome member_call(const char* member, bool enabling_member) {
        void* h = member_handler(member);
        if (!h)
            return Outcome::kGoOn;
        ConditionToken nt{};
        int32_t r = call_handler(h, kCauseFinalPass, kResultNextFrame, &nt);
        who_name_ = "";
        std::memcpy(who_member_, member, 4);
        if (r == kResultResume) {
            store_success();
            return Outcome::kResumed;
        }
        if (r >= 30 && r <= 33) {
            promote(nt, kCausePromotedFinalPass);
            // Only the final-pass member can ask for a restart. From the enabling member, 33
            // promotes the condition and nothing more.
            return (!enabling_member && r == kResultPromoteRestartWalk) ? Outcome::kRestart : Outcome::kGoOn;
        }
        // "Next frame" is a plain pass for the enabling member but an invalid answer from the
        // final-pass member, reported below as belonging to another phase.
        if (r == kResultNextHandler || (enabling_member && r == kResultNextFrame))
            return Outcome::kGoOn;
        bool known = is_enablement_answer(r) || r == kResultNextFrame;
        invalid(r, known, kCausePromotedHandling);
        return Outcome::kGoOn;
    }

    Outcome final_pass(bool restart) {
        static const char none[4] = {};
        for (;;) {
            if (restart) {
                Outcome o = handling_walk(true);
                if (o == Outcome::kResumed)
                    return o;
                // restart is still true here, so the walk over the final-pass member's frames is
                // simply repeated.
                if (o == Outcome::kRestart)
                    continue;
            } else if (std::memcmp(b_->final_pass_member, b_->enabling_member, 4) != 0) {
                if (member_call(b_->enabling_member, true) == Outcome::kResumed)
                    return Outcome::kResumed;
            }
            if (std::memcmp(b_->final_pass_member, none, 4) == 0)
                return Outcome::kGoOn;
            Outcome o = member_call(b_->final_pass_member, false);
            if (o != Outcome::kRestart)
                return o;
            restart = true;
        }
    }

    // ---- End of the condition ----

    void trace_report() {
        uint8_t t = _ZAROPTCB.termthdact;
        if (t != kTermthdactDump && t != kTermthdactTrace)
            return;
        char id[8];
        std::snprintf(id, sizeof id, "%04u", tcb_ ? tcb_->thread_id % 10000 : 0);
        ConditionToken head = zar2_ctval(ctv::ZAR3039);
        const char* inserts[] = {id};
        zar2_set_error_inserts(head, 1, inserts);
        zar2_write_token_message(head);
        zar2_write_token_message(zar2_ctval(ctv::ZAR3040));
        zar2_write_token_message(b_->current_token);
        zar2_write_token_message(zar2_ctval(ctv::ZAR3041));
        zar2_write_token_message(b_->initial_token);
    }

    int finish(bool resumed) {
        int16_t severity = b_->current_token.value1;
        bool with_feedback = b_->feedback != nullptr;
        // With a feedback area severities up to 3 go back to the signaller, without one only up to
        // 1. An unresumed severity 2 thus returns if there is feedback and ends the thread if
        // there is none.
        if (resumed || (severity < 4 && with_feedback) || (severity < 2 && !with_feedback)) {
            if (!resumed && !with_feedback)
                trace_report();
            // The notices go out before the x87 area and the instances are released, because the
            // handlers' copies still refer to them.
            notices(kCauseEndNotice);
            if ((b_->flags & kConditionX87Attached) && b_->condition_state && b_->condition_state->x87) {
                void* area = b_->condition_state->x87;
                b_->condition_state->x87 = nullptr;
                ZARFRST(&area, nullptr);
            }
            if (b_->current_token.instance)
                zar2_instance_clear_in_use(b_->current_token);
            if (b_->initial_token.instance)
                zar2_instance_clear_in_use(b_->initial_token);
            b_->flags &= ~kConditionDispatching;
            zar2_condition_unchain(b_);
            return resumed ? kDispatchResumed : kDispatchNotResumed;
        }
        if (!tcb_ || (tcb_->flags & kThreadTerminating)) {
            // A terminating thread is not ended again: back to the signaller, whose frame holds
            // the block, so the block leaves the chain now.
            b_->flags &= ~kConditionDispatching;
            zar2_condition_unchain(b_);
            return kDispatchNotResumed;
        }
        // The cast keeps message numbers above 32767 positive: a value2 of -5536 gives return code
        // 60000.
        int32_t rc = static_cast<uint16_t>(b_->current_token.value2);
        ConditionToken fc;
        ZARSERC(&rc, &fc);
        // The condition stays active to the end of the thread: the end of the run reports it
        // (as the options ask) from this frame, where its block is still chained.
        _ZAREXTD();
    }

    ThreadControlBlock* tcb_;
    ConditionInfoBlock* b_;
    uint32_t own_frame_;
    Zar2WalkCursor cur_{};
    // Reused for each handler call: prepare_copy overwrites it, so nothing may be kept here from
    // one call to the next.
    ConditionInfoBlock copy_{};
    MachineState copy_condition_{};
    MachineState copy_resume_{};
    // Who gave the last answer, for the inserts of invalid(); set by frame_call, debugger_hook and
    // member_call.
    const char* who_name_ = nullptr;
    char who_member_[4] = {};
    bool debugger_resumed_ = false;
};

}  // namespace

namespace {

// The end notice of a condition whose frames were left (by a goto or a resume move past its
// dispatcher): every member with a condition handler gets cause 5 with a fresh copy.
void end_notices(ConditionInfoBlock* b) {
    // Unlike Dispatcher::notices, nothing is merged back: each member gets new copies, and its
    // changes, answer and token are dropped. A missing machine state is shown as all zeros.
    for (int i = static_cast<int>(VOKDATA.member_count) - 1; i >= 0; --i) {
        void* h = VOKDATA.members[i].condition_handler;
        if (!h)
            continue;
        ConditionInfoBlock copy = *b;
        MachineState condition{}, resume{};
        if (b->condition_state)
            condition = *b->condition_state;
        if (b->resume_state)
            resume = *b->resume_state;
        resume.change_mask = 0;
        copy.condition_state = &condition;
        copy.resume_state = &resume;
        copy.handler_copy = nullptr;
        int32_t cause = kCauseEndNotice, result = kResultNone;
        ConditionToken scratch{};
        zar2_call_handler(h, &cause, &copy, &result, &scratch, b);
    }
}

// A token without an instance and a failed query both count as not written, so in doubt the
// message is written again.
bool message_written(const ConditionToken& t) {
    if (!t.instance)
        return false;
    int32_t written = 0;
    ConditionToken fc;
    ZARGMOF(&t, &written, &fc);
    return fc.is_success() && written == 1;
}

void write_with_insert(int entry, const char* insert) {
    ConditionToken t = zar2_ctval(entry);
    const char* inserts[] = {insert};
    zar2_set_error_inserts(t, 1, inserts);
    zar2_write_token_message(t);
}

// A block's token, or the note that its message was written earlier (foreign facilities only).
void write_token_or_note(const ConditionToken& t, int note_entry) {
    // For facility ABC and number 7 the note's insert is ABC0007. ZAR's own messages are written
    // out in full even if they were written before.
    if (message_written(t) && std::memcmp(t.facility, "ZAR", 3) != 0) {
        char id[16];
        std::snprintf(id, sizeof id, "%.3s%04u", t.facility, static_cast<uint16_t>(t.value2));
        write_with_insert(note_entry, id);
        return;
    }
    zar2_write_token_message(t);
}

}  // namespace

// Does the closing work of finish() for a block whose dispatcher will not get to do it. The end
// notices must come first, while the x87 area and the instances can still be read through the
// block.
void zar2_condition_left(ConditionInfoBlock* b) {
    end_notices(b);
    if (b->condition_state && b->condition_state->x87) {
        void* area = b->condition_state->x87;
        b->condition_state->x87 = nullptr;
        b->flags &= ~kConditionX87Attached;
        ZARFRST(&area, nullptr);
    }
    if (b->current_token.instance)
        zar2_instance_clear_in_use(b->current_token);
    if (b->initial_token.instance)
        zar2_instance_clear_in_use(b->initial_token);
    b->flags &= ~kConditionDispatching;
    zar2_condition_unchain(b);
}

void zar2_report_active_conditions(ThreadControlBlock* tcb) {
    // The report belongs to an enclave that start-up began (options in force, message file
    // open); a process that never started one has nobody to report to.
    const uint8_t how = _ZAROPTCB.termthdact;
    if (!tcb || !zar2_process.initialised || how == kTermthdactQuiet || (tcb->flags & kThreadNoConditionReport))
        return;
    // Set before anything is written, so the report is made at most once per thread, even if
    // writing it leads back here.
    tcb->flags |= kThreadNoConditionReport;
    const bool every = how == kTermthdactDump || how == kTermthdactTrace;
    // Counted first because the list runs from newest to oldest while the numbers count from the
    // oldest: three conditions appear as 0003, 0002, 0001. A skipped condition still uses up its
    // number.
    int count = 0;
    for (ConditionInfoBlock* b = tcb->newest_condition; b; b = b->older)
        ++count;
    char text[200];
    int number = count;
    bool newest = true;
    for (ConditionInfoBlock* b = tcb->newest_condition; b; b = b->older, --number, newest = false) {
        // Outside the dump and trace settings, only conditions of severity 2 or more whose message
        // has not been written yet are reported.
        if (!every && (b->current_token.value1 < 2 || message_written(b->current_token)))
            continue;
        if (newest) {
            std::snprintf(text, sizeof text, "%04u", tcb->thread_id % 10000);
            write_with_insert(ctv::ZAR3043, text);
        }
        std::snprintf(text, sizeof text, "%04d", number % 10000);
        write_with_insert(ctv::ZAR3045, text);
        zar2_write_token_message(zar2_ctval(ctv::ZAR3040));
        write_token_or_note(b->current_token, ctv::ZAR3047);
        zar2_write_token_message(zar2_ctval(ctv::ZAR3041));
        write_token_or_note(b->initial_token, ctv::ZAR3048);
        if (every && b->condition_state) {
            const MachineState& m = *b->condition_state;
            ConditionToken t = zar2_ctval(ctv::ZAR3060);
            char id[8], eip[12], flags[12];
            std::snprintf(id, sizeof id, "%04u", tcb->thread_id % 10000);
            std::snprintf(eip, sizeof eip, "%08X", m.eip);
            std::snprintf(flags, sizeof flags, "%08X", m.eflags);
            const char* i3[] = {id, eip, flags};
            zar2_set_error_inserts(t, 3, i3);
            zar2_write_token_message(t);
            char r[8][12];
            const uint32_t v[8] = {m.eax, m.ecx, m.edx, m.ebx, m.esp, m.ebp, m.esi, m.edi};
            const char* i8[8];
            for (int k = 0; k < 8; ++k) {
                std::snprintf(r[k], sizeof r[k], "%08X", v[k]);
                i8[k] = r[k];
            }
            t = zar2_ctval(ctv::ZAR3061);
            zar2_set_error_inserts(t, 8, i8);
            zar2_write_token_message(t);
            if ((b->flags & kConditionX87Attached) && m.x87) {
                char e[7][12];
                const char* i7[7];
                for (int k = 0; k < 7; ++k) {
                    std::snprintf(e[k], sizeof e[k], "%08X", m.x87->environment[k]);
                    i7[k] = e[k];
                }
                t = zar2_ctval(ctv::ZAR3062);
                zar2_set_error_inserts(t, 7, i7);
                zar2_write_token_message(t);
                // Puts register k next to register k + 4 in the list of inserts.
                static const int order[8] = {0, 4, 1, 5, 2, 6, 3, 7};
                char x[8][24];
                const char* ix[8];
                for (int k = 0; k < 8; ++k) {
                    // The ten bytes are stored lowest first and printed highest first, so 1.0
                    // reads 3FFF8000000000000000. Each step writes two digits and a NUL that the
                    // next one overwrites; 21 bytes in all fit the 24.
                    for (int byte = 0; byte < 10; ++byte)
                        std::snprintf(x[k] + 2 * byte, 3, "%02X", m.x87->registers[order[k]][9 - byte]);
                    ix[k] = x[k];
                }
                t = zar2_ctval(ctv::ZAR3063);
                zar2_set_error_inserts(t, 8, ix);
                zar2_write_token_message(t);
            }
        }
        ConditionToken fc;
        ZARSMO(&b->current_token, &fc);
        ZARSMO(&b->initial_token, &fc);
    }
}

// Must not be inlined: the frame address identifies this dispatch in the block and has to belong
// to a frame that lives exactly as long as the Dispatcher. The block must already be chained. The
// call does not return when the condition ends the thread.
__attribute__((noinline)) int zar2_dispatch(ConditionInfoBlock* block) {
    Dispatcher d(block, reinterpret_cast<uint32_t>(__builtin_frame_address(0)));
    return d.run();
}

int zar2_dispatch_exception(ConditionInfoBlock* block) {
    // Chained first, because finish() unchains the block and the token services look for the
    // newest condition on that chain.
    zar2_condition_chain(block);
    return zar2_dispatch(block);
}
