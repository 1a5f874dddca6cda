// The default handler that std::terminate calls in a run-time library that carries its own pieces
// of the C++ run time: it says on standard error what was thrown (the type's name as the
// compiler writes it, and what() of a standard exception) and ends the process with abort, as
// the C++ library's own default handler does, but without naming the type in source form. Its
// definition here keeps the C++ library's handler out of the library, and with it the C++ name
// demangler, whose tables of addresses the loader would relocate at every start (a page more of
// relocated data in each library).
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
