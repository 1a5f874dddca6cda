// The RPTOPTS report: written at termination by the main thread when RPTOPTS(ON) is in force.
// It is a list of messages of severity 0: the heading ZAR3566 with the program name and the
// time, the column headings ZAR3567 and ZAR3568, then one line per reported option whose
// message number is 3569 plus the source of its value (default, program, environment, exit).
#include <cstring>

#include "internal.h"
#include "options/options.h"
#include "rbcore/services.h"
#include "velmar/environment.h"

namespace {

// Text of a line's insert, cut to what an insert may hold.
class InsertText {
public:
    // The buffer must hold kReportInsertBytes. The NUL written here makes an insert with nothing
    // added a valid empty string.
    explicit InsertText(char* buffer) : b_(buffer) { b_[0] = '\0'; }
    // Stops silently at 254 characters and ends the text again after each call, so calls can be
    // chained and later ones on a full insert change nothing.
    InsertText& add(const char* s) {
        while (*s && n_ < kReportInsertBytes - 1)
            b_[n_++] = *s++;
        b_[n_] = '\0';
        return *this;
    }
    // Digits come out lowest first, are padded with zeros up to width, then reversed: number(7, 2)
    // gives "07". The do loop makes 0 print as "0". A 32-bit value has at most ten digits, and
    // width must not exceed 11, the size of the digit array.
    InsertText& number(uint32_t v, int width = 1) {
        char digits[11];
        int k = 0;
        do {
            digits[k++] = static_cast<char>('0' + v % 10);
            v /= 10;
        } while (v);
        while (k < width)
            digits[k++] = '0';
        char text[12];
        for (int i = 0; i < k; ++i)
            text[i] = digits[k - 1 - i];
        text[k] = '\0';
        return add(text);
    }

private:
    char* b_;
    int n_ = 0;
};

const char* off_on(uint8_t v) { return v ? "ON" : "OFF"; }
const char* name_or_star(const char* name) { return name ? name : "*"; }

// Four parts joined by commas: level, commands file, prompt, preference file. Level 0 without file
// names and with the prompt flag set gives "NONE,*,PROMPT,*"; a prompt last set by a quoted string
// shows that string in place of the word.
void test_value(InsertText& t) {
    static const char* const levels[] = {"NONE", "ERROR", "ALL"};
    const ZarOptionsBlock& b = _ZAROPTCB;
    t.add(b.test_level <= kTestAll ? levels[b.test_level] : "NONE").add(",");
    t.add(name_or_star(b.test_commands_file)).add(",");
    if (zar2_test_prompt_by_string && b.test_prompt_string)
        t.add(b.test_prompt_string);
    else
        t.add(b.test_prompt ? "PROMPT" : "NOPROMPT");
    t.add(",").add(name_or_star(b.test_preference_file));
}

}  // namespace

// Reads the live options block and source record, so it must run before zar2_options_reset puts
// both back to the defaults.
int zar2_options_report_lines(OptionReportLine* lines, int capacity, const velmar::DateTime& now) {
    static const char* const termthdact[] = {"DUMP", "TRACE", "MSG", "QUIET"};
    const ZarOptionsBlock& b = _ZAROPTCB;
    int n = 0;
    // Hands out the next line with no inserts yet, or null without counting once capacity is
    // reached, so n stays within the array.
    auto line = [&](int ctval) -> OptionReportLine* {
        if (n >= capacity)
            return nullptr;
        OptionReportLine* l = &lines[n++];
        l->ctval = ctval;
        l->insert_count = 0;
        return l;
    };
    // The order of the calls fixes the insert positions. There is room for seven, which the
    // heading uses up: the name and six parts of the time.
    auto insert = [](OptionReportLine* l) { return InsertText(l->inserts[l->insert_count++]); };

    if (OptionReportLine* l = line(ctv::ZAR3566)) {
        // One byte more than the field, so that a name filling it completely still ends in a NUL.
        char name[sizeof VOKDATA.program_name + 1];
        std::memcpy(name, VOKDATA.program_name, sizeof VOKDATA.program_name);
        name[sizeof VOKDATA.program_name] = '\0';
        insert(l).add(name);
        insert(l).number(now.year, 4);
        insert(l).number(now.month, 2);
        insert(l).number(now.day, 2);
        insert(l).number(now.hours, 2);
        insert(l).number(now.minutes, 2);
        insert(l).number(now.seconds, 2);
    }
    line(ctv::ZAR3567);
    line(ctv::ZAR3568);

    for (int opt = 0; opt < kOptionCount; ++opt) {
        // TEST and NOTEST exclude each other through b.test, so eleven options are reported: 14
        // lines with the headings, within kReportMaxLines.
        bool reported = opt == kOptHeap || opt == kOptInterrupt || opt == kOptMsgfile || opt == kOptMsgq ||
                        opt == kOptNatlang || opt == kOptRptopts || opt == kOptRptstg ||
                        opt == kOptThreadstack || opt == kOptTermthdact || opt == kOptTrtab ||
                        (opt == kOptNotest && !b.test) || (opt == kOptTest && b.test);
        if (!reported)
            continue;
        // A source value out of range counts as the default. The sum needs the four source
        // messages to have consecutive _ZARCTVAL indexes.
        uint8_t source = zar2_option_sources[opt] <= kSourcePreinit ? zar2_option_sources[opt] : 0;
        OptionReportLine* l = line(ctv::ZAR3569 + source);
        if (!l)
            break;
        insert(l).add(zar2_option_table[opt].name);
        InsertText value = insert(l);
        switch (opt) {
        case kOptHeap: value.number(b.heap_initial).add(",").number(b.heap_increment); break;
        case kOptInterrupt: value.add(off_on(b.interrupt)); break;
        case kOptMsgfile: value.add(name_or_star(b.msgfile)); break;
        case kOptMsgq: value.number(b.msgq); break;
        // The language code is three characters without a NUL, so it is copied and ended before
        // use.
        case kOptNatlang: {
            char code[4];
            std::memcpy(code, b.natlang, 3);
            code[3] = '\0';
            value.add(code);
            break;
        }
        case kOptRptopts: value.add(off_on(b.rptopts)); break;
        case kOptRptstg: value.add(off_on(b.rptstg)); break;
        case kOptThreadstack: value.number(b.threadstack); break;
        case kOptTermthdact: value.add(b.termthdact <= kTermthdactQuiet ? termthdact[b.termthdact] : "MSG"); break;
        case kOptTrtab: value.add(name_or_star(b.trtab)); break;
        case kOptTest:
        case kOptNotest: test_value(value); break;
        }
    }
    return n;
}

// The lines take about 27 KB, obtained from the user heap; if that fails, no report is written and
// no message is given.
void zar2_options_report() {
    velmar::DateTime now{};
    velmar::query_date_time(&now);
    void* p = nullptr;
    ConditionToken fc;
    _ZAR2GTST(0, static_cast<int32_t>(kReportMaxLines * sizeof(OptionReportLine)), &p, 0, &fc);
    if (!fc.is_success() || !p)
        return;
    OptionReportLine* lines = static_cast<OptionReportLine*>(p);
    int n = zar2_options_report_lines(lines, kReportMaxLines, now);
    // Must come before the loop: zar2_options_message sends a line to the report log only while it
    // is open, otherwise to the message output.
    zar2_report_log_open();
    for (int i = 0; i < n; ++i) {
        // These pointers lead into the lines block, which is therefore freed only after the last
        // message.
        const char* inserts[7];
        for (int k = 0; k < lines[i].insert_count; ++k)
            inserts[k] = lines[i].inserts[k];
        zar2_options_message(lines[i].ctval, lines[i].insert_count, inserts);
    }
    zar2_report_log_close();
    ZARFRST(&p, &fc);
}
