// The core's routines that its own modules call across files. Nothing here is exported; the
// exported services are declared in rbcore/services.h (core/include/).
#pragma once

#include "rbcore/ctval.h"
#include "rt/condition.h"
#include "rt/thread.h"
#include "rt/token.h"

// The token of a _ZARCTVAL entry.
inline const ConditionToken& zar2_ctval(int index) { return _ZARCTVAL[index]; }

// The feedback-code rule, applied once by every callable service at its end: with a feedback
// code the result is copied there (success included); without one a failure is signalled, or on
// a terminating thread only its message is written.
void zar2_result_store(ConditionToken* feedback, const ConditionToken& result);
inline void zar2_result_store(ConditionToken* feedback, int ctval_index) {
    zar2_result_store(feedback, zar2_ctval(ctval_index));
}

// Token validation: all 12 bytes zero, or case 1, the severity halfword 0-4 and equal to the
// flags' severity bits, an alphanumeric ASCII facility and a message number 0-9999.
bool zar2_token_valid(const ConditionToken& token);
// The dispatch's token comparison: true when the first 8 bytes are equal. Otherwise false, and
// when b is not a valid token ZAR0102 is signalled first.
bool zar2_token_equal_checked(const ConditionToken& a, const ConditionToken& b);

// Attaches message inserts (NUL-terminated texts, insert 1 first) to the instance-specific
// information of an error token that a service is about to answer with; the token may receive
// an instance index. ZARNCOD reports the offending value this way.
void zar2_set_error_inserts(ConditionToken& token, int count, const char* const* inserts);

// Signals a copy of a token through ZARSGL, without qualifying data and without a feedback code
// (core/conditions/signal_service.cpp).
void zar2_signal(const ConditionToken& token);

// Writes the message of a token to the message output, with the fixed fallback lines when the
// message cannot be produced.
void zar2_write_token_message(const ConditionToken& token);

// Ends a run that cannot go on (its reason's message already written) as a failed run: with the
// enclave's return code when it is not 0, else with the number of the reason's message, so that
// such a run never exits with status 0.
[[noreturn]] void zar2_end_failed_run(const ConditionToken& reason);

// Messages (see core/messages). The fallbacks write the token's message (ZARMSG, _ZAR2MSG) and,
// when that fails, the message-file problem line and the message id line; they return the
// failure token, stored in the feedback code when one is given.
ConditionToken zar2_msg_fallback(const ConditionToken& token, int destination, ConditionToken* feedback);
ConditionToken zar2_msg2_fallback(const ConditionToken& token, int insert_count, const char* const* inserts,
                                  int destination, ConditionToken* feedback);
// The message of a predefined token (a _ZARCTVAL index) to destination 1, with fallback lines:
// start-up failures and option warnings, also before the message file is known.
void zar2_issue_ctval(int ctval_index);
void zar2_issue_ctval(int ctval_index, int insert_count, const char* const* inserts);
// The report log of a Glasswork program without MSGFILE, opened around a report (nothing for
// any other program), and one line or a plain text of the options or storage report: to the
// report log while it is open, else to the destination.
void zar2_report_log_open();
void zar2_report_log_close();
bool zar2_report_log_is_open();
ConditionToken zar2_report_line(const ConditionToken& token, int insert_count, const char* const* inserts,
                                int destination);
void zar2_report_text(const char* text, uint32_t length, int destination);
// Closes the message output file (end of the process); standard error stays open.
void zar2_msgfile_close();

// The calling thread's control block, or NULL when the thread is unknown to the run time: each
// thread keeps its own at hand (zar2_bind_current_tcb), read inline because members ask for
// their per-thread data on every entry. Constant-initialised, so that a reader goes straight to
// the variable instead of through a wrapper that first asks whether the variable has an
// initialisation routine to run (a name the loader would look for at every start).
extern constinit thread_local ThreadControlBlock* zar2_current_thread_block __attribute__((tls_model("initial-exec")));
inline ThreadControlBlock* zar2_current_tcb() { return zar2_current_thread_block; }
// The first block in the thread list with the main-thread flag, or NULL.
ThreadControlBlock* zar2_main_tcb();
// Binds the calling thread to its control block (thread start, activation); NULL unbinds.
void zar2_bind_current_tcb(ThreadControlBlock* tcb);
// The thread list, in ascending thread id, changed under semaphore type 2. A block goes in
// before the first one whose id is equal or higher.
void zar2_thread_list_insert(ThreadControlBlock* tcb);
void zar2_thread_list_remove(ThreadControlBlock* tcb);
// The mutex behind a run-time semaphore type (1 module list, 2 thread list, 6 messages, any
// other the global mutex); NULL before the process set-up.
void* zar2_semaphore_mutex(int type);

// Process-wide state of the core that is not part of VOKDATA.
struct CoreProcessState {
    bool initialised;
    bool dll_mode;
    bool locking;              // run-time semaphores effective
    bool started_by_program;
    uint32_t process_id;
};
extern CoreProcessState zar2_process;

// The process set-up of the first ZARINT call: the user heap, the main thread's control block
// and work area (user heap), the library heap and the main thread's heap, the four mutexes,
// the x87 and the process id. Later calls do nothing. A block that cannot be allocated ends the
// process with ZAR3561 and exit code 98.
void zar2_process_setup();

// Gives the calling thread, unknown to the run time so far, a control block as the process
// set-up gives the main thread's (without the main-thread flag), with its own thread heap;
// NULL when the storage cannot be had.
ThreadControlBlock* zar2_thread_adopt();

// Heaps (see core/storage): kind 0 creates the user heap; -1 the library heap when missing,
// then the thread heap of tcb; any other kind the thread heap only. Failure: ZAR3561, exit 98.
void zar2_heap_setup(ThreadControlBlock* tcb, int kind);
// The process set-up's three first heap segments (user heap, library heap, the main thread's
// heap) mapped by one platform request before the heaps are set up, which then take them; the
// drop returns what no heap took. A failed request leaves each heap to map its own.
void zar2_heap_prepare_process_segments();
void zar2_heap_drop_prepared_segments();
// Releases every segment of the thread's heap, then the global lock.
void zar2_thread_heap_release(ThreadControlBlock* tcb);

// Run-time options (see core/options). Start-up calls zar2_options_init once, after the
// program's option string and the user exits are known; zar2_process_options is the same call.
void zar2_options_init();
inline void zar2_process_options() { zar2_options_init(); }
// The HEAP option's values in bytes (defaults 2097152 and 524288 until an option sets them).
void zar2_option_heap(uint32_t* initial, uint32_t* increment);
// Writes the RPTOPTS report (termination, main thread, RPTOPTS(ON)).
void zar2_options_report();
// Writes the storage report (termination, main thread, RPTSTG(ON)): the HEAP option and the
// heap and pool statistics.
void zar2_storage_report();

// Instance-specific information (see core/conditions/instance_info.cpp): the condition manager
// marks a token's record in use while the condition is handled, so that the MSGQ limit never
// discards it. Both create the record when the token has none; the result is a _ZARCTVAL index.
int zar2_instance_mark_in_use(ConditionToken& token);
int zar2_instance_clear_in_use(ConditionToken& token);

// Language-interface services at start-up (see core/lang): binds the converter pair for the
// TRTAB option (the built-in pair without it); loads the VEXIT module and calls its entry.
// Both answer 0 when done; a failure writes its message and answers the message's number.
int zar2_lang_bind_converters();
int zar2_lang_load_user_exit_module();

// The attached debugger (see core/lang/debugger_attach.cpp). The attach looks for a debugger
// announced for this process and loads it; the hooks are called only while one is attached and
// only when it has the hook.
void zar2_debugger_attach(void* main_routine, uint32_t process_id);
bool zar2_debugger_attached();
// DBGZARBTASK: a thread starts with this routine.
void zar2_debugger_thread_start(void* routine);
// DBGZARBNT: kind 1 thread end, 3 run end, 4 attention, 5 goto unwind, 6 resume move.
void zar2_debugger_notify(int kind, void* data);
// DBGZARBCM, which the dispatch calls like a trailer handler (cause, copy of the condition
// information block, result, new token) before its handling walk; NULL when no debugger is
// attached or it has none.
void* zar2_debugger_condition_entry();

// The end of the run in DLL mode (see core/preinit): when _ZAR2MEND recorded a label, it is
// cleared and the run continues there, as a goto from the caller whose registers ZARTREN or
// _ZAREXTD laid; false when no label is recorded or the goto is refused.
bool zar2_resume_at_end_label(const MachineState& caller);

// Processor exceptions (see core/exceptions): registers the calling thread's exception handler
// with the record at tcb->registration_record (false when the platform refuses), and the main
// thread's registration at start-up (handler, signal focus, attention handler list).
bool zar2_exception_register_thread(ThreadControlBlock* tcb, bool main_thread);
void zar2_exception_register_main();
