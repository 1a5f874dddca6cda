// The driver of the kit-laid sort program (sort_program.S): runs the scenario its arguments
// name and prints what it finds.
//   parse TEXT        FIND_TYPE_AND_LENGTH of a RECORD statement (a bad one raises ERROR)
//   kinds N [MEMORY]  N generated records sorted by all four kinds, fixed and varying, each
//                     compared with LC_ALL=C sort -s on the same key and records (SORT_RECORDS
//                     overrides N); MEMORY is the sort program's memory limit
//   concurrent        sorts on several tasks at once
//   goto              sorts left by a GOTO out of an ON-unit
//   protocol KIND RV  a sort of KIND (A-D) whose input procedure answers RV where it would say
//                     "a record" (12) or whose output procedure answers RV where it would say
//                     "next" (4)
//   long-record, long-statement, key-beyond
//                     an input procedure's record longer than LENGTH; a RECORD statement of
//                     100 KB; a key that ends beyond the record
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "velmar/module.h"

#define LOCAL extern "C" __attribute__((visibility("hidden")))

extern "C" {
void INPROC(void* result, uint32_t word);
void OUTPROC(const void* record, const StringDescriptor* const* descriptors, uint32_t word);
void SORT_MARKED(void* entry, const uint32_t* words, const StringDescriptor* const* descriptors);
void SORTTASK(uint32_t k);
void SORTGOTO();
extern Label sortgoto_label;
}

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::printf("FAILED: %s\n", what.c_str());
    std::fflush(stdout);
    std::_Exit(1);
}

void set_rc(int32_t rc) { ZARSERC(&rc, nullptr); }

// What the procedures hand over and receive.
struct Feed {
    const std::vector<std::string>* records = nullptr;
    size_t next = 0;
    bool varying = false;
    int32_t record_answer = 12;     // PLIRETC for a record
    int32_t next_answer = 4;        // PLIRETC after an output record
    std::string overlong;           // when set, given once as the first record
    std::vector<std::string> received;
    FILE* source = nullptr;         // records as lines for the input procedure, when set
    FILE* sink = nullptr;           // where the output procedure writes its records as lines
    size_t signal_at = 0;           // when not 0: the input procedure SIGNALs ERROR at that record
} g_feed;

// A CHARACTER VARYING string as the entries read one without a descriptor.
std::vector<uint8_t> varying(std::string_view s) {
    std::vector<uint8_t> v(2 + s.size());
    uint16_t n = uint16_t(s.size());
    std::memcpy(v.data(), &n, 2);
    std::memcpy(v.data() + 2, s.data(), s.size());
    return v;
}

// Records from a fixed seed: keys from a small alphabet, so that many are equal and the order
// of equal keys shows, and the rest of each record telling records apart.
void generate(const std::string& path, size_t n, bool varying_lengths) {
    uint64_t seed = 0x9E3779B97F4A7C15ull;
    auto next = [&] {
        seed ^= seed << 13;
        seed ^= seed >> 7;
        seed ^= seed << 17;
        return seed;
    };
    static const char kKey[] = "ABCD ab";
    static const char kText[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,;:-+*/()";
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        fail("cannot write " + path);
    char r[82];
    for (size_t i = 0; i < n; ++i) {
        size_t length = varying_lengths ? 1 + next() % 80 : 80;
        for (size_t j = 0; j < length; ++j)
            r[j] = j < 10 ? kKey[next() % (j < 6 ? 2 : 7)] : kText[next() % (sizeof kText - 1)];
        r[length] = '\n';
        std::fwrite(r, 1, length + 1, f);
    }
    if (std::fclose(f) != 0)
        fail("cannot write " + path);
}

// The test's own folder (SORT_TEST_FOLDER, which the tests set to a fresh one, so that a run
// that ends by a condition leaves nothing behind), or a new one in /tmp.
std::string folder() {
    static std::string f;
    if (const char* given = std::getenv("SORT_TEST_FOLDER"); given && f.empty())
        f = given;
    if (f.empty()) {
        char t[] = "/tmp/plisortXXXXXX";
        if (!::mkdtemp(t))
            fail("no folder");
        f = t;
    }
    return f;
}

void write_lines(const std::string& path, const std::vector<std::string>& records) {
    FILE* f = std::fopen(path.c_str(), "wb");
    for (const auto& r : records) {
        std::fwrite(r.data(), 1, r.size(), f);
        std::fputc('\n', f);
    }
    std::fclose(f);
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> out;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::string line;
    for (int c; (c = std::fgetc(f)) != EOF;) {
        if (c == '\n') {
            out.push_back(line);
            line.clear();
        } else {
            line.push_back(char(c));
        }
    }
    std::fclose(f);
    return out;
}

// sort(1)'s order of the records on the key of characters 1-10 ("|" never occurs in them, so
// the whole record is the first field).
void oracle(const std::string& in, const std::string& out) {
    std::string command = "LC_ALL=C sort -s -t '|' -k1.1,1.10 " + in + " > " + out;
    if (std::system(command.c_str()) != 0)
        fail("sort(1) failed");
}

void compare(const char* what, const std::string& got, const std::string& want) {
    FILE* a = std::fopen(got.c_str(), "rb");
    FILE* b = std::fopen(want.c_str(), "rb");
    if (!a || !b)
        fail(std::string(what) + ": no output");
    size_t line = 1, at = 0;
    for (;;) {
        int x = std::fgetc(a), y = std::fgetc(b);
        if (x != y)
            fail(std::string(what) + ": differs from sort(1) at line " + std::to_string(line) + " byte " +
                 std::to_string(at));
        if (x == EOF)
            break;
        ++at;
        line += x == '\n';
    }
    std::fclose(a);
    std::fclose(b);
}

StringDescriptor character(size_t n) { return StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, uint32_t(n)}; }

// One sort call with the descriptor marker: the statements as CHARACTER strings.
int32_t marked(void (*entry)(), const std::string& sort, const std::string& record, bool input, bool output,
               const StringDescriptor* returned) {
    int32_t rc = -99;
    StringDescriptor sd = character(sort.size()), rd = character(record.size());
    const StringDescriptor* list[9] = {&sd, &rd, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    uint32_t w[9] = {};
    w[0] = uint32_t(reinterpret_cast<uintptr_t>(sort.data()));
    w[1] = uint32_t(reinterpret_cast<uintptr_t>(record.data()));
    w[3] = uint32_t(reinterpret_cast<uintptr_t>(&rc));
    size_t at = 4;
    if (input) {
        w[at++] = uint32_t(reinterpret_cast<uintptr_t>(&INPROC));
        w[at++] = 0x1234;
        w[at++] = uint32_t(reinterpret_cast<uintptr_t>(returned));
    }
    if (output) {
        w[at++] = uint32_t(reinterpret_cast<uintptr_t>(&OUTPROC));
        w[at++] = 0x5678;
    }
    SORT_MARKED(reinterpret_cast<void*>(entry), w, list);
    return rc;
}

void kinds(size_t n, const char* memory) {
    if (const char* e = std::getenv("SORT_RECORDS"))
        n = std::strtoul(e, nullptr, 10);
    std::string in = folder() + "/sortin", out = folder() + "/sortout", want = folder() + "/expected",
                got = folder() + "/received";
    ::setenv("DD:SORTIN", in.c_str(), 1);
    ::setenv("DD:SORTOUT", out.c_str(), 1);
    std::string mem = memory ? std::string(" MEMORY=") + memory : "";
    for (bool varying : {false, true}) {
        generate(in, n, varying);
        oracle(in, want);
        std::string statement = "SORT KEY=(1,10,CH,A) FORM=LINES" + mem;
        std::string record = varying ? " RECORD TYPE=V,LENGTH=(80) " : " RECORD TYPE=F,LENGTH=(80) ";
        static const StringDescriptor kVarying{kDescriptorString, kStrCharVarying, 0, 0, 80};
        static const StringDescriptor kFixed = character(80);
        const StringDescriptor* returned = varying ? &kVarying : &kFixed;
        const char* form = varying ? "varying" : "fixed";
        auto feed = [&](bool from_input, bool to_output) {
            g_feed = Feed{};
            g_feed.varying = varying;
            if (from_input)
                g_feed.source = std::fopen(in.c_str(), "rb");
            if (to_output)
                g_feed.sink = std::fopen(got.c_str(), "wb");
        };
        auto done = [&] {
            if (g_feed.source)
                std::fclose(g_feed.source);
            if (g_feed.sink)
                std::fclose(g_feed.sink);
            g_feed.source = g_feed.sink = nullptr;
        };

        int32_t rc = marked(reinterpret_cast<void (*)()>(_KVAPSRTA), statement, record, false, false, nullptr);
        compare("file to file", out, want);
        std::printf("file to file, %s: return code %d, the order of sort -s\n", form, rc);

        std::remove(out.c_str());
        feed(true, false);
        rc = marked(reinterpret_cast<void (*)()>(_KVAPSRTB), statement, record, true, false, returned);
        done();
        compare("input procedure to file", out, want);
        std::printf("input procedure to file, %s: return code %d, the order of sort -s\n", form, rc);

        feed(false, true);
        rc = marked(reinterpret_cast<void (*)()>(_KVAPSRTC), statement, record, false, true, nullptr);
        done();
        compare("file to output procedure", got, want);
        std::printf("file to output procedure, %s: return code %d, the order of sort -s\n", form, rc);

        feed(true, true);
        rc = marked(reinterpret_cast<void (*)()>(_KVAPSRTD), statement, record, true, true, returned);
        done();
        compare("input procedure to output procedure", got, want);
        std::printf("input procedure to output procedure, %s: return code %d, the order of sort -s\n", form, rc);
    }
    int32_t user = -1;
    ZARGERC(&user, nullptr);
    std::printf("the program's own return code after the sorts: %d\n", user);
    for (const std::string& f : {in, out, want, got})
        std::remove(f.c_str());
    if (!std::getenv("SORT_TEST_FOLDER"))
        ::rmdir(folder().c_str());
}

// Sorts on several tasks at once, each file to file with files of its own and a memory limit
// that makes each merge runs; every output is compared with sort(1)'s.
constexpr int kSortTasks = 6;
void concurrent(size_t n) {
    std::vector<std::string> ins, wants;
    for (int k = 0; k < kSortTasks; ++k) {
        ins.push_back(folder() + "/in" + std::to_string(k));
        wants.push_back(folder() + "/want" + std::to_string(k));
        generate(ins.back(), n + size_t(k) * 997, k % 2 == 1);
        oracle(ins.back(), wants.back());
    }
    for (int round = 0; round < 3; ++round) {
        PliTaskVariable tasks[kSortTasks]{};
        for (int k = 0; k < kSortTasks; ++k)
            _KVAPTATT(4, reinterpret_cast<void*>(SORTTASK), &tasks[k], 0, uint32_t(k));
        for (auto& t : tasks) {
            _KVAPTWAI(&t);
            if (_KVAPTSTS(&t) != kTaskReturned)
                fail("a sorting task did not end normally");
            _KVAPTDET(&t);
        }
        for (int k = 0; k < kSortTasks; ++k) {
            std::string out = folder() + "/out" + std::to_string(k);
            compare("concurrent sort", out, wants[k]);
            std::remove(out.c_str());
        }
    }
    std::printf("%d tasks sorting at once, 3 rounds: every output in the order of sort -s\n", kSortTasks);
    for (int k = 0; k < kSortTasks; ++k) {
        std::remove(ins[k].c_str());
        std::remove(wants[k].c_str());
    }
    if (!std::getenv("SORT_TEST_FOLDER"))
        ::rmdir(folder().c_str());
}

// Sorts left by a GOTO out of an ON ERROR unit for an ERROR that the input procedure SIGNALs
// (and, once, that the output procedure's bad return code raises): each frame exit releases the
// sort program and the call's storage, so after them the program is no longer loaded and no
// file is left open.
int g_landings = 0;
size_t open_files() {
    size_t n = 0;
    for (int fd = 0; fd < 1024; ++fd)
        n += ::fcntl(fd, F_GETFD) != -1;
    return n;
}

void goto_out() {
    static const std::vector<std::string> kRecords = {"delta   ", "alpha   ", "charlie ", "bravo   "};
    size_t files = open_files();
    for (int round = 0; round < 100; ++round) {
        g_feed = Feed{};
        g_feed.records = &kRecords;
        g_feed.signal_at = 3;
        if (round == 99) {
            g_feed.signal_at = 0;
            g_feed.next_answer = 5;
        }
        SORTGOTO();
    }
    std::printf("%d GOTOs out of sorts; the sort program is %s; %zu more files open\n", g_landings,
                velmar::module_is_loaded("vrk9") ? "still loaded" : "released", open_files() - files);
}

// Sorts through the entries without the descriptor marker (CHARACTER VARYING statements).
int32_t plain(char kind, const char* sort_statement, const char* record_statement) {
    auto s = varying(sort_statement), r = varying(record_statement);
    static const StringDescriptor kFixed = character(8);
    static const StringDescriptor kVarying{kDescriptorString, kStrCharVarying, 0, 0, 8};
    const StringDescriptor* returned = g_feed.varying ? &kVarying : &kFixed;
    int32_t rc = -99;
    switch (kind) {
    case 'A': _KVAPSRTA(s.data(), r.data(), nullptr, &rc); break;
    case 'B': _KVAPSRTB(s.data(), r.data(), nullptr, &rc, reinterpret_cast<void*>(INPROC), 1, returned); break;
    case 'C': _KVAPSRTC(s.data(), r.data(), nullptr, &rc, reinterpret_cast<void*>(OUTPROC), 2); break;
    default:
        _KVAPSRTD(s.data(), r.data(), nullptr, &rc, reinterpret_cast<void*>(INPROC), 1, returned,
                  reinterpret_cast<void*>(OUTPROC), 2);
    }
    return rc;
}

void protocol(char kind, int32_t answer) {
    static const std::vector<std::string> kRecords = {"delta   ", "alpha   ", "charlie ", "bravo   "};
    std::string in = folder() + "/sortin", out = folder() + "/sortout";
    write_lines(in, kRecords);
    ::setenv("DD:SORTIN", in.c_str(), 1);
    ::setenv("DD:SORTOUT", out.c_str(), 1);
    g_feed = Feed{};
    g_feed.records = &kRecords;
    if (kind == 'B' || kind == 'D' || kind == 'b' || kind == 'd')
        g_feed.record_answer = answer;
    else
        g_feed.next_answer = answer;
    std::fflush(stdout);
    // A lower-case kind sorts records of type V (the control statement goes with its length
    // negated).
    bool v = kind >= 'a';
    kind = char(kind & ~0x20);
    g_feed.varying = v;
    int32_t rc = plain(kind, "SORT KEY=(1,8,CH,A) LENGTH=8", v ? " RECORD TYPE=V,LENGTH=(8) " : " RECORD TYPE=F,LENGTH=(8) ");
    std::printf("sort %c, answer %d: return code %d; %zu records given, %zu received:", kind, answer, rc,
                g_feed.next, g_feed.received.size());
    for (const auto& r : g_feed.received)
        std::printf(" %s", r.c_str());
    for (const auto& r : read_lines(out))
        std::printf(" [%s]", r.c_str());
    std::printf("\n");
    std::remove(in.c_str());
    std::remove(out.c_str());
    if (!std::getenv("SORT_TEST_FOLDER"))
        ::rmdir(folder().c_str());
}

}  // namespace

LOCAL void sort_goto_body() {
    auto s = varying("SORT KEY=(1,8,CH,A)"), r = varying(" RECORD TYPE=F,LENGTH=(8) ");
    static const StringDescriptor kFixed = character(8);
    int32_t rc = -1;
    _KVAPSRTD(s.data(), r.data(), nullptr, &rc, reinterpret_cast<void*>(INPROC), 1, &kFixed,
              reinterpret_cast<void*>(OUTPROC), 2);
    std::printf("FAILED: the sort returned (%d)\n", rc);
}
LOCAL void sort_goto_unit(uint32_t) {
    ConditionToken feedback{};
    ZARGOTO(&sortgoto_label, &feedback);
}
LOCAL void after_sort_goto() { ++g_landings; }

LOCAL void sort_task(uint32_t k) {
    std::string f = folder() + "/";
    auto s = varying("SORT KEY=(1,10,CH,A) MEMORY=200000 SORTIN=" + f + "in" + std::to_string(k) + " SORTOUT=" + f +
                     "out" + std::to_string(k));
    auto r = varying("");
    int32_t rc = -1;
    _KVAPSRTA(s.data(), r.data(), nullptr, &rc);
    if (rc != 0)
        fail("a concurrent sort gave return code " + std::to_string(rc));
}

LOCAL void sort_input(void* result, uint32_t) {
    Feed& f = g_feed;
    if (f.signal_at && f.next + 1 == f.signal_at)
        _KVAPESGU(11);
    if (!f.overlong.empty()) {
        uint16_t n = uint16_t(f.overlong.size());
        std::memcpy(result, &n, 2);
        std::memcpy(static_cast<char*>(result) + 2, f.overlong.data(), n);
        f.overlong.clear();
        set_rc(12);
        return;
    }
    std::string line;
    if (f.source) {
        char buffer[128];
        if (!std::fgets(buffer, sizeof buffer, f.source)) {
            set_rc(8);
            return;
        }
        line = buffer;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
    } else if (!f.records || f.next >= f.records->size()) {
        set_rc(8);
        return;
    } else {
        line = (*f.records)[f.next++];
    }
    const std::string& r = line;
    if (f.varying) {
        uint16_t n = uint16_t(r.size());
        std::memcpy(result, &n, 2);
        std::memcpy(static_cast<char*>(result) + 2, r.data(), r.size());
    } else {
        std::memcpy(result, r.data(), r.size());
    }
    set_rc(f.record_answer);
}

LOCAL void sort_output(const void* record, const StringDescriptor* const* descriptors, uint32_t) {
    if (g_feed.sink) {
        std::fwrite(record, 1, descriptors[0]->length, g_feed.sink);
        std::fputc('\n', g_feed.sink);
    } else {
        g_feed.received.emplace_back(static_cast<const char*>(record), descriptors[0]->length);
    }
    set_rc(g_feed.next_answer);
}

LOCAL void sort_driver(const uint8_t* argument) {
    uint16_t n;
    std::memcpy(&n, argument, 2);
    std::string args(reinterpret_cast<const char*>(argument + 2), n);
    std::vector<std::string> words;
    for (size_t i = 0; i < args.size();) {
        size_t j = args.find(' ', i);
        if (j == std::string::npos)
            j = args.size();
        if (j > i)
            words.push_back(args.substr(i, j - i));
        i = j + 1;
    }
    if (words.empty())
        return;
    const std::string& what = words[0];
    if (what == "parse") {
        // The statement comes from SORT_RECORD_STATEMENT, blanks and all.
        const char* text = std::getenv("SORT_RECORD_STATEMENT");
        std::string t = text ? text : "";
        char type = '?';
        std::fflush(stdout);
        int32_t length = FIND_TYPE_AND_LENGTH(t.data(), int32_t(t.size()), &type);
        std::printf("type %c, length %d\n", type, length);
    } else if (what == "kinds" && words.size() >= 2) {
        kinds(std::strtoul(words[1].c_str(), nullptr, 10), words.size() > 2 ? words[2].c_str() : nullptr);
    } else if (what == "goto") {
        goto_out();
    } else if (what == "concurrent") {
        concurrent(20000);
    } else if (what == "protocol" && words.size() == 3) {
        protocol(words[1][0], std::atoi(words[2].c_str()));
    } else if (what == "long-record") {
        static const std::vector<std::string> kRecords = {"alpha   "};
        g_feed = Feed{};
        g_feed.records = &kRecords;
        g_feed.varying = true;
        g_feed.overlong = std::string(9, 'x');
        static const StringDescriptor kVarying{kDescriptorString, kStrCharVarying, 0, 0, 8};
        auto s = varying("SORT KEY=(1,8,CH,A)"), r = varying(" RECORD TYPE=V,LENGTH=(8) ");
        int32_t rc = -99;
        std::fflush(stdout);
        _KVAPSRTD(s.data(), r.data(), nullptr, &rc, reinterpret_cast<void*>(INPROC), 1, &kVarying,
                  reinterpret_cast<void*>(OUTPROC), 2);
        std::printf("FAILED: a record longer than LENGTH was taken\n");
    } else if (what == "long-statement") {
        std::string record(100 * 1024, '9');
        record.replace(0, 23, " RECORD TYPE=F,LENGTH=(");
        std::fflush(stdout);
        marked(reinterpret_cast<void (*)()>(_KVAPSRTB), "SORT KEY=(1,8,CH,A)", record, true, false, nullptr);
        std::printf("FAILED: a RECORD statement of 100 KB was taken\n");
    } else if (what == "key-beyond") {
        std::fflush(stdout);
        plain('D', "SORT KEY=(5,10,CH,A) LENGTH=8", " RECORD TYPE=F,LENGTH=(8) ");
        std::printf("FAILED: a key beyond the record was taken\n");
    }
    std::fflush(stdout);
}
