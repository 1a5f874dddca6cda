// Exception handling over POSIX signals (see exception.h). The fault signals carry the trap
// number of the processor exception in the signal context; that and, for an x87 fault, the
// saved status and control words give the Velmar exception number. The handlers run on the
// thread's alternate stack with the signal blocked; what they answer is written back into the
// signal context, so returning from the signal continues the thread in the registers (and the
// x87 state) the handler left in the context record.
#include "velmar/exception.h"

#include "velmar/futex.h"
#include "velmar/ids.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <initializer_list>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#define VELMAR_TLS __attribute__((tls_model("initial-exec")))

namespace velmar {
namespace {

constexpr size_t kPage = 4096;
constexpr size_t kAlternateStackBytes = 64 * 1024;
constexpr size_t kOverflowAreaBytes = 64 * 1024;
// A page fault this close to the low end of the thread's stack is an overflow.
constexpr uintptr_t kOverflowBelow = 256 * 1024;
constexpr uintptr_t kOverflowAbove = 16 * 1024;

// x86 trap numbers of the signal context.
enum : int { kTrapDivide = 0, kTrapOverflow = 4, kTrapBounds = 5, kTrapInvalidOpcode = 6,
             kTrapGeneralProtection = 13, kTrapPageFault = 14, kTrapX87 = 16, kTrapAlignment = 17 };

struct ThreadState {
    ExceptionRegistration* head;
    uint8_t* area;                   // guard page, overflow area, alternate stack
    uintptr_t stack_low;
    // The main thread's stack low end is found from the process's map only when a fault needs
    // it (reading the map is a noticeable part of a short program's run): until then this is
    // an address inside the main thread's stack, and stack_low is 0.
    uintptr_t main_stack_address;
};
thread_local ThreadState t_state VELMAR_TLS = {nullptr, nullptr, 0, 0};

detail::Once g_once;
pthread_key_t g_stacks_key;

void take_thread_stacks();
uintptr_t stack_low_end();
uintptr_t main_stack_low(uintptr_t sp);
void thread_ends(void*) {
    t_state.head = nullptr;
    take_thread_stacks();
}

uint32_t x87_number(uint32_t cw, uint32_t sw) {
    if (sw & 0x40)
        return kXcptFloatStackCheck;
    uint32_t pending = sw & ~cw & 0x3F;
    if (pending & 0x08) return kXcptFloatOverflow;
    if (pending & 0x10) return kXcptFloatUnderflow;
    if (pending & 0x01) return kXcptFloatInvalidOperation;
    if (pending & 0x04) return kXcptFloatDivideByZero;
    if (pending & 0x02) return kXcptFloatDenormalOperand;
    if (pending & 0x20) return kXcptFloatInexactResult;
    return kXcptFloatInvalidOperation;
}

uint32_t classify(int signo, const siginfo_t* si, const ucontext_t* uc, ExceptionReport* report) {
    const int trap = uc->uc_mcontext.gregs[REG_TRAPNO];
    const uintptr_t address = reinterpret_cast<uintptr_t>(si->si_addr);
    switch (signo) {
    case SIGINT:
        report->info[0] = kSignalInterrupt;
        return kXcptSignal;
    case SIGQUIT:
        report->info[0] = kSignalBreak;
        return kXcptSignal;
    case SIGFPE:
        if (trap == kTrapDivide)
            return kXcptIntegerDivideByZero;
        if (trap == kTrapX87 && uc->uc_mcontext.fpregs)
            return x87_number(uc->uc_mcontext.fpregs->cw & 0xFFFF, uc->uc_mcontext.fpregs->sw & 0xFFFF);
        if (si->si_code == FPE_INTDIV) return kXcptIntegerDivideByZero;
        if (si->si_code == FPE_INTOVF) return kXcptIntegerOverflow;
        return kXcptFloatInvalidOperation;
    case SIGILL:
        return si->si_code == ILL_PRVOPC ? kXcptPrivilegedInstruction : kXcptIllegalInstruction;
    case SIGBUS:
        return trap == kTrapAlignment ? kXcptDatatypeMisalignment : kXcptAccessViolation;
    case SIGSEGV:
        switch (trap) {
        case kTrapOverflow: return kXcptIntegerOverflow;
        case kTrapBounds: return kXcptArrayBoundsExceeded;
        case kTrapInvalidOpcode: return kXcptIllegalInstruction;
        case kTrapGeneralProtection: return kXcptPrivilegedInstruction;
        case kTrapAlignment: return kXcptDatatypeMisalignment;
        default: break;
        }
        report->info[0] = 1;
        report->info[1] = static_cast<uint32_t>(address);
        if (t_state.main_stack_address) {
            // Only system calls that may run in a signal handler (open, read, close,
            // getrlimit), on the alternate stack.
            t_state.stack_low = main_stack_low(t_state.main_stack_address);
            t_state.main_stack_address = 0;
        }
        if (t_state.stack_low && address + kOverflowBelow >= t_state.stack_low &&
            address < t_state.stack_low + kOverflowAbove)
            return kXcptUnableToGrowStack;
        return kXcptAccessViolation;
    default:
        return kXcptAccessViolation;
    }
}

void to_context(const ucontext_t* uc, ContextRecord* c) {
    const greg_t* g = uc->uc_mcontext.gregs;
    c->flags = 7;
    if (uc->uc_mcontext.fpregs)
        std::memcpy(c->x87_environment, uc->uc_mcontext.fpregs, 108);
    c->gs = g[REG_GS]; c->fs = g[REG_FS]; c->es = g[REG_ES]; c->ds = g[REG_DS];
    c->edi = g[REG_EDI]; c->esi = g[REG_ESI]; c->eax = g[REG_EAX]; c->ebx = g[REG_EBX];
    c->ecx = g[REG_ECX]; c->edx = g[REG_EDX]; c->ebp = g[REG_EBP]; c->eip = g[REG_EIP];
    c->cs = g[REG_CS]; c->eflags = g[REG_EFL]; c->esp = g[REG_ESP]; c->ss = g[REG_SS];
}

void from_context(const ContextRecord* c, ucontext_t* uc) {
    greg_t* g = uc->uc_mcontext.gregs;
    if (uc->uc_mcontext.fpregs)
        std::memcpy(uc->uc_mcontext.fpregs, c->x87_environment, 108);
    g[REG_EDI] = c->edi; g[REG_ESI] = c->esi; g[REG_EAX] = c->eax; g[REG_EBX] = c->ebx;
    g[REG_ECX] = c->ecx; g[REG_EDX] = c->edx; g[REG_EBP] = c->ebp; g[REG_EIP] = c->eip;
    g[REG_EFL] = c->eflags; g[REG_ESP] = c->esp;
}

void on_signal(int signo, siginfo_t* si, void* p) {
    // The handler runs with the flags of the interrupted code; with its alignment check on (an
    // alignment fault, or any signal that arrives while it is on) every misaligned access of
    // the handler would fault again. The interrupted code gets its own flags back on return.
    asm volatile("pushfl\n\tandl $~0x40000, (%%esp)\n\tpopfl" : : : "memory", "cc");
    const int saved_errno = errno;
    auto* uc = static_cast<ucontext_t*>(p);
    ExceptionReport report{};
    ContextRecord context{};
    report.number = classify(signo, si, uc, &report);
    report.address = reinterpret_cast<void*>(uc->uc_mcontext.gregs[REG_EIP]);
    report.parameter_count = report.number == kXcptSignal ? 1 : (report.info[0] ? 2 : 0);
    to_context(uc, &context);

    uint32_t answer = kXcptContinueSearch;
    for (ExceptionRegistration* r = t_state.head; r && answer != kXcptContinueExecution; r = r->previous)
        if (r->handler)
            answer = r->handler(&report, r, &context, nullptr);
    if (answer == kXcptContinueExecution) {
        from_context(&context, uc);
    } else {
        // The platform's default action: the process ends by the signal. A fault comes again
        // when its instruction is retried; an attention signal stays pending until the return.
        struct sigaction sa{};
        sa.sa_handler = SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sigaction(signo, &sa, nullptr);
        if (signo == SIGINT || signo == SIGQUIT)
            raise(signo);
    }
    errno = saved_errno;
}

void install() {
    struct sigaction sa{};
    sa.sa_sigaction = on_signal;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaddset(&sa.sa_mask, SIGINT);
    sigaddset(&sa.sa_mask, SIGQUIT);
    for (int s : {SIGFPE, SIGSEGV, SIGILL, SIGBUS, SIGINT, SIGQUIT})
        sigaction(s, &sa, nullptr);
    // A thread's stacks go with the thread.
    pthread_key_create(&g_stacks_key, thread_ends);
}

bool give_thread_stacks() {
    const size_t bytes = kPage + kOverflowAreaBytes + kAlternateStackBytes;
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return false;
    auto* area = static_cast<uint8_t*>(p);
    mprotect(area, kPage, PROT_NONE);
    stack_t ss{};
    ss.ss_sp = area + kPage + kOverflowAreaBytes;
    ss.ss_size = kAlternateStackBytes;
    ss.ss_flags = 0;
    if (sigaltstack(&ss, nullptr) != 0) {
        munmap(area, bytes);
        return false;
    }
    t_state.area = area;
    pthread_setspecific(g_stacks_key, area);
    if (detail::on_main_thread()) {
        t_state.stack_low = 0;
        t_state.main_stack_address = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    } else {
        t_state.stack_low = stack_low_end();
    }
    return true;
}

// The lowest address the calling thread's stack may grow to. The main thread's stack is the
// mapping that holds the stack pointer, as far down as the stack limit lets it grow and never
// into the mapping below; the C library answers the same by scanning the map with a formatted
// reader, which costs a noticeable part of a short program's start-up, so the map is read here.
uintptr_t main_stack_low(uintptr_t sp) {
    int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    char buffer[4096];
    size_t held = 0;
    uintptr_t below = 0, top = 0;
    bool line_start = true;
    for (;;) {
        ssize_t n = read(fd, buffer + held, sizeof buffer - held);
        if (n <= 0)
            break;
        held += static_cast<size_t>(n);
        size_t used = 0;
        // Whole lines only; a line cut by the buffer's end waits for the next read.
        while (top == 0) {
            const char* nl = static_cast<const char*>(std::memchr(buffer + used, '\n', held - used));
            if (!nl)
                break;
            if (line_start) {
                const char* p = buffer + used;
                uintptr_t lo = 0, hi = 0;
                auto hex = [&p](uintptr_t& v) {
                    for (;; ++p) {
                        unsigned c = static_cast<unsigned char>(*p);
                        unsigned d = c - '0' < 10 ? c - '0' : (c | 0x20) - 'a' < 6 ? (c | 0x20) - 'a' + 10 : 16;
                        if (d == 16)
                            break;
                        v = v * 16 + d;
                    }
                };
                hex(lo);
                if (*p == '-') {
                    ++p;
                    hex(hi);
                    if (sp >= lo && sp < hi)
                        top = hi;
                    else if (hi <= sp)
                        below = hi;
                }
            }
            line_start = true;
            used = static_cast<size_t>(nl - buffer) + 1;
        }
        if (top)
            break;
        if (used == 0 && held == sizeof buffer) {
            held = 0;  // a line longer than the buffer: skip it
            line_start = false;
            continue;
        }
        std::memmove(buffer, buffer + used, held - used);
        held -= used;
    }
    close(fd);
    if (!top)
        return 0;
    rlimit limit{};
    uintptr_t low = below;
    if (getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        top - below > limit.rlim_cur)
        low = top - (limit.rlim_cur & ~static_cast<uintptr_t>(kPage - 1));
    return low;
}

// The low end of a thread's stack other than the main thread's.
uintptr_t stack_low_end() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* base = nullptr;
    size_t size = 0;
    pthread_attr_getstack(&attr, &base, &size);
    pthread_attr_destroy(&attr);
    return reinterpret_cast<uintptr_t>(base);
}

void take_thread_stacks() {
    if (!t_state.area)
        return;
    stack_t ss{};
    ss.ss_flags = SS_DISABLE;
    sigaltstack(&ss, nullptr);
    munmap(t_state.area, kPage + kOverflowAreaBytes + kAlternateStackBytes);
    t_state.area = nullptr;
    t_state.stack_low = 0;
    t_state.main_stack_address = 0;
}

}  // namespace

void install_exception_handling() { g_once.run(install); }

ApiRet set_exception_handler(ExceptionRegistration* record) {
    if (!record)
        return kErrorInvalidParameter;
    install_exception_handling();
    if (!t_state.area && !give_thread_stacks())
        return kErrorNotEnoughMemory;
    record->previous = t_state.head;
    t_state.head = record;
    return kNoError;
}

ApiRet unset_exception_handler(ExceptionRegistration* record) {
    ExceptionRegistration* r = t_state.head;
    while (r && r != record)
        r = r->previous;
    if (!r)
        return kErrorInvalidParameter;
    t_state.head = record->previous;
    if (!t_state.head)
        take_thread_stacks();
    return kNoError;
}

ApiRet unwind_exception_handlers(ExceptionRegistration* target) {
    if (target) {
        ExceptionRegistration* r = t_state.head;
        while (r && r != target)
            r = r->previous;
        if (!r)
            return kErrorInvalidParameter;
    }
    t_state.head = target;
    return kNoError;
}

ExceptionRegistration* exception_chain_head() { return t_state.head; }

void end_by_exception(const ExceptionReport& report) {
    int signo = SIGSEGV;
    switch (report.number) {
    case kXcptSignal: signo = report.info[0] == kSignalBreak ? SIGQUIT : SIGINT; break;
    case kXcptIllegalInstruction:
    case kXcptPrivilegedInstruction:
    case kXcptInvalidLockSequence: signo = SIGILL; break;
    case kXcptDatatypeMisalignment: signo = SIGBUS; break;
    case kXcptIntegerDivideByZero:
    case kXcptIntegerOverflow: signo = report.number == kXcptIntegerOverflow ? SIGSEGV : SIGFPE; break;
    default:
        if (report.number >= kXcptFloatDenormalOperand && report.number <= kXcptFloatUnderflow)
            signo = SIGFPE;
        break;
    }
    struct sigaction sa{};
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    sigaction(signo, &sa, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signo);
    _exit(128 + signo);
}

void* overflow_area_top() {
    if (!t_state.area)
        return nullptr;
    return t_state.area + kPage + kOverflowAreaBytes - 64;
}

void set_signal_focus(bool on) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    pthread_sigmask(on ? SIG_UNBLOCK : SIG_BLOCK, &set, nullptr);
}

}  // namespace velmar
