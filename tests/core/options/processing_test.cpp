// Run-time options: the block's defaults and layout, the option handlers, the warnings with
// their inserts, the sources and their order, and the RPTOPTS report lines.
#include <cstring>
#include <functional>

#include "options_fixture.h"
#include "velmar/environment.h"

namespace {

// Gives two upper-case digits per byte in memory order, so the little-endian word 0x00010200 reads
// 00020100. The option block can then be compared with the image as plain text, padding and
// unnamed bytes included.
std::string hex(const void* p, size_t n) {
    std::string s;
    char buf[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02X", static_cast<const uint8_t*>(p)[i]);
        s += buf;
    }
    return s;
}

// These three texts are the last insert of a warning and name the source the option came from.
// They are compared exactly, so the trailing blanks that pad them to one width are part of the
// expected value.
const std::string kProgram = "Application Source Code           ";
const std::string kEnvironment = "Environment Variable              ";
const std::string kExit = "Pre-Initialization User Exit      ";

// Image computed outside the run time with Python:
//   struct.pack('<I4I5I12s4s10B6s3I', 0x00010200, 0,0,0,0, 524288, 2097152, 5, 1048576, 1000,
//               b'', b'ENU\0', 0,0,2,0,0,0,0,1,1,0, b'', 0,0,0).hex()
const char* const kDefaultsImage =
    "000201000000000000000000000000000000000000000800000020000500000000001000E803000000000000"
    "0000000000000000454E550000000200000000010100000000000000000000000000000000000000";

TEST_F(OptionsTest, DefaultsAreTheDocumentedImage) {
    // The 84 bytes are the whole packed image: 20 for the first five words, 20 for the next five,
    // 12 + 4 + 10 + 6 for the byte fields and 12 for the last three words. A field added or moved
    // in the block needs a new image and a new length here.
    EXPECT_EQ(hex(&zar2_options_defaults, 84), kDefaultsImage);
    EXPECT_EQ(hex(&_ZAROPTCB, 84), kDefaultsImage);
    uint32_t initial = 0, increment = 0;
    // The image holds 524288 before 2097152, the increment ahead of the initial size, while this
    // call returns the initial size first. Distinct expected values would show the two being
    // swapped.
    zar2_option_heap(&initial, &increment);
    EXPECT_EQ(initial, 2097152u);
    EXPECT_EQ(increment, 524288u);
}

TEST_F(OptionsTest, AcceptedValuesAreStored) {
    struct Case {
        const char* text;
        // Runs after the text has been processed and reads the global block, so it must be called
        // before the next case resets it.
        std::function<bool()> check;
    } cases[] = {
        {"HEAP(4M,64K)", [] { return _ZAROPTCB.heap_initial == 4194304 && _ZAROPTCB.heap_increment == 65536; }},
        {"HEAP(,64K)", [] { return _ZAROPTCB.heap_initial == 2097152 && _ZAROPTCB.heap_increment == 65536; }},
        {"HEAP(1k,,A,B,C,D)", [] { return _ZAROPTCB.heap_initial == 1024 && _ZAROPTCB.heap_increment == 524288; }},
        {"THREADSTACK(4095M)", [] { return _ZAROPTCB.threadstack == 4293918720u; }},
        {"THREADSTACK(64K,X,Y,Z)", [] { return _ZAROPTCB.threadstack == 65536; }},
        {"MSGQ(12)", [] { return _ZAROPTCB.msgq == 12; }},
        {"maxiothd(4294967295)", [] { return _ZAROPTCB.maxiothd == 4294967295u; }},
        {"RPTOPTS(ON),RPTSTG(on),CHECK(ON),TEMPMEM(ON),INTERRUPT(ON),TRAP(OFF)",
         [] { return _ZAROPTCB.rptopts == 1 && _ZAROPTCB.rptstg == 1 && _ZAROPTCB.check == 1 &&
                     _ZAROPTCB.tempmem == 1 && _ZAROPTCB.interrupt == 1 && _ZAROPTCB.trap == 0; }},
        {"TERMTHDACT(QUIET)", [] { return _ZAROPTCB.termthdact == kTermthdactQuiet; }},
        {"TERMTHDACT(DUMP)", [] { return _ZAROPTCB.termthdact == kTermthdactDump; }},
        {"NATLANG(jpn)", [] { return std::strcmp(_ZAROPTCB.natlang, "JPN") == 0; }},
        {"MSGFILE(run.log)", [] { return _ZAROPTCB.msgfile && std::strcmp(_ZAROPTCB.msgfile, "RUN.LOG") == 0; }},
        {"MSGFILE('run.log')", [] { return _ZAROPTCB.msgfile && std::strcmp(_ZAROPTCB.msgfile, "'run.log'") == 0; }},
        {"MSGFILE(a),MSGFILE(*)", [] { return _ZAROPTCB.msgfile == nullptr; }},
        {"TRTAB(cp037)", [] { return _ZAROPTCB.trtab && std::strcmp(_ZAROPTCB.trtab, "CP037") == 0; }},
        {"TEST(ALL,*,';',*)",
         [] { return _ZAROPTCB.test == 1 && _ZAROPTCB.test_level == kTestAll && _ZAROPTCB.test_prompt_string &&
                     std::strcmp(_ZAROPTCB.test_prompt_string, "';'") == 0 && !_ZAROPTCB.test_commands_file &&
                     !_ZAROPTCB.test_preference_file && zar2_test_prompt_by_string; }},
        {"TEST(ERROR,cmds,NOPROMPT,pref)",
         [] { return _ZAROPTCB.test == 1 && _ZAROPTCB.test_level == kTestError && _ZAROPTCB.test_prompt == 0 &&
                     std::strcmp(_ZAROPTCB.test_commands_file, "CMDS") == 0 &&
                     std::strcmp(_ZAROPTCB.test_preference_file, "PREF") == 0; }},
        {"TEST(ALL,c,;),NOTEST(,,,)",   // NOTEST with empty sub-options keeps them, clears the TEST byte
         [] { return _ZAROPTCB.test == 0 && _ZAROPTCB.test_level == kTestAll && _ZAROPTCB.test_prompt == 1 &&
                     std::strcmp(_ZAROPTCB.test_commands_file, "C") == 0; }},
        {"TEST", [] { return _ZAROPTCB.test == 1 && _ZAROPTCB.test_level == 0 && _ZAROPTCB.test_prompt == 1; }},
        {"RPTOPTS(ON),RPTOPTS(OFF)", [] { return _ZAROPTCB.rptopts == 0; }},   // later wins in one string
        {" rpt opts ( o n ) ", [] { return _ZAROPTCB.rptopts == 1; }},          // white space separates nothing
        {",,RPTSTG(ON),,", [] { return _ZAROPTCB.rptstg == 1; }},
    };
    for (const Case& c : cases) {
        // Fields that a case leaves out must hold their defaults: HEAP(,64K) expects the initial
        // size 2097152, which would be 4194304 if HEAP(4M,64K) from the case before were still in
        // place.
        zar2_options_reset();
        g_option_messages.clear();
        program(c.text);
        EXPECT_TRUE(c.check()) << c.text;
        // The streamed text is evaluated only when the check fails, that is when the list has at
        // least one entry, so index 0 is valid there.
        EXPECT_TRUE(g_option_messages.empty()) << c.text << ": " << g_option_messages[0].ctval;
    }
}

// Each rejected option: its warning, the name insert, and the block left as it was.
TEST_F(OptionsTest, RejectedOptionsWarnAndKeepTheOldValue) {
    // Numeric limits are probed with the first value beyond them: 4096M is 4294967296, one more
    // than 32 bits can hold, whereas 4095M is accepted in the test above. MSGQ takes no size
    // suffix, so 10K is refused there although HEAP accepts 64K.
    struct Case { const char* text; int ctval; const char* name; } cases[] = {
        {"THREADSTACK(4096M)", ctv::ZAR3554, "THREADSTACK"},
        {"MSGQ(10K)", ctv::ZAR3554, "MSGQ"},
        {"MSGQ()", ctv::ZAR3554, "MSGQ"},
        {"MSGQ(1,2)", ctv::ZAR3554, "MSGQ"},
        {"MSGQ(4294967296)", ctv::ZAR3554, "MSGQ"},
        {"HEAP()", ctv::ZAR3554, "HEAP"},
        {"HEAP(1,2,3,4,5,6,7)", ctv::ZAR3554, "HEAP"},
        {"HEAP(4M,4096M)", ctv::ZAR3554, "HEAP"},     // the valid first value is not stored either
        {"RPTOPTS(ON) RPTSTG(ON)", ctv::ZAR3554, "RPTOPTS"},   // one option, three sub-options
        {"RPTOPTS", ctv::ZAR3554, "RPTOPTS"},
        {"RPTOPTS(YES)", ctv::ZAR3554, "RPTOPTS"},
        {"NATLANG(EN)", ctv::ZAR3554, "NATLANG"},
        {"NATLANG(ENGL)", ctv::ZAR3554, "NATLANG"},
        {"TERMTHDACT(ABEND)", ctv::ZAR3554, "TERMTHDACT"},
        {"MSGFILE()", ctv::ZAR3554, "MSGFILE"},
        {"MSGFILE(A,B)", ctv::ZAR3554, "MSGFILE"},
        {"TEST(SOME)", ctv::ZAR3554, "TEST"},
        {"TEST(ALL,*,MAYBE,*)", ctv::ZAR3554, "TEST"},
        {"TEST(ALL,*,*,*,*)", ctv::ZAR3554, "TEST"},
        {"STACK(64K)", ctv::ZAR3555, "STACK"},         // recognised, never accepted
        {"UEXIT(X)", ctv::ZAR3555, "UEXIT"},           // not recognised at all
        {"VEXIT(X)", ctv::ZAR3555, "VEXIT"},           // only from ZAR.VOPTIONS
        {"NOSUCH(1)", ctv::ZAR3555, "NOSUCH"},
        {"RPTO(ON)", ctv::ZAR3555, "RPTO"},            // names are not abbreviated
        {"RPTOPTSX(ON)", ctv::ZAR3555, "RPTOPTSX"},
        {"(ON)", ctv::ZAR3555, ""},
    };
    for (const Case& c : cases) {
        zar2_options_reset();
        g_option_messages.clear();
        program(c.text);
        // One rejected option gives one warning, even where several of its sub-options are wrong.
        // ASSERT stops the test here because the next lines index entry 0.
        ASSERT_EQ(g_option_messages.size(), 1u) << c.text;
        EXPECT_EQ(g_option_messages[0].ctval, c.ctval) << c.text;
        // The name is the option as parsed, without its sub-options; for "(ON)" there is none, so
        // the first insert is empty.
        EXPECT_EQ(g_option_messages[0].inserts, (std::vector<std::string>{c.name, kProgram})) << c.text;
        // Comparing all 84 bytes also catches a value stored before the fault was found, such as
        // the 4M of HEAP(4M,4096M).
        EXPECT_EQ(hex(&_ZAROPTCB, 84), kDefaultsImage) << c.text;
        // A refused RPTOPTS must not be recorded as set by the program either, or the report would
        // name the wrong source for the value in force.
        EXPECT_EQ(zar2_option_sources[kOptRptopts], 0) << c.text;
    }
}

// Problems of the string itself drop the whole string, options before the fault included.
TEST_F(OptionsTest, StringFaultsDropTheWholeString) {
    // Nearly every text starts with a valid RPTSTG(ON). Since rptstg must still be 0 afterwards,
    // the string has to be checked as a whole before its first option is stored.
    struct Case { const char* text; int ctval; } cases[] = {
        {"RPTSTG(ON),RPTOPTS(ON", ctv::ZAR3553},
        {"RPTSTG(ON),RPTOPTS((ON))", ctv::ZAR3553},
        {"RPTSTG(ON),RPTOPTS)", ctv::ZAR3553},
        {"RPTSTG(ON),MSGFILE('a)", ctv::ZAR3552},
        {"RPTSTG(ON),MSGFILE(\"a')", ctv::ZAR3552},
        {"RPTSTG(ON),\x01", ctv::ZAR3551},
        {"RPTSTG(ON),MSGFILE('a\x02')", ctv::ZAR3551},   // separators of the token string, even quoted
        {"RPTSTG(ON)\x7F", ctv::ZAR3551},
    };
    for (const Case& c : cases) {
        zar2_options_reset();
        g_option_messages.clear();
        program(c.text);
        ASSERT_EQ(g_option_messages.size(), 1u) << c.text;
        EXPECT_EQ(g_option_messages[0].ctval, c.ctval) << c.text;
        // Here the first insert is the complete option string, not an option name as in the
        // warnings for a single rejected option.
        EXPECT_EQ(g_option_messages[0].inserts, (std::vector<std::string>{c.text, kProgram})) << c.text;
        EXPECT_EQ(_ZAROPTCB.rptstg, 0) << c.text;
    }
    // A string longer than an insert may be is cut to 254 characters in the warning.
    std::string long_text(1000, 'A');
    // The unmatched parenthesis makes the string faulty, so its text becomes an insert. It is
    // character 1001, far behind the cut, and the expected insert is therefore 254 times A and
    // nothing else.
    long_text += "(";
    g_option_messages.clear();
    program(long_text.c_str());
    ASSERT_EQ(g_option_messages.size(), 1u);
    EXPECT_EQ(g_option_messages[0].inserts[0], std::string(254, 'A'));
}

TEST_F(OptionsTest, SourcesInTheirOrder) {
    // Program, ZAR.OPTIONS, exit, ZAR.VOPTIONS: each later one overrides the earlier ones.
    char program_text[] = "MSGQ(1),HEAP(1K),THREADSTACK(1K),NATLANG(AAA)";
    // Each option is given by a different number of sources, which shows where overriding stops.
    // MSGQ and THREADSTACK appear in all three strings and end as the exit's 3 and 3K = 3072; HEAP
    // is last set by ZAR.OPTIONS to 2K = 2048; NATLANG appears in the program string alone and
    // stays AAA.
    char exit_text[] = "MSGQ(3),THREADSTACK(3K)";
    VOKDATA.options_text = program_text;
    setenv("ZAR.OPTIONS", "MSGQ(2),HEAP(2K),THREADSTACK(2K)", 1);
    ZARCXIT.preinit_options = exit_text;
    setenv("ZAR.VOPTIONS", "VEXIT(myexit)", 1);
    // All sources must be in place before this call, which reads them in one pass and records for
    // each option the source that set it last.
    zar2_options_init();

    EXPECT_TRUE(g_option_messages.empty());
    EXPECT_EQ(_ZAROPTCB.msgq, 3u);
    EXPECT_EQ(_ZAROPTCB.threadstack, 3072u);
    EXPECT_EQ(_ZAROPTCB.heap_initial, 2048u);
    EXPECT_EQ(std::strcmp(_ZAROPTCB.natlang, "AAA"), 0);
    ASSERT_NE(_ZAROPTCB.vexit, nullptr);
    // A value without quotes is stored in upper case, as with MSGFILE(run.log).
    EXPECT_STREQ(_ZAROPTCB.vexit, "MYEXIT");
    // SetUp left the length at 0 and the test sets only the pointer, so the 23 characters counted
    // here were measured by zar2_options_init.
    EXPECT_EQ(ZARCXIT.preinit_options_length, std::strlen(exit_text));
    EXPECT_EQ(zar2_option_sources[kOptMsgq], kSourcePreinit);
    EXPECT_EQ(zar2_option_sources[kOptHeap], kSourceEnvironment);
    EXPECT_EQ(zar2_option_sources[kOptNatlang], kSourceProgram);
    // ZAR.VOPTIONS is recorded under the same source as ZAR.OPTIONS; the table does not tell the
    // two variables apart.
    EXPECT_EQ(zar2_option_sources[kOptVexit], kSourceEnvironment);
    EXPECT_EQ(zar2_option_sources[kOptRptopts], kSourceDefault);
}

TEST_F(OptionsTest, VoptionsTakesOnlyVexit) {
    setenv("ZAR.OPTIONS", "VEXIT(A)", 1);
    setenv("ZAR.VOPTIONS", "RPTOPTS(ON),VEXIT(B)", 1);
    zar2_options_init();
    // The warnings come in the order the sources are read: VEXIT refused in ZAR.OPTIONS, then
    // RPTOPTS refused in ZAR.VOPTIONS. Both carry the same source text, so only the option name
    // shows which string was at fault.
    ASSERT_EQ(g_option_messages.size(), 2u);
    EXPECT_EQ(g_option_messages[0].ctval, ctv::ZAR3555);
    EXPECT_EQ(g_option_messages[0].inserts, (std::vector<std::string>{"VEXIT", kEnvironment}));
    EXPECT_EQ(g_option_messages[1].ctval, ctv::ZAR3555);
    EXPECT_EQ(g_option_messages[1].inserts, (std::vector<std::string>{"RPTOPTS", kEnvironment}));
    EXPECT_EQ(_ZAROPTCB.rptopts, 0);
    // A refused option does not stop its string: VEXIT(B) behind the rejected RPTOPTS(ON) is still
    // stored, unlike after a fault of the string itself.
    EXPECT_STREQ(_ZAROPTCB.vexit, "B");

    g_option_messages.clear();
    // The second half needs the exit string as its single source, so the stored options and both
    // variables are cleared before zar2_options_init runs again.
    zar2_options_reset();
    unsetenv("ZAR.OPTIONS");
    unsetenv("ZAR.VOPTIONS");
    char exit_text[] = "STACK(1)";
    ZARCXIT.preinit_options = exit_text;
    zar2_options_init();
    ASSERT_EQ(g_option_messages.size(), 1u);
    EXPECT_EQ(g_option_messages[0].inserts, (std::vector<std::string>{"STACK", kExit}));
}

TEST_F(OptionsTest, ParseSize) {
    // The suffix column says whether K or M, in either case, may follow the digits. The bounds are
    // exact: 4194303K is 4294966272 and fits, while 4194304K is 4294967296 and does not. More than
    // ten digits are refused whatever their value, so 00000000001 fails and 0000000001 gives 1.
    struct Case { const char* text; int suffix; int ok; uint32_t value; } cases[] = {
        {"0", 0, 1, 0}, {"123", 0, 1, 123}, {"4294967295", 0, 1, 4294967295u},
        {"4294967296", 0, 0, 0}, {"9999999999", 0, 0, 0}, {"00000000001", 0, 0, 0},   // 11 digits
        {"0000000001", 0, 1, 1}, {"", 0, 0, 0}, {"K", 1, 0, 0}, {"12K", 0, 0, 0},
        {"12k", 1, 1, 12288}, {"4194303K", 1, 1, 4294966272u}, {"4194304K", 1, 0, 0},
        {"4095m", 1, 1, 4293918720u}, {"4096M", 1, 0, 0}, {"1G", 1, 0, 0}, {"1KK", 1, 0, 0},
        {"-1", 0, 0, 0}, {"1 ", 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The marker value shows that a refused text leaves the caller's variable untouched; a
        // result of 0 could not be told from a parsed "0".
        uint32_t v = 0xDEADBEEF;
        EXPECT_EQ(zar2_parse_size(c.text, &v, c.suffix), c.ok) << c.text;
        EXPECT_EQ(v, c.ok ? c.value : 0xDEADBEEF) << c.text;
    }
}

// Turns each line into its message number, a blank and the inserts joined by "|", for example
// "ZAR3569 HEAP|2097152,524288". The bar marks the borders between inserts, so the comma there is
// seen to lie inside the second one.
std::vector<std::string> report_strings(const OptionReportLine* lines, int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i) {
        const ConditionToken& t = zar2_ctval(lines[i].ctval);
        std::string s = "ZAR" + std::to_string(t.value2);
        for (int k = 0; k < lines[i].insert_count; ++k)
            s += std::string(k ? "|" : " ") + lines[i].inserts[k];
        out.push_back(s);
    }
    return out;
}

TEST_F(OptionsTest, ReportOfTheDefaults) {
    // The fixture does not restore this global, so the test empties it again at its end; a failed
    // EXPECT does not skip that line.
    std::strcpy(VOKDATA.program_name, "PAYROLL");
    // The time is passed in, which keeps the heading predictable. Its parts are printed with
    // leading zeros, 3 as 03, and the last field, 42, does not appear in the report.
    velmar::DateTime now{2026, 3, 7, 9, 5, 0, 42};
    static OptionReportLine lines[kReportMaxLines];
    int n = zar2_options_report_lines(lines, kReportMaxLines, now);
    // Three heading lines come first, then one line for each of eleven options. Sizes are written
    // out in bytes, an unset file or table as *, and TEST as NOTEST while it is off.
    EXPECT_EQ(report_strings(lines, n), (std::vector<std::string>{
        "ZAR3566 PAYROLL|2026|03|07|09|05|00", "ZAR3567", "ZAR3568",
        "ZAR3569 HEAP|2097152,524288", "ZAR3569 INTERRUPT|OFF", "ZAR3569 MSGFILE|*", "ZAR3569 MSGQ|1000",
        "ZAR3569 NATLANG|ENU", "ZAR3569 NOTEST|NONE,*,PROMPT,*", "ZAR3569 RPTOPTS|OFF", "ZAR3569 RPTSTG|OFF",
        "ZAR3569 THREADSTACK|1048576", "ZAR3569 TERMTHDACT|MSG", "ZAR3569 TRTAB|*"}));
    VOKDATA.program_name[0] = '\0';
}

TEST_F(OptionsTest, ReportNamesEachSource) {
    // Each source sets different options, so the message number of a line can be traced to one
    // source: ZAR3570 for the program, ZAR3571 for the environment, ZAR3572 for the exit and
    // ZAR3569 for a default.
    char program_text[] = "RPTOPTS(ON),TEST(ERROR,cmd,'go;',*)";
    char exit_text[] = "MSGFILE(x.log)";
    VOKDATA.options_text = program_text;
    setenv("ZAR.OPTIONS", "HEAP(4M,64K),TRTAB(T1)", 1);
    ZARCXIT.preinit_options = exit_text;
    zar2_options_init();
    ASSERT_TRUE(g_option_messages.empty());
    velmar::DateTime now{1999, 12, 31, 23, 59, 59, 99};
    static OptionReportLine lines[kReportMaxLines];
    int n = zar2_options_report_lines(lines, kReportMaxLines, now);
    std::vector<std::string> s = report_strings(lines, n);
    ASSERT_EQ(s.size(), 14u);
    EXPECT_EQ(s[3], "ZAR3571 HEAP|4194304,65536");
    EXPECT_EQ(s[5], "ZAR3572 MSGFILE|X.LOG");
    // With TEST on, the NOTEST line ahead of RPTOPTS is gone, so RPTOPTS moves up from index 9 to
    // 8. The total stays 14 because the TEST line appears behind TERMTHDACT instead.
    EXPECT_EQ(s[8], "ZAR3570 RPTOPTS|ON");
    EXPECT_EQ(s[12], "ZAR3570 TEST|ERROR,CMD,'go;',*");   // TEST replaces the NOTEST line, in table order
    EXPECT_EQ(s[13], "ZAR3571 TRTAB|T1");

    // zar2_options_report hands the same lines to the message path.
    g_option_messages.clear();
    // This call takes no time argument, so the heading's date cannot be foretold; the test only
    // counts its seven inserts, the program name and six parts of the date and time. The recorder
    // installed by SetUp receives the lines.
    zar2_options_report();
    ASSERT_EQ(g_option_messages.size(), 14u);
    EXPECT_EQ(g_option_messages[0].ctval, ctv::ZAR3566);
    EXPECT_EQ(g_option_messages[0].inserts.size(), 7u);
    EXPECT_EQ(g_option_messages[12].inserts, (std::vector<std::string>{"TEST", "ERROR,CMD,'go;',*"}));
}

}  // namespace
