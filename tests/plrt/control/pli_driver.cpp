// The driver of the kit-laid PL/I program (pli_program.S): runs the scenario its argument
// names and prints what the ON-units see through the condition built-ins.
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <time.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "kit/fixed_clock.h"
#include "velmar/thread.h"
#include "plrtlib/arrays.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "rbmath/entries.h"
#include "rt/descriptors.h"
#include "rt/options.h"
#include "rt/pli_condition.h"

// Runs one named scenario of the program and prints what its ON-units see, so that the run can be
// judged by its output. pli_driver compares its argument with the scenario names and, for most of
// them, calls an entry point of the program; the LOCAL functions are the ON-units, the scenario
// bodies and the markers after a step. Results go to stdout, and a marker that says "not reached"
// shows that control came back where it should not. Scenarios pass choices to the ON-units through
// globals such as g_assign, g_reserve and g_dump_variant, which must be set before the condition
// is raised.
#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void ZDPROC(const ConditionToken*);
void MASKPROC(const ConditionToken*);
void SUBPROC();
void STOPPROC();
void CONDPROC();
void CONVPROC(char*);
void NESTPROC(const ConditionToken*);
void RS1(const ConditionToken*);
void RTZDPROC();
void DECZDPROC();
void OFLPROC();
void NULLPROC();
void OFLSTPROC();
void SQRTPROC();
void SQRTERRPROC();
void TRIGERRPROC(const void* entry, const double* x);
void TRIG2ERRPROC(const void* entry, const double* a, const double* b);
void STORPROC();
void FETCHPROC();
void ERFBOUTER();
void AREAPROC(int);
void AREANULLPROC(int);
void ATTNPROC();
void DISPPROC(int);
void DUMPPROC(int);
void MATHPROC();
void MATHOFLPROC();
void CPRODPROC();
}

namespace {

// The common layer's token of a message number, as the exception handler signals it.
const ConditionToken* zar_token(int number) {
    // The search starts at index 1, so entry 0 of the table cannot match. The result points into
    // the table itself, so nobody frees it; an unknown number gives null, which the callers hand
    // on without a check.
    for (int i = 1; i < 340; ++i)
        if (_ZARCTVAL[i].value2 == number)
            return &_ZARCTVAL[i];
    return nullptr;
}

// The flush puts the line out at once, so it is not lost from the stdio buffer when a scenario
// ends the run abnormally.
void say(const char* text) {
    std::printf("%s\n", text);
    std::fflush(stdout);
}

void show_oncode(const char* who) {
    std::printf("%s: ONCODE=%u ONCONDID=%u\n", who, unsigned(_KVAPEOCD()), unsigned(_KVAPERNI()));
    std::fflush(stdout);
}

// Selector 2 reads ONCHAR and selector 3 ONSOURCE; conv_raise fills the matching entries at index
// 1 and 2 of its strings. The view borrows the storage the lookup returns, without a copy or a
// terminator, so print it with its length. The lookup must set the descriptor, because its length
// is read straight away.
std::string_view on_string(uint8_t selector) {
    const void* a = nullptr;
    StringDescriptor* d = nullptr;
    _KVAPEOST(&selector, &a, &d);
    return {static_cast<const char*>(a), d->length};
}

// Each scenario that sets a value uses a different one, and does so before it enters the program,
// since control may not come back to the driver afterwards.
void set_pliretv(int32_t value) { ZARSERC(&value, nullptr); }

// Writable storage, because the CONVERSION scenario overwrites the first character of the source
// through ONSOURCE. It holds up to seven characters and the terminator.
char g_source[8];

}  // namespace

// The ON-units in this driver take one 32-bit argument and leave it unnamed, as they learn about
// the condition from the built-in functions instead.
LOCAL void zd_unit(uint32_t) { show_oncode("ZERODIVIDE ON-unit"); }
LOCAL void after_division() { say("after the division"); }
LOCAL void after_disabled() { say("disabled conditions ignored"); }
LOCAL void after_subscript() { say("after SUBSCRIPTRANGE (not reached)"); }
LOCAL void finish_unit(uint32_t) { show_oncode("FINISH ON-unit"); }
LOCAL void after_stop() { say("after STOP (not reached)"); }

// The condition's name comes as an address and a length and is printed by that length, so no
// terminator is needed. With the starting values of null and 0, nothing would be printed for the
// name.
LOCAL void cond_unit(uint32_t) {
    const void* a = nullptr;
    uint32_t n = 0;
    _KVAPERNC(&a, &n);
    std::printf("CONDITION ON-unit: ONCONDCOND=%.*s ONCODE=%u ONCONDID=%u\n", int(n), static_cast<const char*>(a),
                unsigned(_KVAPEOCD()), unsigned(_KVAPERNI()));
    std::fflush(stdout);
}
// Its line appears if the ON-unit of a different condition name is picked for the signal, which
// tells a wrong match from a missing one.
LOCAL void other_unit(uint32_t) { say("wrong CONDITION ON-unit"); }
LOCAL void after_signal() { say("after SIGNAL CONDITION"); }

// True makes conv_unit correct the source before it returns; the scenario conversion-unassigned
// sets it to false, so that the unit returns with the source as it was.
bool g_assign = true;
LOCAL void conv_unit(uint32_t) {
    std::string_view src = on_string(3), ch = on_string(2);
    std::printf("CONVERSION ON-unit: ONCODE=%u ONSOURCE='%.*s' ONCHAR='%.*s'\n", unsigned(_KVAPEOCD()),
                int(src.size()), src.data(), int(ch.size()), ch.data());
    std::fflush(stdout);
    if (g_assign) {
        const void* a = nullptr;
        StringDescriptor* d = nullptr;
        uint8_t selector = 3;
        // The address is asked for again because on_string gives a read-only view. One byte is
        // replaced, so the source X2 becomes 72, and _KVAPEOUS is called once the new text is in
        // place. Without the assignment neither step happens.
        _KVAPEOST(&selector, &a, &d);
        std::memcpy(const_cast<void*>(a), "7", 1);
        _KVAPEOUS();
    }
}
LOCAL void error_unit(uint32_t) { show_oncode("ERROR ON-unit"); }
LOCAL void after_conversion(int value) {
    std::printf("converted: %d\n", value);
    std::fflush(stdout);
}

// The raise of a conversion routine: CONVERSION with ONSOURCE, ONCHAR and the retry point.
LOCAL void conv_raise(char* source, uint32_t frame, uint32_t restart, uint32_t stack) {
    // The block is filled in place, and KVABERRI takes no argument, so the fields must be complete
    // before that call.
    PliConditionBlock* b = _KVAPERNG();
    b->qualifier = nullptr;
    b->code = 4;
    b->family = 5;
    b->subcode = 3;
    // Announces which string entries hold something: ONCHAR and ONSOURCE. The value flags stay 0
    // because no value is supplied.
    b->valid_strings = kValidOnChar | kValidOnSource;
    b->valid_values = 0;
    // Both entries point at the caller's text rather than at a copy, so a change through ONSOURCE
    // reaches the text that a retry reads. The second has length 1 and therefore names the first
    // character: for X2, ONCHAR is X.
    b->strings[2] = {source, {kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(source))}};
    b->strings[1] = {source, {kDescriptorString, kStrCharacter, 0, 0, 1}};
    // Frame, restart point and stack are 32-bit words and are kept together, as resuming the
    // conversion needs all three to belong to the same call.
    b->retry = {frame, restart, stack};
    KVABERRI();
}

LOCAL void nested_outer_unit(uint32_t) {
    show_oncode("outer ZERODIVIDE ON-unit");
    _KVAPERSR();
    // Printed a second time to show whether the built-ins describe the outer condition again after
    // the nested one has been handled.
    show_oncode("outer ZERODIVIDE ON-unit again");
}
LOCAL void nested_inner_unit(uint32_t) { show_oncode("inner STRINGRANGE ON-unit"); }
LOCAL void after_nested() { say("after the nested conditions"); }

LOCAL void resignal_inner_unit(uint32_t) {
    show_oncode("inner ON-unit, resignalling");
    // Within an ON-unit this call is not expected to return, so the line after it is a marker; the
    // defaults scenario makes the same call outside an ON-unit, where it does return.
    _KVAPERSL();
    say("after RESIGNAL (not reached)");
}
LOCAL void resignal_outer_unit(uint32_t) { show_oncode("outer ON-unit"); }
LOCAL void after_resignal() { say("after the resignalled condition"); }

LOCAL void after_real_division(int value) {
    std::printf("after the real division: %d\n", value);
    std::fflush(stdout);
}
LOCAL void after_decimal_division(const uint8_t* q, int value) {
    std::printf("after the decimal division: quotient %02X %02X %02X, value %d\n", q[0], q[1], q[2], value);
    std::fflush(stdout);
}
LOCAL void show_control_word(unsigned cw) {
    std::printf("control word %04X\n", cw);
    std::fflush(stdout);
}
LOCAL void ofl_unit(uint32_t) { show_oncode("OVERFLOW ON-unit"); }
// The program adds 1 and 2 after the overflow: a sum of 3 shows that the floating-point unit still
// works, and the status word shows which flags were left behind.
LOCAL void after_overflow(int value, unsigned status) {
    std::printf("after the overflow: 1 + 2 = %d, status word %04X\n", value, status);
    std::fflush(stdout);
}
// The double is printed with its high word d[1] first, because the low word comes first in memory
// on this machine: 1.0 would appear as 3FF0000000000000.
LOCAL void after_overflowing_stores(const uint32_t* d, uint32_t f, uint32_t again, unsigned status1,
                                    unsigned status2) {
    std::printf("after the stores: double %08X%08X (status %04X), float %08X, stored again %08X (status %04X)\n",
                d[1], d[0], status1, f, again, status2);
    std::fflush(stdout);
}
LOCAL void after_sqrt() { say("after SQRT (not reached)"); }
LOCAL void after_trig() { say("after the trigonometric function (not reached)"); }

// The registers of the x87 stack in use (tag word, two bits a register, 3 empty).
int x87_in_use() {
    // Fourteen 16-bit words are the 28 bytes of the 32-bit x87 environment. The tag word lies at
    // byte 8, which is element 4.
    uint16_t environment[14];
    // FNSTENV masks the floating-point exceptions after it has stored the environment, so the
    // environment is loaded back at once; otherwise the check itself would change the state it
    // looks at.
    __asm__ volatile("fnstenv %0\n\tfldenv %0" : "=m"(environment));
    int n = 0;
    // A tag word of FFFF counts 0 registers; 3FFF has the two top bits clear, so register 7 is in
    // use and the count is 1.
    for (int r = 0; r < 8; ++r)
        n += ((environment[4] >> (2 * r)) & 3) != 3;
    return n;
}
LOCAL void after_integer_power() {
    // A count above 0 would mean that the integer power left something on the floating-point
    // stack.
    std::printf("after 10 ** 12 in integers: x87 registers in use %d\n", x87_in_use());
    std::fflush(stdout);
}
// PROD of the complex short array (1e20+1e20i, 1e20, 2+i, 3): the second product's parts lie
// beyond the short range; the multiply's condition (a result too large) is ERROR, whose ON-unit
// runs and whose normal return ends the run, so the line after the PROD is never reached.
LOCAL void cprod_body() {
    // The floats are pairs of real and imaginary part. The first product is 1e40 in each part,
    // while a short float ends near 3.4e38.
    static const float elements[8] = {1e20f, 1e20f, 1e20f, 0, 2, 1, 3, 0};
    // The descriptor is followed by one entry for each dimension, so the space is reserved as
    // bytes for the head and a single dimension, aligned to 4.
    alignas(4) static uint8_t d[sizeof(ArrayDescriptor) + sizeof(ArrayDimension)] = {};
    auto* ad = reinterpret_cast<ArrayDescriptor*>(d);
    ad->element_length = 8;
    ad->dimensions = 1;
    // The virtual origin is the lower bound 1 times the stride 8, so that element 1 lies at the
    // very address passed: 1 * 8 - 8 = 0.
    ad->virtual_origin = 8;
    ad->dim[0] = {1, 4, 8};
    // Filled with 7 so that a result which was not stored can be told from a computed one.
    float result[2] = {7, 7};
    const uint8_t nc = 0;
    _KVAPAPFB(elements, ad, result, &nc);
    std::printf("after the complex PROD (not reached): %g%+gi\n", double(result[0]), double(result[1]));
    std::fflush(stdout);
}
LOCAL void after_masked_sqrt(const double* root) {
    uint64_t bits;
    // The bit pattern is shown as well because %g does not tell one NaN from another.
    std::memcpy(&bits, root, 8);
    std::printf("SQRT(-4.0D0) with ERROR disabled: %g (bits %016llX), x87 registers in use %d\n", *root,
                static_cast<unsigned long long>(bits), x87_in_use());
    std::fflush(stdout);
}

LOCAL void before_null_load() { say("before the null load"); }
LOCAL void after_null_load() { say("after the null load (not reached)"); }

// Controlled generations from the pool, the library heap and the user heap, then a pool request
// that the address space cannot hold until the STORAGE ON-unit frees a reserve.
void* g_reserve = nullptr;
int g_storage_units = 0;
LOCAL void storage_unit(uint32_t) {
    // Counted on entry, so storage_body can report how often the condition was raised, including
    // calls that find no reserve to free.
    ++g_storage_units;
    show_oncode("STORAGE ON-unit");
    // The pointer is cleared after the release because the ON-unit can be entered again. A second
    // call then finds null, frees nothing and just reports the condition.
    if (g_reserve) {
        _KVAPPGDU(0, &g_reserve);
        g_reserve = nullptr;
        say("reserve freed");
    }
}

// Allocates two generations on one anchor and frees them again, to show that they form a stack:
// the newest is on top and its header leads to the one before. The functions are parameters so
// that the same steps run for each kind of storage.
void show_generations(const char* kind, void* (*allocate)(void**, int32_t), void (*release)(void**)) {
    void* anchor = nullptr;
    void* first = allocate(&anchor, 10);
    void* second = allocate(&anchor, 20);
    // The header lies directly before the data of its generation, so it is one header size below
    // the address returned.
    const auto* h = static_cast<const PliGenerationHeader*>(second) - 1;
    // Both data areas are filled before the header is printed, so that an overlap between the
    // first generation's data and the second's header would show.
    std::memset(first, 1, 10);
    std::memset(second, 2, 20);
    std::printf("%s: anchor is the newest %d, header {%u, %u, previous is the first %d, %u}\n", kind,
                anchor == second, h->zero0, h->total, h->previous == first, h->zero3);
    release(&anchor);
    std::printf("%s: after FREE the anchor is the first %d\n", kind, anchor == first);
    // Two generations were allocated and this is the second FREE; the third one below therefore
    // tries a FREE on an anchor that has nothing left.
    release(&anchor);
    release(&anchor);
    std::printf("%s: after two more FREEs the anchor is %p\n", kind, anchor);
    std::fflush(stdout);
}

// FETCH and RELEASE of entries of the outside module LANGFETCH, with debugging marked active so
// that the debugger's FETCH hook hears of each fresh load; then the FETCH of a missing module.
int g_loads = 0;
void fetch_hook(const char* text, uint16_t length) {
    ++g_loads;
    std::printf("FETCH hook: %.*s\n", int(length), text);
    std::fflush(stdout);
}

// The name is passed with a length and no terminator. The fetch leaves the entry address in the
// record, and the call goes through it, so the record must stay with its entry until RELEASE.
void fetch_and_call(Zar2FetchRecord* r, const char* name) {
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(name))};
    _KVAPFRF(r, name, &d);
    std::printf("FETCH %s: %d\n", name, reinterpret_cast<int (*)()>(r->entry)());
    std::fflush(stdout);
}

LOCAL void fetch_body() {
    // The flag and the hook are set before the first FETCH; a load made earlier would be missing
    // from the count.
    KVAPPTCA.flags |= kProcessDebugging;
    KVAPPTCA.debug_fetch_hook = reinterpret_cast<void*>(&fetch_hook);
    Zar2FetchRecord a{}, b{};
    fetch_and_call(&a, "LANGFETCH/LFENTA");
    _KVAPFRR(&a);
    say("RELEASE");
    // The same entry again after the RELEASE, now with blanks around both parts of the name, which
    // must not matter for the match.
    fetch_and_call(&a, " LANGFETCH / LFENTA ");
    // Another entry of the same module while the first record still holds it; the count printed
    // next shows whether this caused a further load.
    fetch_and_call(&b, "LANGFETCH/LFENTB");
    std::printf("fresh loads: %d\n", g_loads);
    _KVAPFRR(&a);
    _KVAPFRR(&b);
    std::fflush(stdout);
    Zar2FetchRecord missing{};
    // The length is that of NOSUCHMODULE/X: 12 characters, the slash and 1 more.
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, 14};
    _KVAPFRF(&missing, "NOSUCHMODULE/X", &d);
    say("after the FETCH of a missing module (not reached)");
}

// DISPLAY with KVA.DISPLAY=std: the replies come through a pipe on standard input, one line
// written before each DISPLAY that reads one. Then the event road with handlers that answer,
// that leave the message to the console, and (at last) one that fails.
int g_feed = -1;
// The line must carry its own newline. It is written before anyone reads, which works because
// these short lines fit in the pipe's buffer.
void feed(const char* line) {
    if (write(g_feed, line, std::strlen(line)) < 0)
        say("feed failed");
}
// Takes what a DISPLAY did not read, so that it does not turn up in the next reply. The write end
// stays open in this process, so on an empty pipe the read would wait; call it where input is left
// over.
void drain() {
    char rest[200];
    ssize_t n = read(0, rest, sizeof rest);
    std::printf("left in the pipe: %d\n", int(n));
    std::fflush(stdout);
}
void display(const char* text, void* reply = nullptr, const StringDescriptor* rd = nullptr) {
    // Flushes what stdio holds first, so that a message written by another road keeps its place in
    // the output. A null reply makes it a DISPLAY without REPLY.
    std::fflush(stdout);
    StringDescriptor d{kDescriptorString, kStrCharacter, 0, 0, uint32_t(std::strlen(text))};
    _KVAPJDSA(text, &d, reply, rd, 0);
}
// The data block is read as 32-bit words: word 1 is the text's address, 2 its length, 4 the reply
// buffer, 5 its maximum and 6 the reply's length, which the handler sets. Words 4 to 6 are used
// for event 4, the DISPLAY with REPLY. The answer 1 says that the message was dealt with.
uint32_t answering_handler(Zar2EventBlock* b) {
    auto* data = static_cast<uint32_t*>(b->data);
    std::printf("handler: event %u, caller %s, %u bytes '%.*s', reply maximum %u\n", b->event, b->caller, data[2],
                int(data[2]), reinterpret_cast<const char*>(data[1]), b->event == 4 ? data[5] : 0);
    std::fflush(stdout);
    if (b->event == 4) {
        std::memcpy(reinterpret_cast<char*>(data[4]), "yes", 3);
        data[6] = b->event == 4 && data[5] < 10 ? 999 : 3;   // a length beyond the maximum is cut
    }
    b->answer = 1;
    return 0;
}
uint32_t passing_handler(Zar2EventBlock* b) {
    say("handler: answer 0");
    b->answer = 0;
    return 0;
}
// The failure is reported through the return code in the block; the function's own result is 0, as
// in the other handlers.
uint32_t failing_handler(Zar2EventBlock* b) {
    say("handler: return code 8");
    b->return_code = 8;
    return 0;
}
// Registers one handler for both events, 3 without a reply and 4 with one, so that a change of
// handler covers either form of DISPLAY.
void handle_display(Zar2EventHandler h) {
    ConditionToken fc{};
    _ZAR2REGEVTHNDLER(3, h, &fc);
    _ZAR2REGEVTHNDLER(4, h, &fc);
}

LOCAL void display_body(int empty) {
    int fds[2];
    // Standard input becomes the read end of the pipe, so the library reads the replies given to
    // feed as if they were typed.
    if (pipe(fds) != 0 || dup2(fds[0], 0) < 0)
        say("no pipe");
    g_feed = fds[1];
    if (empty) {
        char reply[10];
        StringDescriptor rd{kDescriptorString, kStrCharacter, 0, 0, 10};
        display("", reply, &rd);
        say("after DISPLAY REPLY of an empty message (not reached)");
        return;
    }
    display("");
    std::string long_text(200, 'm');
    // Marks the 126th character, so that the place of a cut or a break in the long message can be
    // seen.
    long_text[125] = 'E';
    display(long_text.c_str());
    // One byte more than the target, left at zero: it is the terminator that stops strspn after
    // the 100 characters. The reply abc must be followed by 97 blanks.
    char hundred[101] = {};
    StringDescriptor hd{kDescriptorString, kStrCharacter, 0, 0, 100};
    feed("abc\n");
    display("Name?", hundred, &hd);
    std::printf("CHARACTER(100): '%.3s', blanks to 100: %d\n", hundred,
                int(std::strspn(hundred + 3, " ") == 97));
    feed((std::string(80, 'x') + "\n").c_str());
    display("Long?", hundred, &hd);
    // The check expects the reply to be cut at 72 characters, although 80 were sent and the target
    // holds 100: 72 x and then 28 blanks.
    std::printf("CHARACTER(100) of 80 x: %d x, blanks to 100: %d\n", int(std::strspn(hundred, "x")),
                int(std::strspn(hundred + 72, " ") == 28));
    drain();
    uint8_t var[24];
    std::memset(var, '#', sizeof var);
    // A varying string has a 2-byte length, low byte first, before its text; the 24 bytes leave 2
    // beyond the 20 characters. The reply ends in CR LF to show whether the carriage return is
    // counted in the length.
    StringDescriptor vd{kDescriptorString, kStrCharVarying, 0, 0, 20};
    feed("abc\r\n");
    display("Varying?", var, &vd);
    std::printf("VARYING(20): length %d '%.3s'\n", var[0] | var[1] << 8, var + 2);
    // Seven # and a terminator: the target takes 5, so ## must still be there after the reply.
    char small[8] = "#######";
    StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, 5};
    feed("abcdefghij\n");
    display("Short?", small, &sd);
    std::printf("CHARACTER(5): '%.5s', after it '%s'\n", small, small + 5);
    drain();
    // A BIT(16) VARYING target holds 2 bytes after its prefix: the reply is cut to them.
    uint8_t bits[8];
    std::memset(bits, '#', sizeof bits);
    StringDescriptor bd{kDescriptorString, kStrBitVarying, 0, 0, 16};
    feed("abcdef\n");
    display("Bits?", bits, &bd);
    std::printf("BIT(16) VARYING: length %d '%.2s', after it '%.4s'\n", bits[0] | bits[1] << 8, bits + 2, bits + 4);
    drain();
    char nul[12];
    std::memset(nul, '#', sizeof nul);
    StringDescriptor nd{kDescriptorString, kStrCharNul, 0, 0, 10};
    feed("hello\n");
    display("Zero?", nul, &nd);
    std::printf("NUL-terminated: '%s'\n", nul);
    // The target is marked kStrHost, so its bytes are shown in hexadecimal and not as text. Two
    // characters are sent for four places, which shows the padding too.
    uint8_t hostc[4];
    StringDescriptor hostd{kDescriptorString, kStrCharacter, 0, kStrHost, 4};
    feed("AB\n");
    display("Host?", hostc, &hostd);
    std::printf("host CHARACTER(4): %02X %02X %02X %02X\n", hostc[0], hostc[1], hostc[2], hostc[3]);
    std::fflush(stdout);

    // From here the replies come from the handler, so nothing more is fed to the pipe.
    handle_display(answering_handler);
    display("Through the handler");
    // Filled again so that the earlier reply cannot pass for the handler's.
    std::memset(var, '#', sizeof var);
    display("Handler reply?", var, &vd);
    std::printf("VARYING(20) from the handler: length %d '%.3s'\n", var[0] | var[1] << 8, var + 2);
    std::memset(nul, '#', sizeof nul);
    // A length of 5 is below the 10 that the handler tests for, so it claims 999 characters while
    // it writes 3.
    StringDescriptor nd5{kDescriptorString, kStrCharNul, 0, 0, 5};
    display("Handler reply, too long?", nul, &nd5);
    std::printf("NUL-terminated(5) from the handler: '%s'\n", nul);
    handle_display(passing_handler);
    display("Left to the console");
    // Comes last because the run is not expected to go on after a handler's failure.
    handle_display(failing_handler);
    display("Failing handler");
    say("after the failing handler (not reached)");
}

// An interrupt sent to the process while ATTNPROC's ON ATTENTION unit is established: a helper
// thread (which blocks the signal itself, so that it reaches the main thread) sends SIGINT while
// the main thread waits in the program's own code for the ON-unit, for at most two seconds.
LOCAL int attention_count;
int attention_count = 0;
LOCAL int attention_ready;
int attention_ready = 0;
pthread_t g_helper;
LOCAL void attention_unit(uint32_t) {
    attention_count = attention_count + 1;
    show_oncode("ATTENTION ON-unit");
}
void* send_interrupt(void* wait) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    // A null argument skips the wait. Otherwise the helper yields until attention_ready is set, so
    // that the interrupt does not arrive before the program's loop runs.
    while (wait && !__atomic_load_n(&attention_ready, __ATOMIC_ACQUIRE))
        sched_yield();
    kill(getpid(), SIGINT);
    return nullptr;
}
// Answers the rounds of the wait: with INTERRUPT on, the helper sends the interrupt once the
// loop runs, and the loop ends at the ON-unit (its bound only guards a hang); with INTERRUPT off
// the interrupt is sent (and stays blocked) before the loop, which is short.
LOCAL uint32_t attention_start() {
    say("sending SIGINT");
    bool interrupt = _ZAROPTCB.interrupt;
    // The address of g_helper serves as a flag here: the helper tests it for null and does not
    // read through it.
    pthread_create(&g_helper, nullptr, send_interrupt, interrupt ? &g_helper : nullptr);
    if (interrupt)
        return 0xFFFFFFFF;
    // Joining before the return makes certain that the signal has been sent when the loop starts.
    // The loop then has 16,777,216 rounds, against 4,294,967,295 on the other road.
    pthread_join(g_helper, nullptr);
    return 0x01000000;
}
// Joins the helper if attention_start did not, so the thread is joined once on either road. A
// SIGINT that was blocked and not delivered is shown as pending 1.
LOCAL void attention_after() {
    if (_ZAROPTCB.interrupt)
        pthread_join(g_helper, nullptr);
    sigset_t pending;
    sigpending(&pending);
    std::printf("after the attention: %d ATTENTION ON-unit(s), SIGINT pending %d\n", attention_count,
                sigismember(&pending, SIGINT));
    std::fflush(stdout);
}

// AREA conditions through the condition handler: a full area and an assignment to a smaller
// area, with an ON AREA unit that returns and with a null one (which asks for the allocation
// again; the area is still full, so the allocation fails).
LOCAL void area_unit(uint32_t) { show_oncode("AREA ON-unit"); }
LOCAL void area_body(int null_unit) {
    // Each area is its 16-byte header followed by its data, 32 bytes in the first and 8 in the
    // second; the descriptors give the data size alone.
    alignas(8) uint8_t area[16 + 32], small[16 + 8];
    PliAreaDescriptor d{0, 32}, sd{0, 8};
    *reinterpret_cast<PliAreaHeader*>(area) = {0, {}, 16, 0, 0};
    int32_t offset = -1, flag = -1;
    // The first request takes all 32 bytes, so even the single byte asked for next cannot be met.
    // The offset is set back to -1 in between, to show whether the failed request stored anything.
    _KVAPPAMA(area, &d, &offset, 32, &flag);
    std::printf("allocated 32 bytes at offset %d, flag %d\n", offset, flag);
    offset = -1;
    _KVAPPAMA(area, &d, &offset, 1, &flag);
    std::printf("%s ON AREA unit: allocation in the full area: offset %d, flag %d\n", null_unit ? "null" : "returning",
                offset, flag);
    // The whole target, header included, is filled with one pattern, so its size of 8 must come
    // from the descriptor. The 32 bytes in use do not fit, and all 24 bytes must still hold the
    // pattern afterwards.
    std::memset(small, 0x5A, sizeof small);
    _KVAPPAMC(area, area, small, &sd);
    std::printf("assignment to an AREA(8): target unchanged %d\n",
                int(std::count(small, small + sizeof small, 0x5A) == int(sizeof small)));
    std::fflush(stdout);
}

LOCAL void after_erfb() { say("after the GOTO out of the program"); }
LOCAL void after_erfb_return() { say("after _KVAPERFB (not reached)"); }

LOCAL void storage_body() {
    // Generations from the pool have a release function of their own; those from the library heap
    // and the user heap share one.
    show_generations("pool", [](void** a, int32_t n) { return _KVAPPAFT(a, n); }, [](void** a) { _KVAPPAFU(a); });
    show_generations("library heap", [](void** a, int32_t n) { return _KVAPPAFC(a, n); }, [](void** a) { _KVAPPAFB(a); });
    show_generations("user heap", [](void** a, int32_t n) { return _KVAPPAFA(a, n); }, [](void** a) { _KVAPPAFB(a); });
    constexpr int32_t kBlock = 48 << 20;
    unsigned long pages = 0;
    // The first number in statm is the size of the address space in pages. It is read after the
    // generations above, so that what they added is counted.
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    rlimit old{};
    getrlimit(RLIMIT_AS, &old);
    rlimit tight = old;
    // Leaves room for one and a half blocks, 72 MiB: the reserve of 48 MiB fits, but the second
    // block finds about 24 MiB left, until storage_unit frees the reserve. The hard limit is kept,
    // so the soft limit can be raised again at the end.
    tight.rlim_cur = pages * 4096 + rlim_t(kBlock) + (kBlock / 2);
    setrlimit(RLIMIT_AS, &tight);
    g_reserve = _KVAPPGDT(kBlock);
    say(g_reserve ? "reserve allocated" : "no reserve");
    void* p = _KVAPPGDT(kBlock);
    std::printf("allocated %d after %d STORAGE ON-unit(s)\n", p != nullptr, g_storage_units);
    std::fflush(stdout);
    _KVAPPGDU(0, &p);
    // The old limit is put back so that the rest of the run is not short of address space.
    setrlimit(RLIMIT_AS, &old);
}

// PLIDUMP from an ON ZERODIVIDE unit, with files open: a PRINT file with a line written and
// one begun, an INPUT file at its end, a record OUTPUT file; the clock is fixed at
// 2026-03-09 14:05:07.25. Each dump goes to a file of its own, which is then shown with the
// address of every buffer row written as its offset in the file's buffer ("B+" and six
// digits), after a check that the address is that of the row.
namespace {

// A file constant with the block word and the name it refers to, built as the program would
// declare them. The constant points into the object itself, so an object must not be copied or
// moved; the driver keeps them static or on the heap.
struct DriverFile {
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{};
    // A 2-byte length and up to 32 characters. show_dump reads the text as a C string, so a name
    // should stay below 32 characters to keep a zero after it.
    uint8_t name[2 + 32] = {};

    DriverFile(const char* n, std::initializer_list<uint8_t> declared) {
        const size_t length = std::strlen(n);
        name[0] = uint8_t(length);
        std::memcpy(name + 2, n, length);
        fc.current_block_word = &current_block_word;
        std::copy(declared.begin(), declared.end(), fc.declared.b);
        fc.name = reinterpret_cast<const FileName*>(name);
    }
    // Before the first open the block word still points at KVABOFC1, so the cast gives a control
    // block of this file once it is open.
    FileControlBlock* fcb() { return reinterpret_cast<FileControlBlock*>(current_block(&fc)); }
    // The call goes through the slots of the file's current block, so what it does depends on the
    // state the file is in. Each list of bytes must fit in its attribute field.
    void open(std::initializer_list<uint8_t> attributes, std::initializer_list<uint8_t> excluded, int32_t linesize = 0) {
        OpenOptions o{};
        std::copy(attributes.begin(), attributes.end(), o.attributes.b);
        std::copy(excluded.begin(), excluded.end(), o.excluded.b);
        o.linesize = linesize;
        FileRequest r{nullptr, &fc, &o, 0};
        current_block(&fc)->slots[kSlotOpenFile](&r);
    }
    void close() {
        FileRequest r{nullptr, &fc, nullptr, 0};
        current_block(&fc)->slots[kSlotCloseFile](&r);
    }
    // PUT [SKIP] LIST(text).
    void put(std::string_view text, bool skip = false) {
        // One statement takes three calls on the same block: the start, the item, and the item
        // slot again with kCallEnd, which closes the statement. The block and the descriptor must
        // live until the last call.
        StreamStatementBlock s{};
        s.statement_flags = kStmtList;
        s.option_flags = skip ? kOptSkip : 0;
        s.count = skip ? 1 : 0;
        FileRequest r{nullptr, &fc, &s, 0};
        current_block(&fc)->slots[kSlotStreamStart](&r);
        static const uint8_t kCharacter[2] = {kTypeCharacter, 0};
        const StringDescriptor d{2, kStrCharacter, 0, 0, uint32_t(text.size())};
        s.source = text.data();
        s.source_type = kCharacter;
        s.source_descriptor = &d;
        current_block(&fc)->slots[kSlotPutItem](&r);
        s.call_flags = kCallEnd;
        current_block(&fc)->slots[kSlotPutItem](&r);
    }
};

// Empty places are null and are skipped by show_dump; dump_body fills the first.
DriverFile* g_dump_files[4];
int g_dump_variant = 0;
std::string g_dump_path;

// Prints the dump in a form that is the same in each run, then deletes the file, so that the next
// dump is not mixed with this one.
void show_dump() {
    FILE* in = std::fopen(g_dump_path.c_str(), "r");
    if (!in) {
        say("no dump file");
        return;
    }
    char line[512];
    uint32_t base = 0;
    uint32_t row = 0;
    bool ended = true;
    // A line longer than 511 characters comes in pieces, so the end of a piece need not be the end
    // of a line; the last one decides whether a newline is added.
    while (std::fgets(line, sizeof line, in)) {
        std::string l(line);
        // The heading is 19 characters long and the file's name follows it. Each heading starts
        // the row count again and looks up that file's buffer; the file must still be open for
        // this.
        if (const size_t at = l.find("Attributes of file "); at != std::string::npos) {
            std::string name = l.substr(at + 19);
            while (!name.empty() && (name.back() == '\n' || name.back() == '\r' || name.back() == ' '))
                name.pop_back();
            base = 0;
            row = 0;
            for (DriverFile* f : g_dump_files)
                if (f && name == reinterpret_cast<const char*>(f->name + 2))
                    base = reinterpret_cast<uint32_t>(f->fcb()->buffer);
        }
        // A buffer row: eight hexadecimal digits from column 14, after "I/O Buffer:  " or blanks.
        if (l.size() > 22 && (l.compare(0, 13, "I/O Buffer:  ") == 0 || l.compare(0, 13, std::string(13, ' ')) == 0) &&
            std::isxdigit(uint8_t(l[13]))) {
            const uint32_t address = uint32_t(std::strtoul(l.substr(13, 8).c_str(), nullptr, 16));
            char offset[9];
            // Row 2 of a buffer at 00401000 should have the address 00401020 and is shown as
            // B+000020. The replacement is eight characters, like the address, so the columns stay
            // in place; any other address becomes BADADDR!.
            std::snprintf(offset, sizeof offset, "B+%06X", address - base);
            l.replace(13, 8, address == base + 16 * row ? std::string(offset) : std::string("BADADDR!"));
            ++row;
        }
        // Carriage returns are dropped and a form feed shown as a line of its own.
        std::string shown;
        // A form feed in the middle of a line ends that line first, so abc, form feed, def comes
        // out as abc, [new page] and def on three lines.
        for (char c : l)
            if (c == '\f')
                shown += (shown.empty() || shown.back() == '\n') ? "[new page]\n" : "\n[new page]\n";
            else if (c != '\r')
                shown += c;
        std::fputs(shown.c_str(), stdout);
        ended = !shown.empty() && shown.back() == '\n';
    }
    if (!ended)
        std::fputs("\n", stdout);
    say("[end of the dump file]");
    std::fclose(in);
    std::remove(g_dump_path.c_str());
    std::fflush(stdout);
}

// A null argument gives a null descriptor, while an empty string gives a descriptor of length 0,
// so a missing argument and '' remain different to the library.
void plidump(const char* options, const char* user) {
    const StringDescriptor od{2, kStrCharacter, 0, 0, options ? uint32_t(std::strlen(options)) : 0};
    const StringDescriptor ud{2, kStrCharacter, 0, 0, user ? uint32_t(std::strlen(user)) : 0};
    _KVAPDUMP(options, options ? &od : nullptr, user, user ? &ud : nullptr);
}

}  // namespace

LOCAL void dump_unit(uint32_t) {
    show_oncode("ZERODIVIDE ON-unit");
    // In variant 0 each dump is shown and removed before the next is made, as they share one path.
    // Variant 2 asks for a dump that ends the run, so nothing is shown after it.
    switch (g_dump_variant) {
    case 0:
        say("PLIDUMP with no arguments");
        plidump(nullptr, nullptr);
        show_dump();
        say("PLIDUMP('tfc', 'OPERATOR 7')");
        plidump("tfc", "OPERATOR 7");
        show_dump();
        say("PLIDUMP('NTNF', '')");
        plidump("NTNF", "");
        show_dump();
        say("PLIDUMP('T*?F%')");
        plidump("T*?F%", nullptr);
        show_dump();
        break;
    case 1:
        say("PLIDUMP('F') with a file of 1000-byte lines");
        plidump("F", nullptr);
        show_dump();
        break;
    default:
        say("PLIDUMP('SNF')");
        plidump("SNF", nullptr);
        say("after PLIDUMP('SNF') (not reached)");
    }
}

LOCAL void dump_body(int variant) {
    static const velmar::DateTime kNow{2026, 3, 9, 14, 5, 7, 25};
    // The library is given the address of the fixed time, so kNow is static and the clock is
    // released again at the end of the scenario.
    fix_clock(&kNow);
    g_dump_variant = variant;
    // The process number in both names keeps runs at the same time apart.
    g_dump_path = "/tmp/pli_dump_" + std::to_string(getpid()) + ".txt";
    std::string report = "/tmp/pli_dump_report_" + std::to_string(getpid()) + ".txt";
    // Variant 2 does not reach show_dump, which would remove the file, so no path is set for its
    // dump.
    if (variant != 2)
        setenv("DD:PLIDUMP", g_dump_path.c_str(), 1);
    setenv("DD:REPORT", report.c_str(), 1);
    // Static, because in variant 2 the run ends while the file is open, and its storage must
    // outlast this function's frame.
    static DriverFile print("REPORT", {0x02, 0x40, 0x44, 0x00});
    if (variant == 1) {
        print.open({0x02, 0x40, 0x44, 0x08}, {0x01, 0xA0, 0, 0}, 1000);
        g_dump_files[0] = &print;
    } else {
        // A line size of 17 holds the 13 characters of the first text; the SKIP then starts the
        // line that is left unfinished when the dump is taken.
        print.open({0x02, 0x40, 0x44, 0x08}, {0x01, 0xA0, 0, 0}, 17);
        print.put("Totals: March");
        print.put("12 items", true);
        g_dump_files[0] = &print;
    }
    // Raises the condition with the token itself, with no division. dump_unit takes the dumps
    // while the file is open, and its normal return leads to the line below.
    ZARSGL(zar_token(3209), nullptr, nullptr);
    say("after the ZERODIVIDE");
    // The file is closed before its path is deleted, and the clock is released last.
    print.close();
    std::remove(report.c_str());
    fix_clock(nullptr);
}

// The open-file list under two threads: a worker opens and closes its files while the program
// dumps them (the file information only) again and again; then the worker opens new files while
// the program closes every file as the end of a run does. Neither may hang or crash.
namespace {

constexpr int kWorkerFiles = 4, kNewFiles = 200;
// Phase 1 keeps the worker opening and closing, 0 stops it, and 2 makes it open the new files. It
// is atomic, like the round count, because both threads use it.
std::atomic<int> g_worker_phase{0};
std::atomic<int> g_worker_rounds{0};
DriverFile* g_worker_files[kWorkerFiles];
DriverFile* g_new_files[kNewFiles];

void* open_close_worker(void*) {
    while (g_worker_phase.load() == 1) {
        for (DriverFile* f : g_worker_files)
            f->open({0x02, 0x40, 0x44, 0x00}, {0x01, 0xA0, 0, 0});
        for (DriverFile* f : g_worker_files)
            f->close();
        g_worker_rounds.fetch_add(1);
    }
    // The worker leaves these files open, since closing them is the other thread's part. In this
    // phase a round is a single file opened, so the count ends at 200.
    for (int i = 0; i < kNewFiles && g_worker_phase.load() == 2; ++i) {
        g_new_files[i]->open({0x02, 0x40, 0x44, 0x00}, {0x01, 0xA0, 0, 0});
        g_worker_rounds.fetch_add(1);
    }
    return nullptr;
}

void dump_threads() {
    setenv("DD:PLIDUMP", "/dev/null", 1);
    for (int i = 0; i < kWorkerFiles; ++i) {
        const std::string name = "W" + std::to_string(i);
        setenv(("DD:" + name).c_str(), "/dev/null", 1);
        // The constructor copies the name, so the local string may go. The files stay on the heap
        // for the rest of the run and are not deleted.
        g_worker_files[i] = new DriverFile(name.c_str(), {0x02, 0x40, 0x44, 0x00});
    }
    for (int i = 0; i < kNewFiles; ++i) {
        const std::string name = "N" + std::to_string(i);
        setenv(("DD:" + name).c_str(), "/dev/null", 1);
        g_new_files[i] = new DriverFile(name.c_str(), {0x02, 0x40, 0x44, 0x00});
    }
    auto start_worker = [](int phase) {
        // The phase is set before the thread is created: a worker that found 0 would end at once
        // without opening anything.
        g_worker_phase.store(phase);
        g_worker_rounds.store(0);
        uint32_t id = 0, stack = 256 * 1024;
        ConditionToken fc{};
        _ZAR2CRTH(open_close_worker, &id, &stack, nullptr, 0, &fc);
        return id;
    };
    uint32_t id = start_worker(1);
    int dumps = 0;
    // Goes on until there are both 300 dumps and 50 rounds of the worker, so that a slow start of
    // either side cannot leave the two without overlap.
    while (dumps < 300 || g_worker_rounds.load() < 50) {
        plidump("NT", nullptr);
        ++dumps;
    }
    g_worker_phase.store(0);
    // The first worker must be gone before phase 2 is set; if it were still running, it would go
    // on into the opening of the new files beside the second one.
    velmar::wait_thread(&id, true);
    say("dumps while another thread opened and closed files: done");
    id = start_worker(2);
    int closes = 0;
    // At least 20 closes, then more until the worker has opened all 200 files; the bound of 100000
    // ends the loop if the worker stops making progress.
    while (closes < 20 || (g_worker_rounds.load() < kNewFiles && closes < 100000)) {
        KVABPITA(-2);
        ++closes;
    }
    velmar::wait_thread(&id, true);
    // Catches files that were opened after the last close in the loop, now that the worker has
    // ended.
    KVABPITA(-2);
    say("closes of every file while another thread opened files: done");
}

}  // namespace

// The argument is a 2-byte length in the machine's byte order and then the text, without a
// terminator. The length is copied out, so the address need not be even. A name that matches no
// scenario prints nothing.
LOCAL void pli_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    std::string_view what(reinterpret_cast<const char*>(argument + 2), n);
    if (what == "zdiv") {
        ZDPROC(zar_token(3209));
    } else if (what == "disabled") {
        MASKPROC(zar_token(3209));
    } else if (what == "subscript") {
        set_pliretv(5);
        SUBPROC();
    } else if (what == "stop") {
        set_pliretv(7);
        STOPPROC();
    } else if (what == "condition") {
        CONDPROC();
    } else if (what == "conversion") {
        std::strcpy(g_source, "X2");
        CONVPROC(g_source);
    } else if (what == "conversion-unassigned") {
        g_assign = false;
        std::strcpy(g_source, "X2");
        CONVPROC(g_source);
    } else if (what == "nested") {
        NESTPROC(zar_token(3209));
    } else if (what == "resignal") {
        RS1(zar_token(3209));
    } else if (what == "realzdiv") {
        RTZDPROC();
    } else if (what == "decimalzdiv") {
        DECZDPROC();
    } else if (what == "overflow") {
        OFLPROC();
    } else if (what == "overflowstore") {
        OFLSTPROC();
    } else if (what == "nullload") {
        set_pliretv(3);
        NULLPROC();
    } else if (what == "display") {
        DISPPROC(0);
    } else if (what == "display-empty") {
        DISPPROC(1);
    } else if (what == "attention") {
        ATTNPROC();
    } else if (what == "area") {
        AREAPROC(0);
    } else if (what == "area-null") {
        AREANULLPROC(1);
    } else if (what == "gotoend") {
        ERFBOUTER();
        // Shows that the GOTO out of the program ended ERFBOUTER alone and that its caller
        // continues.
        say("the driver goes on");
    } else if (what == "fetch") {
        FETCHPROC();
    } else if (what == "storage") {
        STORPROC();
    } else if (what == "sqrt") {
        set_pliretv(4);
        SQRTPROC();
    } else if (what == "sqrt-onerror") {
        set_pliretv(6);
        SQRTERRPROC();
    } else if (what == "sin-onerror") {
        // The x87 sine takes arguments below 2 ** 63 in size, so this value is the first one
        // outside its range; the tangent scenario uses the negative limit.
        static const double big = 0x1p63;
        set_pliretv(8);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDSIN), &big);
    } else if (what == "cos-onerror") {
        static const double inf = __builtin_inf();
        set_pliretv(9);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDCOS), &inf);
    } else if (what == "atan2-onerror") {
        static const double zero = 0;
        set_pliretv(10);
        TRIG2ERRPROC(reinterpret_cast<const void*>(&_ZARTDAT2), &zero, &zero);
    } else if (what == "asin-onerror") {
        static const double two = 2;
        set_pliretv(11);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDASN), &two);
    } else if (what == "tnd-onerror") {
        // The argument is in degrees, and the tangent has no value at 90.
        static const double ninety = 90;
        set_pliretv(14);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDTND), &ninety);
    } else if (what == "tan-onerror") {
        static const double big = -0x1p63;
        set_pliretv(15);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDTAN), &big);
    } else if (what == "sinh-onerror") {
        // The result would be near 1e434, while a double ends near 1.8e308.
        static const double big = 1000;
        set_pliretv(16);
        TRIGERRPROC(reinterpret_cast<const void*>(&_ZARTDSNH), &big);
    } else if (what == "math") {
        MATHPROC();
        MATHOFLPROC();
    } else if (what == "cprod") {
        set_pliretv(12);
        CPRODPROC();
    } else if (what == "dump") {
        DUMPPROC(0);
    } else if (what == "dump-page") {
        DUMPPROC(1);
    } else if (what == "dump-stop") {
        DUMPPROC(2);
    } else if (what == "dump-threads") {
        dump_threads();
    } else if (what == "defaults") {
        std::string_view ch = on_string(2), src = on_string(3);
        // Address and length start at 1, so that values the call leaves alone can be told from the
        // null and zero of a real default.
        const void* a = reinterpret_cast<const void*>(1);
        uint32_t len = 1;
        _KVAPERNC(&a, &len);
        std::printf("ONCODE=%u ONCHAR='%.*s' ONSOURCE length=%u ONCONDCOND=(%p,%u) ONCONDID=%u\n",
                    unsigned(_KVAPEOCD()), int(ch.size()), ch.data(), unsigned(src.size()), a, len,
                    unsigned(_KVAPERNI()));
        _KVAPERSL();
        say("RESIGNAL outside an ON-unit returns");
    }
}
