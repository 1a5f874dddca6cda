// The exception process tests' program: the process set-up and the main thread's exception
// handler as start-up gives them, then one fault that nobody handles.
//   exc_process overflow   the stack overflows: ZAR3299, the run ends with 10002
//   exc_process divide     an integer divide by zero: the run ends with 3209
#include <cstring>

#include "core/exceptions/exceptions.h"
#include "rbcore/services.h"
#include "rt/options.h"

extern "C" int exc_recurse();
extern "C" int exc_divide();

int main(int argc, char** argv) {
    zar2_process_setup();
    _ZAROPTCB.trap = 1;
    static uint32_t registration[2];
    zar2_current_tcb()->registration_record = registration;
    if (!zar2_exception_register_thread(zar2_current_tcb(), true))
        return 1;
    if (argc > 1 && std::strcmp(argv[1], "overflow") == 0)
        return exc_recurse();
    if (argc > 1 && std::strcmp(argv[1], "divide") == 0)
        return exc_divide();
    return 2;
}
