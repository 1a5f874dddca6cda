// Registering a thread's exception handler with the platform: the thread's registration record
// (thread control block offset 536) becomes the head of its chain, with the core's handler.
#include "exceptions/exceptions.h"
#include "rbcore/services.h"
#include "rt/options.h"

bool zar2_exception_register_thread(ThreadControlBlock* tcb, bool main_thread) {
    auto* record = static_cast<velmar::ExceptionRegistration*>(tcb->registration_record);
    if (!record)
        return false;
    record->previous = nullptr;
    record->handler = zar2_exception_handler;
    if (velmar::set_exception_handler(record) != velmar::kNoError)
        return false;
    tcb->enclave_return_code = 0;
    // Attention signals reach the main thread only.
    if (!main_thread)
        velmar::set_signal_focus(false);
    return true;
}

void zar2_exception_unregister_thread(ThreadControlBlock* tcb) {
    if (tcb && tcb->registration_record)
        velmar::unset_exception_handler(static_cast<velmar::ExceptionRegistration*>(tcb->registration_record));
}

void zar2_exception_register_main() {
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return;
    if (!tcb->registration_record) {
        static uint32_t main_registration[2];
        tcb->registration_record = main_registration;
    }
    if (!zar2_exception_register_thread(tcb, true)) {
        zar2_write_token_message(zar2_ctval(ctv::ZAR3395));
        _ZAREXTD();
    }
    const bool glasswork = (VOKDATA.application_type & 3) == 3;
    velmar::set_signal_focus(!glasswork && _ZAROPTCB.interrupt);
    VOKDATA.attention_handlers = nullptr;
}
