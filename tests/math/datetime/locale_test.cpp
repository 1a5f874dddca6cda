// The national-language data: name derivation, era texts across messages, malformed and
// over-long texts, missing message files.
#include <atomic>
#include <fstream>
#include <map>
#include <thread>

#include "datetime_support.h"

namespace {

using namespace dttest;

// An ENU message file made of the fixture with some messages replaced (an empty text removes
// the message), in a folder of its own that the loader then reads.
std::string variant(const std::string& name, const std::map<int, std::string>& changes) {
    std::ifstream in(source_dir() + "/tests/math/datetime/messages/ZARRTENU.txt");
    std::string folder = std::string(RT_BINARY_DIR) + "/tests/datetime_" + name + "_" + std::to_string(getpid());
    // Removed at the end of the test process (one test per process under ctest).
    static char cleanup[4096] = "rm -rf";
    if (std::strlen(cleanup) == 6)
        std::atexit([] { std::system(cleanup); });
    std::strncat(cleanup, (" " + folder).c_str(), sizeof cleanup - std::strlen(cleanup) - 1);
    std::string src_folder = folder + "/src";
    std::system(("mkdir -p " + src_folder).c_str());
    std::ofstream out(src_folder + "/ZARRTENU.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() > 5 && std::isdigit(static_cast<unsigned char>(line[0]))) {
            int n = std::stoi(line.substr(0, 4));
            if (changes.count(n))
                continue;
        }
        out << line << "\n";
    }
    for (auto& [n, text] : changes)
        if (!text.empty()) {
            char head[16];
            std::snprintf(head, sizeof head, "%04d I ", n);
            out << head << text << "\n";
        }
    out.close();
    compile_messages(folder, {src_folder + "/ZARRTENU.txt"});
    zar2dt_set_message_folder(folder.c_str());
    return folder;
}

std::string field(const char* p, int n) { return std::string(p, strnlen(p, size_t(n))); }

class DateLocale : public DateTest {
protected:
    void TearDown() override {
        zar2dt_set_message_folder(fixture_folder().c_str());
        DateTest::TearDown();
    }
};

TEST_F(DateLocale, MissingFieldsAreDerived) {
    variant("derive", {{17, "JANUARY"}, {18, "FEBRUARY FE"}, {19, "MARCH * Mars *"}, {20, "APRIL * * *"},
                       {21, "MAY MAI * Mai"}, {29, "SUNDAY"}, {30, "MONDAY * Lundi"}});
    Locale l;
    ConditionToken fc;
    ASSERT_TRUE(zar2dt_load_locale(&l, &fc));
    struct Expect {
        int month;
        const char *upper, *abbrev, *mixed, *mixed_abbrev;
    } months[] = {{1, "JANUARY", "JAN", "January", "Jan"}, {2, "FEBRUARY", "FE ", "February", "Fe "},
                  {3, "MARCH", "MAR", "Mars", "Mar"},      {4, "APRIL", "APR", "April", "apr"},
                  {5, "MAY", "MAI", "May", "Mai"},         {10, "OCTOBER", "OCT", "October", "Oct"}};
    for (const Expect& e : months) {
        EXPECT_EQ(field(l.month_upper(e.month), 21), e.upper);
        EXPECT_EQ(std::string(l.month_abbrev_upper(e.month), 3), e.abbrev) << e.upper;
        EXPECT_EQ(field(l.month_mixed(e.month), 21), e.mixed) << e.upper;
        EXPECT_EQ(std::string(l.month_abbrev_mixed(e.month), 3), e.mixed_abbrev) << e.upper;
    }
    EXPECT_EQ(field(l.day_mixed(1), 11), "Sunday");
    EXPECT_EQ(std::string(l.day_abbrev_mixed(1), 3), "Sun");
    EXPECT_EQ(field(l.day_mixed(2), 11), "Lundi");
    EXPECT_EQ(std::string(l.day_abbrev_mixed(2), 3), "Lon");
    EXPECT_EQ(std::string(l.default_pictures()), "YYYYMMDD*YYMMDDHHMI");
    // The era texts of the fixture go on across messages ending in '$'.
    ASSERT_NE(l.era1, nullptr);
    ASSERT_EQ(l.era1->count, 5);
    EXPECT_EQ(std::string(era1_name(l.era1, 2)), "Showa ");
    EXPECT_EQ(l.era1->entry[4].start_year, 2019);
    ASSERT_EQ(l.era2->count, 2);
    EXPECT_EQ(std::string(era2_long_name(l.era2, 0)), "REPUBLIC OF CHINA   ");
    EXPECT_EQ(std::string(era2_short_name(l.era2, 1)), "TAIWAN    ");
    l.release();
}

TEST_F(DateLocale, EraTextsOverFiveMessagesAndEmptyTables) {
    variant("eras", {{36, "3 $"}, {37, "{A} 1600 1 1 100 $"}, {38, "{B} 1700 1 1 100 $"}, {39, "$"},
                     {40, "{C} 1800 1 1 100"}, {41, "0"}, {42, ""}});
    Locale l;
    ConditionToken fc;
    ASSERT_TRUE(zar2dt_load_locale(&l, &fc));
    ASSERT_EQ(l.era1->count, 3);
    EXPECT_EQ(std::string(era1_name(l.era1, 2)), "C     ");
    EXPECT_EQ(l.era2->count, 0);
    l.release();
    EXPECT_EQ(date_text(lilian(1750, 1, 1), "<JJJJ>YY").text, "B   51");
    // With no eras every date is in none.
    EXPECT_EQ(date_text(lilian(1750, 1, 1), "<CCCC>").message, 2512);
}

TEST_F(DateLocale, MalformedTextsStopTheService) {
    struct Case {
        const char* name;
        std::map<int, std::string> changes;
    } cases[] = {
        {"long16", {{16, "YYYY-MM-DD*YYYYMMDDHHMISS999"}}},    // more than the 20 bytes of its field
        {"star", {{17, "JANUARY *X"}}},
        {"longname", {{17, "JANUARYJANUARYJANUARYJ"}}},
        {"longday", {{29, "SUNDAYSUNDAY"}}},
        {"count", {{36, "21"}}},
        {"number", {{36, "1 {A} 10001 1 1 1"}}},
        {"brace", {{36, "1 A} 1600 1 1 1"}}},
        {"short", {{36, "2 {A} 1600 1 1 1"}}},
        {"erasname", {{36, "1 {ABCDEFG} 1600 1 1 1"}}},
    };
    for (const Case& c : cases) {
        variant(c.name, c.changes);
        Outcome o = date_text(1, "YYYY");
        EXPECT_EQ(o.message, 2518) << c.name;
        EXPECT_EQ(o.text, "") << c.name;
        DayOutcome d = days_of("1582", "YYYY");
        EXPECT_EQ(d.message, 2518) << c.name;
    }
}

TEST_F(DateLocale, MessageFileFailures) {
    variant("nomessage", {{33, ""}});
    EXPECT_EQ(date_text(1, "YYYY").message, 454);
    zar2dt_set_message_folder("/nonexistent-folder");
    setenv("VELMAR_MSGPATH", "/nonexistent-folder", 1);
    std::memcpy(_ZAROPTCB.natlang, "XXX", 4);   // a language without a message file
    EXPECT_EQ(date_text(1, "YYYY").message, 457);
    EXPECT_EQ(days_of("1582288", "YYYYDDD").message, 457);
}

}  // namespace

namespace {

using namespace dttest;

// Each thread keeps the names it loaded; a change of the language or of the message file must
// show at the very next call, of either direction (text out, text in).
TEST_F(DateLocale, TheNextCallSeesAnotherLanguageOrMessageFile) {
    const int32_t day = 1;   // Friday 15 October 1582
    EXPECT_EQ(date_text(day, "Wwwwwwwwwz Mmmmmmmmmz").text, "Friday October");
    EXPECT_EQ(days_of("15 OCT 1582", "DD MMM YYYY").day, 1);

    std::memcpy(_ZAROPTCB.natlang, "JPN", 4);
    EXPECT_EQ(date_text(day, "WWWWWWWWWZ MMMMMZ").text, "金曜日 10月");
    EXPECT_EQ(days_of("1582.10月.15", "YYYY.MMMM.DD").day, 1);
    std::memcpy(_ZAROPTCB.natlang, "ENU", 4);
    EXPECT_EQ(date_text(day, "Wwwwwwwwwz Mmmmmmmmmz").text, "Friday October");

    // Another message folder with other names for October and Friday.
    variant("renamed", {{26, "OCTOBRE OCB Octobre Ocb"}, {34, "VENDREDI VEN Vendredi Ven"}});
    EXPECT_EQ(date_text(day, "Wwwwwwwwwz Mmm").text, "Vendredi Ocb");
    EXPECT_EQ(days_of("15 OCB 1582", "DD MMM YYYY").day, 1);
    EXPECT_EQ(days_of("15 OCT 1582", "DD MMM YYYY").message, 2517);
    Locale l;
    ConditionToken fc;
    ASSERT_TRUE(zar2dt_load_locale(&l, &fc));
    EXPECT_EQ(field(l.month_mixed(10), 21), "Octobre");
    l.release();

    zar2dt_set_message_folder(fixture_folder().c_str());
    EXPECT_EQ(date_text(day, "Wwwwwwwwwz Mmm").text, "Friday Oct");
    EXPECT_EQ(days_of("15 OCB 1582", "DD MMM YYYY").message, 2517);
}

// A failed load is not kept: once the message file is sound again the next call succeeds.
TEST_F(DateLocale, AFailedLoadIsNotKept) {
    EXPECT_EQ(date_text(1, "Mmm").text, "Oct");
    variant("broken", {{26, "OCTOBER *X"}});
    EXPECT_EQ(date_text(1, "Mmm").message, 2518);
    EXPECT_EQ(date_text(1, "Mmm").message, 2518);
    zar2dt_set_message_folder(fixture_folder().c_str());
    EXPECT_EQ(date_text(1, "Mmm").text, "Oct");
}

// A message folder named by a relative path depends on the working folder, and the message
// service reads such a file afresh at each lookup: a file rewritten between two calls shows.
TEST_F(DateLocale, ARelativeFolderIsReadAtEveryCall) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string first = variant("relative_a", {{26, "OCTOBRE OCB Octobre Ocb"}});
    const std::string second = variant("relative_b", {{26, "OKTOBER OKT Oktober Okt"}});
    const std::string relative = "datetime_relative_" + std::to_string(getpid());
    std::system(("rm -rf " + relative + " && mkdir -p " + relative).c_str());
    const auto lay = [&](const std::string& from) {
        std::system(("cp " + from + "/ZARRTENU.MSG " + relative + "/ZARRTENU.MSG").c_str());
    };
    lay(first);
    zar2dt_set_message_folder(relative.c_str());
    EXPECT_EQ(date_text(1, "Mmm").text, "Ocb");
    lay(second);
    EXPECT_EQ(date_text(1, "Mmm").text, "Okt");
    EXPECT_EQ(days_of("15 OKT 1582", "DD MMM YYYY").day, 1);
    std::system(("rm -rf " + relative).c_str());
}

// Each thread loads its own copy; threads that format side by side all see whole names.
TEST_F(DateLocale, ThreadsKeepTheirOwnNames) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                const int32_t day = lilian(2024, 1 + (i + t) % 12, 1 + i % 28);
                DateParts d{};
                zar2dt_lilian_to_ymd(day, &d);
                static const char* const names[] = {"January", "February", "March", "April", "May", "June", "July",
                                                    "August", "September", "October", "November", "December"};
                if (date_text(day, "Mmmmmmmmmz").text != names[d.month - 1])
                    ++wrong;
            }
        });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
