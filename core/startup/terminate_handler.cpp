// The default handler that std::terminate calls in a run-time library that carries its own pieces
// of the C++ run time: it says on standard error what was thrown (the type's name as the
// compiler writes it, and what() of a standard exception) and ends the process with abort, as
// the C++ library's own default handler does, but without naming the type in source form. Its
// definition here keeps the C++ library's handler out of the library, and with it the C++ name
// demangler, whose tables of addresses the loader would relocate at every start (a page more of
// relocated data in each library). The routine a pure virtual call reaches is the library's own
// as well: the C++ library's pieces that a library carries name it only weakly, so without it
// the loader would look for the name in every loaded object at every start, in vain, and a pure
// virtual call would jump to address 0.
#include <cxxabi.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <typeinfo>

namespace {

void say(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(2, text, left);
        if (n <= 0)
            return;
        text += n;
        left -= size_t(n);
    }
}

}  // namespace

namespace __gnu_cxx {

void __verbose_terminate_handler() {
    static std::atomic<bool> reporting{false};
    // A second terminate while the first reports (a what() that throws) only aborts.
    if (!reporting.exchange(true)) {
        if (const std::type_info* type = abi::__cxa_current_exception_type()) {
            say("terminate called after throwing an instance of '");
            say(type->name());
            say("'\n");
            try {
                throw;
            } catch (const std::exception& e) {
                say("  what():  ");
                say(e.what());
                say("\n");
            } catch (...) {
            }
        } else {
            say("terminate called without an active exception\n");
        }
    }
    std::abort();
}

}  // namespace __gnu_cxx

namespace __cxxabiv1 {

// What the C++ library's own routine does: names the fault on standard error and terminates.
extern "C" void __cxa_pure_virtual() {
    say("pure virtual method called\n");
    std::terminate();
}

}  // namespace __cxxabiv1
