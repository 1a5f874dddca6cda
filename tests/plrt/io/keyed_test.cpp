// Keyed files of the record-file service KELDRV: a random run of statements checked against a
// dict model in Python, the KEY conditions of duplicate and missing keys, key order of
// SEQUENTIAL OUTPUT, generic keys, and the bad inputs: records that do not fit, files that are
// no databases or damaged ones, a read-only file opened for UPDATE.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>

#include "io/service.h"
#include "rbcore/services.h"
#include "record_support.h"

namespace {

using namespace io_test;

const uint8_t kRecordOpt = 0x01;
constexpr int kKeyLength = 10, kRecsize = 40;

const EnvironmentBlock kIndexed{kOrgIndexed, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
const EnvironmentBlock kIndexedBackwards{kOrgIndexed, {0, 0, 0, 0, 0, 0, 0x08}, 0, {}};
const EnvironmentBlock kIndexedGeneric{kOrgIndexed, {0, 0x20, 0, 0, 0, 0, 0}, 0, {}};

std::string hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    for (unsigned char c : s) {
        h += d[c >> 4];
        h += d[c & 15];
    }
    return h;
}

struct KeyedFile {
    TestFile file;
    std::unique_ptr<Open> open;
    KeyedFile(const std::string& path, uint8_t direction, uint8_t access, const EnvironmentBlock& env = kIndexed,
              const std::string& extra = ",RECSIZE(40),KEYLENGTH(10),KEYLOC(1)", const char* name = "KEYF")
        : file(name) {
        file.fc.environment = const_cast<EnvironmentBlock*>(&env);
        uint8_t excluded = 0;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                excluded |= bit;
        open = std::make_unique<Open>(&file.fc, std::initializer_list<uint8_t>{kRecordOpt, uint8_t(direction | access), 0x80, 0},
                                      std::initializer_list<uint8_t>{0x02, excluded, 0, 0}, "/" + path + extra);
    }
    FileConstant* fc() { return &file.fc; }
    ~KeyedFile() { close_file(&file.fc); }
};

constexpr uint8_t kInput = 0x80, kOutput = 0x40, kUpdate = 0x20, kSequential = 0x08, kDirect = 0x04;

std::string padded(std::string key) {
    key.resize(kKeyLength, ' ');
    return key;
}

// The answer of the last statement: ok, or the KEY subcode.
std::string answer(std::vector<RecordRaised> r) {
    if (r.empty())
        return "ok";
    if (r.size() == 1 && r[0].code == 15)
        return "KEY" + std::to_string(r[0].subcode);
    std::ostringstream o;
    o << "unexpected";
    for (const RecordRaised& c : r)
        o << c;
    return o.str();
}

void write_keyed(FileConstant* f, const std::string& key, const std::string& data) {
    std::string record = std::string(kKeyLength, '#') + data;
    std::string k = key;
    Rec(f, kRecWrite, kRoFrom | kRoKeyfrom).data(record.data(), uint32_t(record.size()), kOperandFixed)
        .keyed(k.data(), int16_t(k.size())).run();
}
std::string read_keyed(FileConstant* f, const std::string& key) {
    std::string into(kRecsize, '\0'), k = key;
    Rec(f, kRecRead, kRoInto | kRoKey).data(into.data(), kRecsize, kOperandFixed).keyed(k.data(), int16_t(k.size())).run();
    return into;
}
void rewrite_keyed(FileConstant* f, const std::string& key, const std::string& data) {
    std::string record = padded(key) + data, k = key;
    Rec(f, kRecRewrite, kRoFrom | kRoKey).data(record.data(), uint32_t(record.size()), kOperandFixed)
        .keyed(k.data(), int16_t(k.size())).run();
}
void delete_keyed(FileConstant* f, const std::string& key) {
    std::string k = key;
    Rec(f, kRecDelete, kRoKey).keyed(k.data(), int16_t(k.size())).run();
}
// Reads the file to its end; the records in the order read.
std::vector<std::string> read_all_records(FileConstant* f) {
    std::vector<std::string> records;
    for (int guard = 0; guard < 100000; ++guard) {
        std::string into(kRecsize, '\0');
        Rec(f, kRecRead, kRoInto).data(into.data(), kRecsize, kOperandFixed).run();
        if (!record_raised().empty())
            break;
        records.push_back(into);
    }
    return records;
}
// ... and their keys.
std::vector<std::string> read_all(FileConstant* f) {
    std::vector<std::string> keys;
    for (const std::string& r : read_all_records(f))
        keys.push_back(r.substr(0, kKeyLength));
    return keys;
}

// 10,000 random statements on one keyed file, each answer and every record compared with a dict
// model of the file in Python; sequential reading in both directions and generic keys between.
TEST_F(RecordTest, KeyedFileAgreesWithADictModel) {
    const std::string file = path("model.kdb"), log = path("model.log");
    { KeyedFile create(file, kOutput, kDirect); ASSERT_EQ(create.file.state(), 0u); }
    ASSERT_TRUE(take().empty());
    std::ofstream out(log);
    std::mt19937 rng(20261227);
    auto key = [&] { return padded("K" + std::to_string(rng() % 400)); };
    auto data = [&] {
        std::string d(kRecsize - kKeyLength, ' ');
        for (char& c : d)
            c = char(rng() % 256);
        return d;
    };
    int statements = 0;
    while (statements < 10000) {
        {
            KeyedFile f(file, kUpdate, kDirect);
            ASSERT_EQ(f.file.state(), 0u);
            for (int i = 0; i < 1000; ++i, ++statements) {
                const std::string k = key();
                switch (rng() % 4) {
                case 0: {
                    const std::string d = data();
                    write_keyed(f.fc(), k, d);
                    out << "W " << hex(k) << " " << hex(d) << " " << answer(take()) << "\n";
                    break;
                }
                case 1: {
                    const std::string r = read_keyed(f.fc(), k);
                    const std::string a = answer(take());
                    out << "R " << hex(k) << " " << a;
                    if (a == "ok") {
                        EXPECT_EQ(r.substr(0, kKeyLength), k);
                        out << " " << hex(r.substr(kKeyLength));
                    }
                    out << "\n";
                    break;
                }
                case 2: {
                    const std::string d = data();
                    rewrite_keyed(f.fc(), k, d);
                    out << "U " << hex(k) << " " << hex(d) << " " << answer(take()) << "\n";
                    break;
                }
                default:
                    delete_keyed(f.fc(), k);
                    out << "D " << hex(k) << " " << answer(take()) << "\n";
                    break;
                }
            }
        }
        for (const EnvironmentBlock* env : {&kIndexed, &kIndexedBackwards}) {
            KeyedFile f(file, kInput, kSequential, *env);
            ASSERT_EQ(f.file.state(), 0u);
            const std::vector<std::string> records = read_all_records(f.fc());
            EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
            out << (env == &kIndexed ? "S+ " : "S- ");
            for (size_t i = 0; i < records.size(); ++i)
                out << (i ? "," : "") << hex(records[i].substr(0, kKeyLength)) << ":" << hex(records[i].substr(kKeyLength));
            out << "\n";
        }
        {
            KeyedFile f(file, kInput, kSequential, kIndexedGeneric);
            for (int i = 0; i < 5; ++i) {
                const std::string prefix = "K" + std::to_string(rng() % 40);
                const std::string r = read_keyed(f.fc(), prefix);
                const std::string a = answer(take());
                out << "G " << hex(prefix) << " " << a << (a == "ok" ? " " + hex(r.substr(0, kKeyLength)) : "") << "\n";
            }
        }
    }
    out.close();
    const std::string cmd = std::string(PYTHON_EXECUTABLE) + " " + KEYED_MODEL + " " + log;
    EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// KEY conditions with their subcodes and the key in ONKEY; key order of SEQUENTIAL OUTPUT;
// records that cannot hold their key or are longer than RECSIZE.
TEST_F(RecordTest, KeyedFilesRaiseKeyAndRecordWithTheirSubcodes) {
    const std::string file = path("cond.kdb");
    {
        KeyedFile f(file, kOutput, kSequential);
        write_keyed(f.fc(), "B", std::string(30, 'b'));
        write_keyed(f.fc(), "C", std::string(30, 'c'));
        write_keyed(f.fc(), "A", std::string(30, 'a'));   // below the last key
        write_keyed(f.fc(), "C", std::string(30, 'x'));   // the same key again
        std::string shorter = "12345";                    // shorter than the key it must hold
        std::string k = "D";
        Rec(f.fc(), kRecWrite, kRoFrom | kRoKeyfrom).data(shorter.data(), 5, kOperandFixed).keyed(k.data(), 1).run();
        std::string empty;
        Rec(f.fc(), kRecWrite, kRoFrom | kRoKeyfrom).data(shorter.data(), 5, kOperandFixed).keyed(empty.data(), 0).run();
        write_keyed(f.fc(), "E", std::string(40, 'e'));   // 50 bytes: cut to RECSIZE
    }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 3, 0, padded("A")},
                                                 {15, 16, 2, 0, padded("C")},
                                                 {16, 17, 35, 0, padded("D")},
                                                 {15, 16, 5, 0, std::string(10, ' ')},
                                                 {16, 17, 2, 0, padded("E")}}));
    {
        KeyedFile f(file, kUpdate, kDirect);
        EXPECT_EQ(read_keyed(f.fc(), "E"), padded("E") + std::string(30, 'e'));
        read_keyed(f.fc(), "Q");
        delete_keyed(f.fc(), "Q");
        rewrite_keyed(f.fc(), "Q", std::string(30, 'q'));
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 1, 0, padded("Q")}, {15, 16, 1, 0, padded("Q")},
                                                     {15, 16, 1, 0, padded("Q")}}));
    }
    // SEQUENTIAL: a missing key goes on at the next key; a generic key finds the first it begins.
    {
        KeyedFile f(file, kInput, kSequential);
        read_keyed(f.fc(), "BB");
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 1, 0, padded("BB")}}));
        EXPECT_EQ(read_all(f.fc()), (std::vector<std::string>{padded("C"), padded("E")}));
        take();
    }
    {
        KeyedFile f(file, kOutput, kSequential);   // an existing file goes on after its last key
        write_keyed(f.fc(), "D", std::string(30, 'd'));
        write_keyed(f.fc(), "F", std::string(30, 'f'));
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 3, 0, padded("D")}}));
    }
    {
        KeyedFile f(file, kInput, kSequential, kIndexedBackwards);
        EXPECT_EQ(read_all(f.fc()), (std::vector<std::string>{padded("F"), padded("E"), padded("C"), padded("B")}));
        take();
    }
}

// Files that cannot be served: no database, a damaged one, a read-only one for UPDATE; a missing
// file for INPUT. Each gets its UNDEFINEDFILE subcode, and the file is not changed.
TEST_F(RecordTest, FilesTheServiceCannotServeAreUndefined) {
    const std::string text = path("plain.txt"), damaged = path("damaged.kdb"), readonly = path("ro.kdb");
    {
        std::ofstream o(text);
        o << "not a database\n";
    }
    { KeyedFile f(text, kUpdate, kDirect); }
    { KeyedFile f(path("missing.kdb"), kInput, kSequential); }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 51, 0, ""}, {17, 18, 4, 0, ""}}));
    EXPECT_EQ(read_file(text), "not a database\n");

    {
        KeyedFile f(damaged, kOutput, kSequential);
        for (int i = 0; i < 300; ++i)
            write_keyed(f.fc(), "K" + std::to_string(1000 + i), std::string(30, 'z'));
    }
    {
        KeyedFile f(readonly, kOutput, kSequential);
        write_keyed(f.fc(), "K", std::string(30, 'r'));
    }
    ASSERT_TRUE(take().empty());
    // The header of the damaged file is overwritten, and its write-ahead log is gone.
    {
        std::fstream d(damaged, std::ios::in | std::ios::out | std::ios::binary);
        d.seekp(0);
        d << "garbage garbage garbage garbage!";
    }
    ::unlink((damaged + "-wal").c_str());
    ::unlink((damaged + "-shm").c_str());
    { KeyedFile f(damaged, kInput, kSequential); }
    ::chmod(readonly.c_str(), 0444);
    { KeyedFile f(readonly, kUpdate, kDirect); }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 51, 0, ""}, {17, 18, 45, 0, ""}}));
    // Read-only for INPUT still serves.
    KeyedFile in(readonly, kInput, kSequential);
    EXPECT_EQ(read_all(in.fc()), std::vector<std::string>{padded("K")});
}

std::string record_data(int i) {
    std::string d = "record " + std::to_string(i) + " ";
    d.resize(kRecsize - kKeyLength, char('a' + i % 26));
    return d;
}
std::string numbered_key(int i) { return padded("N" + std::to_string(i)); }

// A child process that writes records from `first` on, telling the parent on `ack` the number of
// each record whose WRITE has returned; it never ends by itself before `first + count`.
[[noreturn]] void writer(const std::string& file, int first, int count, int ack, const std::string& share = "") {
    {
        KeyedFile f(file, kUpdate, kDirect, kIndexed, ",RECSIZE(40),KEYLENGTH(10),KEYLOC(1)" + share);
        for (int i = first; i < first + count; ++i) {
            write_keyed(f.fc(), numbered_key(i), record_data(i));
            if (!record_raised().empty())
                _exit(3);
            if (ack >= 0 && write(ack, &i, sizeof i) != sizeof i)
                _exit(4);
        }
    }
    _exit(0);
}

// A child killed at random points loses nothing it was told was written: after each kill every
// acknowledged record reads back intact and the file opens cleanly. KELDRV_KILLS=n runs n kills
// (20 by default).
TEST_F(RecordTest, NothingAcknowledgedIsLostWhenTheWriterIsKilled) {
    const std::string file = path("kill.kdb");
    { KeyedFile create(file, kOutput, kDirect); }
    const char* env = std::getenv("KELDRV_KILLS");
    const int kills = env ? std::atoi(env) : 20;
    std::mt19937 rng(77);
    int next = 0;
    std::vector<int> acknowledged;
    for (int k = 0; k < kills; ++k) {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            writer(file, next, 1000000, fds[1]);
        }
        close(fds[1]);
        const int wanted = 1 + int(rng() % 40);
        int got = 0, v;
        while (got < wanted && read(fds[0], &v, sizeof v) == sizeof v) {
            acknowledged.push_back(v);
            ++got;
        }
        usleep(rng() % 3000);
        kill(child, SIGKILL);
        while (read(fds[0], &v, sizeof v) == sizeof v)
            acknowledged.push_back(v);  // what the child told before it died
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the writer ended by itself: " << status;
        KeyedFile f(file, kInput, kDirect);
        ASSERT_EQ(f.file.state(), 0u) << "kill " << k;
        for (int i : acknowledged)
            ASSERT_EQ(read_keyed(f.fc(), numbered_key(i)), numbered_key(i) + record_data(i)) << "kill " << k;
        ASSERT_TRUE(take().empty());
        // A write the kill cut short is either whole or absent; the next writer goes on after it.
        const int last = acknowledged.empty() ? next - 1 : acknowledged.back();
        const std::string after = read_keyed(f.fc(), numbered_key(last + 1));
        if (take().empty()) {
            ASSERT_EQ(after, numbered_key(last + 1) + record_data(last + 1));
        }
        next = last + 2;
    }
}

// Records long enough that the change log fills before a transaction is due: the service
// commits early, and a writer that dies without CLOSE after that still loses no record.
TEST_F(RecordTest, LongRecordsThatFillTheChangeLogAreAllKept) {
    const std::string file = path("long.kdb"), title = ",RECSIZE(1000),KEYLENGTH(10),KEYLOC(1)";
    constexpr int kCount = 9000;  // some 9 MB of log entries
    auto long_record = [](int i) {
        std::string r = numbered_key(i) + record_data(i);
        r.resize(1000, char('A' + i % 26));
        return r;
    };
    { KeyedFile create(file, kOutput, kDirect, kIndexed, title); }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyedFile f(file, kUpdate, kDirect, kIndexed, title);
        for (int i = 0; i < kCount; ++i) {
            std::string r = long_record(i), k = numbered_key(i);
            Rec(f.fc(), kRecWrite, kRoFrom | kRoKeyfrom).data(r.data(), 1000, kOperandFixed).keyed(k.data(), kKeyLength).run();
            if (!record_raised().empty())
                _exit(3);
        }
        ::kill(::getpid(), SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    KeyedFile f(file, kInput, kDirect, kIndexed, title);
    for (int i = 0; i < kCount; i += 7) {
        std::string into(1000, '\0'), k = numbered_key(i);
        Rec(f.fc(), kRecRead, kRoInto | kRoKey).data(into.data(), 1000, kOperandFixed).keyed(k.data(), kKeyLength).run();
        ASSERT_EQ(into, long_record(i)) << i;
    }
    EXPECT_TRUE(take().empty());
}

// The store refusing to write (the process may not write files beyond a size, so every write
// of SQLite's log fails as on a full disk): the commit of a batch of changes raises TRANSMIT at
// the WRITE that fills it, and a commit at CLOSE raises TRANSMIT and then ERROR; every change
// acknowledged before stays in the change log, and the next OPEN, with room again, finds every
// acknowledged record and can write more. (The file in error refuses later statements with
// ERROR, and its CLOSE tells no second TRANSMIT.)
TEST_F(RecordTest, AWriteFailureOfTheStoreIsReportedAndLosesNothingAcknowledged) {
    struct Case {
        const char* name;
        int records;               // records written; the store refuses from the first on
        std::string raised;        // the conditions of the writes, then those of CLOSE
    };
    std::ostringstream transmit, error;
    transmit << RecordRaised{19, 20, 1, 0, ""};
    error << RecordRaised{11, 237, 3, 0, ""};
    // 16384 changes make a batch: its commit is the first write of the store.
    const std::string batch_key = numbered_key(16383);
    const std::vector<Case> cases{
        {"close", 300, "close:" + transmit.str() + error.str()},
        {"batch", 16386, "16383:" + transmit.str().replace(transmit.str().find("''"), 2, "'" + batch_key + "'") +
                              "16384:" + error.str() + "16385:" + error.str() + "close:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = path(std::string("fault_") + c.name + ".kdb");
        { KeyedFile create(file, kOutput, kDirect); }
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(fds[0]);
            std::string told;
            {
                KeyedFile f(file, kUpdate, kDirect);
                signal(SIGXFSZ, SIG_IGN);
                const rlimit none{0, RLIM_INFINITY};
                if (setrlimit(RLIMIT_FSIZE, &none) != 0)
                    _exit(5);
                for (int i = 0; i < c.records; ++i) {
                    write_keyed(f.fc(), numbered_key(i), record_data(i));
                    std::vector<RecordRaised> r = take();
                    if (r.empty()) {
                        if (write(fds[1], &i, sizeof i) != sizeof i)
                            _exit(4);
                        continue;
                    }
                    std::ostringstream o;
                    o << i << ":";
                    for (const RecordRaised& x : r)
                        o << x;
                    told += o.str();
                }
                close_file(f.fc());
                std::ostringstream o;
                o << "close:";
                for (const RecordRaised& x : take())
                    o << x;
                told += o.str();
            }
            const int end = -1;
            if (write(fds[1], &end, sizeof end) != sizeof end || write(fds[1], told.data(), told.size()) != ssize_t(told.size()))
                _exit(4);
            _exit(0);
        }
        close(fds[1]);
        std::vector<int> acknowledged;
        int v;
        while (read(fds[0], &v, sizeof v) == sizeof v && v >= 0)
            acknowledged.push_back(v);
        std::string told;
        char chunk[512];
        for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;)
            told.append(chunk, size_t(n));
        close(fds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(told, c.raised);
        {
            KeyedFile f(file, kUpdate, kDirect);
            ASSERT_EQ(f.file.state(), 0u);
            for (int i : acknowledged)
                ASSERT_EQ(read_keyed(f.fc(), numbered_key(i)), numbered_key(i) + record_data(i)) << i;
            ASSERT_TRUE(take().empty());
            write_keyed(f.fc(), "AFTER", record_data(0));
        }
        EXPECT_TRUE(take().empty());
        KeyedFile f(file, kInput, kSequential);
        const std::vector<std::string> keys = read_all(f.fc());
        take();
        EXPECT_GE(keys.size(), acknowledged.size() + 1);
        EXPECT_LE(keys.size(), size_t(c.records) + 1);
    }
}

// A batch commit the store cannot write, seen from the service's side: the handle keeps the
// batch's changes (SQLite gave the transaction up with the failure), so that it still reads
// every record it acknowledged; its CLOSE fails as well, and the next OPEN stores them all.
TEST_F(RecordTest, AHandleWhoseCommitFailedStillReadsWhatItAcknowledged) {
    using namespace plrt::io;
    const std::string file = path("replay.kdb");
    { KeyedFile create(file, kOutput, kDirect); }   // binds the service
    constexpr int kBatch = 16384;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int32_t h = 0;
        if (service<keldrv::OpenFn>(kSv_open)(file.c_str(), &h, 0x1405, keldrv::kAccessUpdate, 1, 0, 0) != 0)
            _exit(2);
        signal(SIGXFSZ, SIG_IGN);
        const rlimit none{0, RLIM_INFINITY};
        if (setrlimit(RLIMIT_FSIZE, &none) != 0)
            _exit(2);
        uint8_t object[6 + kRecsize], buffer[6 + kRecsize], key[6 + kKeyLength];
        int failed_at = -1;
        for (int i = 0; i < kBatch && failed_at < 0; ++i) {
            const std::string r = numbered_key(i) + record_data(i);
            keldrv::put32(object, 6 + kRecsize);
            keldrv::put16(object + 4, keldrv::kCpRecord);
            std::memcpy(object + 6, r.data(), kRecsize);
            uint32_t done = 0;
            if (service<keldrv::InsertKeyFn>(kSv_insert_key)(h, keldrv::kInsertRecord, object, &done, 1) != 0)
                failed_at = i;
        }
        if (failed_at != kBatch - 1)
            _exit(3);
        for (int i = 0; i < kBatch; i += i < kBatch - 100 ? 97 : 1) {
            const std::string k = numbered_key(i), r = k + record_data(i);
            keldrv::put32(key, 6 + kKeyLength);
            keldrv::put16(key + 4, keldrv::kCpKey);
            std::memcpy(key + 6, k.data(), kKeyLength);
            if (service<keldrv::PositionKeyFn>(kSv_position_key)(h, 0, key, keldrv::kKeyEqual, buffer, sizeof buffer) != 0 ||
                std::memcmp(buffer + 6, r.data(), kRecsize) != 0)
                _exit(4);
        }
        if (service<keldrv::CloseFn>(kSv_close)(h) == 0)
            _exit(5);
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    KeyedFile f(file, kInput, kDirect);
    for (int i = 0; i < kBatch; i += 61)
        ASSERT_EQ(read_keyed(f.fc(), numbered_key(i)), numbered_key(i) + record_data(i)) << i;
    ASSERT_EQ(read_keyed(f.fc(), numbered_key(kBatch - 1)), numbered_key(kBatch - 1) + record_data(kBatch - 1));
    EXPECT_TRUE(take().empty());
}

// The change log of a writer that died belongs to its file: a file made anew under the same
// name (the old one removed by hand) starts empty, and none of the old records comes back.
TEST_F(RecordTest, AFileMadeAnewDoesNotTakeTheLogOfTheOneItReplaces) {
    const std::string file = path("anew.kdb");
    { KeyedFile create(file, kOutput, kDirect); }
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(fds[0]);
        writer(file, 0, 1000000, fds[1]);
    }
    close(fds[1]);
    int v, got = 0;
    while (got < 10 && read(fds[0], &v, sizeof v) == sizeof v)
        ++got;
    kill(child, SIGKILL);   // before its first commit: its records are in its log alone
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, 10);
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((file + suffix).c_str());
    { KeyedFile create(file, kOutput, kDirect); }
    KeyedFile f(file, kInput, kSequential);
    EXPECT_EQ(read_all(f.fc()), std::vector<std::string>{});
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
}

// The service keeps a closed file's connection for the next OPEN in the process; a change that
// another process made in between, or a file made anew under the name, is what that OPEN sees.
TEST_F(RecordTest, AFileOpenedAgainSeesWhatOthersChangedSinceItsClose) {
    const std::string file = path("again.kdb");
    {
        KeyedFile f(file, kOutput, kDirect);
        write_keyed(f.fc(), "A", record_data(1));
        write_keyed(f.fc(), "B", record_data(2));
    }
    { KeyedFile f(file, kInput, kDirect); EXPECT_EQ(read_keyed(f.fc(), "A"), padded("A") + record_data(1)); }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        {
            KeyedFile f(file, kUpdate, kDirect);
            rewrite_keyed(f.fc(), "A", record_data(3));
            delete_keyed(f.fc(), "B");
        }
        _exit(record_raised().empty() ? 0 : 3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    {
        KeyedFile f(file, kInput, kSequential);
        EXPECT_EQ(read_all_records(f.fc()), std::vector<std::string>{padded("A") + record_data(3)});
        take();
    }
    // Made anew: the kept connection of the old file must not answer for the new one.
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((file + suffix).c_str());
    { KeyedFile f(file, kOutput, kDirect); write_keyed(f.fc(), "C", record_data(4)); }
    KeyedFile f(file, kInput, kSequential);
    EXPECT_EQ(read_all(f.fc()), std::vector<std::string>{padded("C")});
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
}

// Bytes the process has read through read and pread so far.
uint64_t bytes_read() {
    std::ifstream io("/proc/self/io");
    std::string name;
    uint64_t value = 0;
    while (io >> name >> value)
        if (name == "rchar:")
            return value;
    return 0;
}

// A file closed and opened again in the process reads its records through the connection kept
// from the CLOSE, without reading its pages anew, even when the attribute query of the OPEN (as
// root, SQLite gives the write-ahead log to the file's owner on each open of it) has touched the
// log's status.
TEST_F(RecordTest, AFileOpenedAgainReadsThroughTheConnectionKeptAtClose) {
    const std::string file = path("kept.kdb");
    constexpr int kRecords = 5000;  // some 300 KB of pages, in the write-ahead log
    auto key = [](int i) { return "K" + std::to_string(100000 + i * 7919 % kRecords); };
    {
        KeyedFile f(file, kOutput, kDirect);
        for (int i = 0; i < kRecords; ++i)
            write_keyed(f.fc(), key(i), record_data(i));
    }
    const uint64_t before = bytes_read();
    {
        KeyedFile f(file, kInput, kDirect);
        for (int i = 0; i < kRecords; i += 3)
            ASSERT_EQ(read_keyed(f.fc(), key(i)), padded(key(i)) + record_data(i)) << i;
    }
    EXPECT_LT(bytes_read() - before, 100000u);
    EXPECT_EQ(take(), std::vector<RecordRaised>{});
}

// Two processes writing one keyed file at once (each letting the other read and write it) keep
// every record; two handles reading it let each other read.
TEST_F(RecordTest, TwoProcessesWritingOneKeyedFileKeepEveryRecord) {
    const std::string file = path("two.kdb");
    { KeyedFile create(file, kOutput, kDirect); }
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
        children[c] = fork();
        ASSERT_GE(children[c], 0);
        if (children[c] == 0)
            writer(file, c * 10000, 500, -1, ",SHARE(ALL)");
    }
    for (pid_t child : children) {
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const std::string reading = ",RECSIZE(40),KEYLENGTH(10),KEYLOC(1),SHARE(READ)";
    KeyedFile f(file, kInput, kSequential, kIndexed, reading);
    const std::vector<std::string> keys = read_all(f.fc());
    take();
    ASSERT_EQ(keys.size(), 1000u);
    KeyedFile d(file, kInput, kDirect, kIndexed, reading);
    for (int c = 0; c < 2; ++c)
        for (int i = c * 10000; i < c * 10000 + 500; ++i)
            ASSERT_EQ(read_keyed(d.fc(), numbered_key(i)), numbered_key(i) + record_data(i));
    EXPECT_TRUE(take().empty());
}

const std::string kKeyedTitle = ",RECSIZE(40),KEYLENGTH(10),KEYLOC(1)";

// Share modes: without SHARE (or with SHARE(NONE)) a handle lets no other open the file,
// SHARE(READ) lets others read it, SHARE(ALL) lets others read and write it; and an OPEN is
// refused, with UNDEFINEDFILE 45, when its own mode would deny what a handle open already does.
// The modes go with the handle: after both CLOSEs the file opens alone again.
TEST_F(RecordTest, ShareModesDecideWhichHandlesMayHaveAKeyedFileOpenAtOnce) {
    const std::string file = path("share.kdb");
    { KeyedFile create(file, kOutput, kDirect); }
    struct Case {
        uint8_t first;
        const char* first_share;
        uint8_t second;
        const char* second_share;
        bool refused;
    };
    const Case cases[] = {
        {kInput, "", kInput, "", true},
        {kInput, ",SHARE(NONE)", kInput, ",SHARE(ALL)", true},
        {kInput, ",SHARE(READ)", kInput, ",SHARE(READ)", false},
        {kInput, ",SHARE(READ)", kUpdate, ",SHARE(ALL)", true},    // the first denies writing
        {kUpdate, ",SHARE(ALL)", kInput, ",SHARE(READ)", true},    // the second would deny the first's
        {kUpdate, ",SHARE(ALL)", kUpdate, ",SHARE(ALL)", false},
        {kInput, ",SHARE(ALL)", kInput, ",SHARE(READ)", false},
        {kInput, ",SHARE(ALL)", kInput, "", true},                 // the second would deny reading
        {kOutput, ",SHARE(READ)", kInput, ",SHARE(ALL)", false},
        {kOutput, ",SHARE(READ)", kOutput, ",SHARE(ALL)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + std::string(c.first_share) + " then " + std::to_string(c.second) +
                     c.second_share);
        {
            KeyedFile first(file, c.first, kDirect, kIndexed, kKeyedTitle + c.first_share);
            ASSERT_EQ(first.file.state(), 0u);
            KeyedFile second(file, c.second, kDirect, kIndexed, kKeyedTitle + c.second_share, "KEYG");
        }
        const std::vector<RecordRaised> refused{{17, 18, 45, 0, ""}}, none;
        EXPECT_EQ(take(), c.refused ? refused : none);
        { KeyedFile alone(file, kUpdate, kDirect); }
        EXPECT_TRUE(take().empty());
    }

    // Between processes alike; a holder that is killed leaves no mode behind.
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        KeyedFile holder(file, kUpdate, kDirect);
        const char c = holder.file.state() == 0 ? 'y' : 'n';
        if (write(ready[1], &c, 1) != 1)
            _exit(4);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'y');
    { KeyedFile other(file, kInput, kDirect, kIndexed, kKeyedTitle + ",SHARE(ALL)"); }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 45, 0, ""}}));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(ready[0]);
    close(ready[1]);
    { KeyedFile after(file, kUpdate, kDirect); }
    EXPECT_TRUE(take().empty());
}

// The process out of file descriptors: the service answers "too many open files" to the create
// and to the open, and OPEN raises the process's limit by 20 and tries once more, so that the
// file is created and opened and serves.
TEST_F(RecordTest, OpenRaisesTheHandleLimitWhenTheServiceRunsOutOfDescriptors) {
    const std::string file = path("limit.kdb"), made = path("limit_new.kdb");
    { KeyedFile create(file, kOutput, kDirect); }
    int report[2];
    ASSERT_EQ(pipe(report), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(report[0]);
        std::string told;
        rlimit lim{};
        getrlimit(RLIMIT_NOFILE, &lim);
        lim.rlim_cur = 64;
        if (lim.rlim_max != RLIM_INFINITY && lim.rlim_max < 200)
            _exit(5);
        setrlimit(RLIMIT_NOFILE, &lim);
        std::vector<int> filled;
        // Every descriptor below the limit taken but `spare`; returns the limit then in force.
        auto fill = [&](int spare) {
            for (int fd; (fd = dup(0)) >= 0;)
                filled.push_back(fd);
            for (; spare > 0; --spare) {
                close(filled.back());
                filled.pop_back();
            }
            rlimit now{};
            getrlimit(RLIMIT_NOFILE, &now);
            return now.rlim_cur;
        };
        for (const std::string& name : {file, made}) {
            // The existing file's attributes are read first (with three descriptors, which
            // OPEN does not retry), then the service runs out in its open; the new file's
            // create runs out at once.
            const rlim_t before = fill(name == file ? 3 : 0);
            {
                KeyedFile f(name, name == file ? kUpdate : kOutput, kDirect);
                rlimit now{};
                getrlimit(RLIMIT_NOFILE, &now);
                told += std::to_string(f.file.state()) + "+" + std::to_string(now.rlim_cur - before) + " ";
                write_keyed(f.fc(), "LIMIT", record_data(1));
            }
            KeyedFile f(name, kInput, kDirect);
            told += read_keyed(f.fc(), "LIMIT") == padded("LIMIT") + record_data(1) ? "read " : "lost ";
            for (const RecordRaised& r : take()) {
                std::ostringstream o;
                o << r;
                told += o.str();
            }
        }
        if (write(report[1], told.data(), told.size()) != ssize_t(told.size()))
            _exit(4);
        _exit(0);
    }
    close(report[1]);
    std::string told;
    char chunk[256];
    for (ssize_t n; (n = read(report[0], chunk, sizeof chunk)) > 0;)
        told.append(chunk, size_t(n));
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(told, "0+20 read 0+20 read ");
}

struct ServiceEvent {
    uint32_t event;
    std::string file;
    int32_t recsize;
    bool operator==(const ServiceEvent&) const = default;
};
std::ostream& operator<<(std::ostream& o, const ServiceEvent& e) {
    return o << "(" << e.event << " " << e.file << " " << e.recsize << ")";
}
std::vector<ServiceEvent> g_service_events;
uint32_t g_refuse_service_open = 0, g_take_service_close = 0;

// The program's file-event handler for the service's OPEN (18) and CLOSE (19): records each;
// refuses the OPEN, or takes the CLOSE over, while asked to.
uint32_t service_file_event(Zar2EventBlock* block) {
    auto* b = reinterpret_cast<FileEventBlock*>(block);
    const auto* d = static_cast<const FileEventData*>(b->data);
    g_service_events.push_back({b->event, std::string(d->name, size_t(d->name_length > 0 ? d->name_length : 0)), d->recsize});
    if (b->event == plrt::io::kFileEventServiceOpen)
        b->return_code = g_refuse_service_open;
    if (b->event == plrt::io::kFileEventServiceClose && g_take_service_close)
        b->answer[3] = 1;
    return 0;
}

// A handler of events 18 and 19 sees the service's OPEN (with the file's RECSIZE) and CLOSE of
// a keyed file; one that sets a return code refuses the OPEN (UNDEFINEDFILE 45); one that
// answers the CLOSE has taken it over: the service's handle stays open (and, without SHARE,
// keeps others from the file) until the handler closes it.
TEST_F(RecordTest, TheFileEventHandlerSeesTheServicesOpenAndCloseAndMayTakeThemOver) {
    ConditionToken fc{};
    for (uint32_t slot : {plrt::io::kFileEventServiceOpen, plrt::io::kFileEventServiceClose}) {
        _ZAR2REGEVTHNDLER(slot, service_file_event, &fc);
        ASSERT_TRUE(fc.is_success());
    }
    g_service_events.clear();
    const std::string file = path("events.kdb");
    // OPEN keeps the environment of a file the handler has seen and restores it at the next
    // OPEN: it must be writable, as compiled code's is.
    static EnvironmentBlock indexed = kIndexed;
    {
        KeyedFile f(file, kOutput, kDirect, indexed);
        ASSERT_EQ(f.file.state(), 0u);
        write_keyed(f.fc(), "E", record_data(5));
    }
    g_refuse_service_open = 1;
    { KeyedFile refused(file, kInput, kDirect, indexed, kKeyedTitle, "REFUSED"); }
    g_refuse_service_open = 0;
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 45, 0, ""}}));
    g_take_service_close = 1;
    decltype(FileControlBlock::handle) taken_handle{};
    {
        KeyedFile taken(file, kInput, kDirect, indexed, kKeyedTitle, "TAKEN");
        taken_handle = taken.file.fcb()->handle;
    }
    g_take_service_close = 0;
    { KeyedFile kept_out(file, kInput, kDirect, indexed, kKeyedTitle, "KEPTOUT"); }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 45, 0, ""}}));
    // The handler that took the CLOSE over closes the service's handle itself.
    EXPECT_EQ(plrt::io::service<keldrv::CloseFn>(plrt::io::kSv_close)(taken_handle), 0);
    for (uint32_t slot : {plrt::io::kFileEventServiceOpen, plrt::io::kFileEventServiceClose})
        _ZAR2REGEVTHNDLER(slot, nullptr, &fc);
    EXPECT_EQ(g_service_events, (std::vector<ServiceEvent>{{18, "KEYF", 40}, {19, "KEYF", 40}, {18, "REFUSED", 40},
                                                           {18, "TAKEN", 40}, {19, "TAKEN", 40}, {18, "KEPTOUT", 40}}));
}

// Sequential files of the service (AMTHD(DDM)): records in the order written, read forward and
// backward, read again by their identifier (KEYTO, then KEY), rewritten and deleted.
TEST_F(RecordTest, SequentialServiceFilesKeepTheirRecordsInOrder) {
    const std::string file = path("seq.kdb"), title = "/" + file + ",AMTHD(DDM),RECSIZE(20)";
    static const EnvironmentBlock kConsecutive{kOrgConsecutive, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
    static const EnvironmentBlock kConsecutiveBackwards{kOrgConsecutive, {0, 0, 0, 0, 0, 0, 0x08}, 0, {}};
    auto open = [&](TestFile& f, uint8_t direction, uint8_t keyed, const EnvironmentBlock& env) {
        f.fc.environment = const_cast<EnvironmentBlock*>(&env);
        uint8_t excluded = 0;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                excluded |= bit;
        Open o(&f.fc, {kRecordOpt, uint8_t(direction | kSequential), keyed, 0}, {0x02, excluded, 0, 0}, title);
        return f.state();
    };
    {
        TestFile out("SEQF");
        ASSERT_EQ(open(out, kOutput, 0, kConsecutive), 0u);
        for (const char* r : {"first", "second", "third"})
            write_record(&out.fc, r);
        close_file(&out.fc);
    }
    EXPECT_TRUE(take().empty());
    auto read_all_records = [&](const EnvironmentBlock& env) {
        TestFile in("SEQF");
        EXPECT_EQ(open(in, kInput, 0, env), 0u);
        std::vector<std::string> r;
        for (int i = 0; i < 10; ++i) {
            std::string got = read_record(&in.fc, 20);
            if (!record_raised().empty())
                break;
            r.push_back(got);
        }
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
        close_file(&in.fc);
        return r;
    };
    EXPECT_EQ(read_all_records(kConsecutive), (std::vector<std::string>{"first", "second", "third"}));
    EXPECT_EQ(read_all_records(kConsecutiveBackwards), (std::vector<std::string>{"third", "second", "first"}));
    {
        TestFile upd("SEQF");
        ASSERT_EQ(open(upd, kUpdate, 0x80, kConsecutive), 0u);
        std::string into(20, ' ');
        char id[4];
        Rec(&upd.fc, kRecRead, kRoInto | kRoKeyto).data(into.data(), 20).keyed(id, 4).run();
        Rec(&upd.fc, kRecRead, kRoInto | kRoKeyto).data(into.data(), 20).keyed(id, 4).run();
        EXPECT_EQ(into.substr(0, 6), "second");
        std::string repl = "SECOND";
        Rec(&upd.fc, kRecRewrite, kRoFrom).data(repl.data(), 6).run();
        Rec(&upd.fc, kRecRead, kRoInto | kRoKey).data(into.data(), 20).keyed(id, 4).run();
        EXPECT_EQ(read_record(&upd.fc, 20), "third");
        Rec(&upd.fc, kRecDelete, kRoKey).keyed(id, 4).run();
        char none[4] = {0x7f, 0, 0, 0};
        Rec(&upd.fc, kRecRead, kRoInto | kRoKey).data(into.data(), 20).keyed(none, 4).run();
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 1, 0, std::string("\x7f\0\0\0", 4)}}));
        close_file(&upd.fc);
    }
    EXPECT_EQ(read_all_records(kConsecutive), (std::vector<std::string>{"first", "third"}));
}

// Relative files of the service: records in numbered slots, KEY conditions of occupied, empty and
// missing slots, a sequential WRITE after the last record of an existing file, KEYTO.
TEST_F(RecordTest, RelativeServiceFilesKeepTheirRecordsInSlots) {
    static const EnvironmentBlock kRelative{kOrgRelative, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
    const std::string file = path("rel.kdb");
    auto open = [&](TestFile& f, uint8_t direction, uint8_t access) {
        f.fc.environment = const_cast<EnvironmentBlock*>(&kRelative);
        uint8_t excluded = 0;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                excluded |= bit;
        Open o(&f.fc, {kRecordOpt, uint8_t(direction | access), 0x80, 0}, {0x02, excluded, 0, 0},
               "/" + file + ",RECSIZE(12),RECCOUNT(10)");
        return f.state();
    };
    auto write_at = [](FileConstant* f, std::string key, std::string data) {
        Rec(f, kRecWrite, kRoFrom | kRoKeyfrom).data(data.data(), uint32_t(data.size()))
            .keyed(key.data(), int16_t(key.size())).run();
    };
    {
        TestFile out("RELF");
        ASSERT_EQ(open(out, kOutput, kDirect), 0u);
        write_at(&out.fc, "3", "three");
        write_at(&out.fc, "  7", "seven");
        write_at(&out.fc, "3", "again");
        write_at(&out.fc, "11", "eleven");
        write_at(&out.fc, "4A", "bad");
        close_file(&out.fc);
    }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 2, 0, "         3"},
                                                 {15, 16, 6, 0, "        11"},
                                                 {15, 16, 4, 0, "        11"}}));   // the current number
    {
        TestFile out("RELF");
        ASSERT_EQ(open(out, kOutput, kSequential), 0u);
        write_record(&out.fc, "eight");   // after the last record, 7
        close_file(&out.fc);
    }
    {
        TestFile upd("RELF");
        ASSERT_EQ(open(upd, kUpdate, kDirect), 0u);
        std::string into(12, ' '), k5 = "5", k3 = "3", k7 = "7", three = "THREE";
        Rec(&upd.fc, kRecRead, kRoInto | kRoKey).data(into.data(), 12).keyed(k5.data(), 1).run();
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{15, 16, 1, 0, "         5"}}));
        Rec(&upd.fc, kRecRewrite, kRoFrom | kRoKey).data(three.data(), 5).keyed(k3.data(), 1).run();
        Rec(&upd.fc, kRecDelete, kRoKey).keyed(k7.data(), 1).run();
        close_file(&upd.fc);
    }
    EXPECT_TRUE(take().empty());
    TestFile in("RELF");
    ASSERT_EQ(open(in, kInput, kSequential), 0u);
    std::vector<std::string> got;
    for (int i = 0; i < 5; ++i) {
        std::string into(12, ' ');
        char key[10];
        Rec(&in.fc, kRecRead, kRoInto | kRoKeyto).data(into.data(), 12).keyed(key, 10).run();
        if (!record_raised().empty())
            break;
        got.push_back(std::string(key, 10) + ":" + into.substr(0, size_t(in.fcb()->last_length)));
    }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
    EXPECT_EQ(got, (std::vector<std::string>{"         3:THREE", "         8:eight"}));
    close_file(&in.fc);
}

// READ SET on each class of service file: the pointer to the record in the buffer, and the
// record's length through the statement's length word, records of different lengths read in
// turn (a shorter record after a longer one shows a length left from the earlier read).
TEST_F(RecordTest, ReadSetGivesTheRecordAndItsLengthOnEveryServiceFileClass) {
    static const EnvironmentBlock kConsecutive{kOrgConsecutive, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
    static const EnvironmentBlock kRelative{kOrgRelative, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
    // Each record read with SET until a condition: the bytes at the pointer, as many as the
    // length word gives; the length word must agree with the last record length.
    auto read_set_all = [](FileConstant* f) {
        std::vector<std::string> r;
        for (int i = 0; i < 10; ++i) {
            char* p = nullptr;
            int32_t length = -1;
            Rec read(f, kRecRead, kRoSet);
            read.data(&p, 4);
            read.d.length_word = &length;
            read.run();
            if (!record_raised().empty())
                break;
            EXPECT_NE(p, nullptr);
            EXPECT_EQ(length, plrt::io::fcb_of(f)->last_length);
            r.push_back(p && length >= 0 ? std::string(p, size_t(length)) : "?");
        }
        EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
        return r;
    };
    const std::vector<std::string> records{"a", "bbbbbbbbbbbb", "ccc"};
    auto open = [](TestFile& f, const EnvironmentBlock& env, uint8_t direction, uint8_t keyed, const std::string& title) {
        f.fc.environment = const_cast<EnvironmentBlock*>(&env);
        uint8_t excluded = 0;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                excluded |= bit;
        Open o(&f.fc, {kRecordOpt, uint8_t(direction | kSequential), keyed, 0}, {0x02, excluded, 0, 0}, title);
        return f.state();
    };
    struct Case {
        const char* name;
        const EnvironmentBlock& env;
        uint8_t keyed;
        std::string title;
    };
    for (const Case& c : {Case{"sequential", kConsecutive, 0, "/" + path("set_seq.kdb") + ",AMTHD(DDM),RECSIZE(20)"},
                          Case{"relative", kRelative, 0x80, "/" + path("set_rel.kdb") + ",RECSIZE(12),RECCOUNT(10)"}}) {
        SCOPED_TRACE(c.name);
        {
            TestFile out("SETF");
            ASSERT_EQ(open(out, c.env, kOutput, c.keyed, c.title), 0u);
            for (const std::string& r : records)
                write_record(&out.fc, r);
            close_file(&out.fc);
        }
        TestFile in("SETF");
        ASSERT_EQ(open(in, c.env, kInput, c.keyed, c.title), 0u);
        EXPECT_EQ(read_set_all(&in.fc), records);
        close_file(&in.fc);
    }
    SCOPED_TRACE("keyed");
    const std::string file = path("set_keyed.kdb");
    {
        KeyedFile out(file, kOutput, kSequential);
        for (size_t i = 0; i < records.size(); ++i)
            write_keyed(out.fc(), "K" + std::to_string(i), records[i]);
    }
    KeyedFile in(file, kInput, kSequential);
    std::vector<std::string> expected;
    for (size_t i = 0; i < records.size(); ++i)
        expected.push_back(padded("K" + std::to_string(i)) + records[i]);
    EXPECT_EQ(read_set_all(in.fc()), expected);
}

// STREAM output to a sequential service file: each line is one record; on a PRINT file the ASA
// character becomes line control in front of the line; an empty line is one blank. GET LIST
// reads the records back as lines.
TEST_F(RecordTest, StreamLinesBecomeRecordsOfASequentialServiceFile) {
    static const EnvironmentBlock kConsecutive{kOrgConsecutive, {0, 0, 0, 0, 0, 0, 0}, 0, {}};
    const std::string file = path("lines.kdb"), print = path("print.kdb");
    {
        TestFile out("LINES");
        out.fc.environment = const_cast<EnvironmentBlock*>(&kConsecutive);
        Open o(&out.fc, {0x02, 0x40, 0, 0}, {0x01, 0xA0, 0, 0}, "/" + file + ",AMTHD(DDM),RECSIZE(20)");
        ASSERT_EQ(out.state(), 0u);
        put_list(&out.fc, {"one"});
        put_list(&out.fc, {"two"}, kOptSkip, 1);
        put_list(&out.fc, {}, kOptSkip, 2);
        close_file(&out.fc);
    }
    {
        TestFile out("PRINTED", {0x00, 0x00, 0x44, 0x00});
        out.fc.environment = const_cast<EnvironmentBlock*>(&kConsecutive);
        Open o(&out.fc, {0x02, 0x40, 0x40, 0x04}, {0x01, 0xA0, 0, 0}, "/" + print + ",AMTHD(DDM)", 0, 4);
        ASSERT_EQ(out.state(), 0u);
        put_list(&out.fc, {"ABCDE"});
        put_list(&out.fc, {"X"}, kOptSkip, 2);
        put_list(&out.fc, {"Y"}, kOptSkip, 1);   // the line that passes PAGESIZE 4
        put_list(&out.fc, {"Z"}, kOptSkip, 1);
        close_file(&out.fc);
    }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{21, 22, 32, 0, ""}}));
    auto records = [&](const std::string& name) {
        TestFile in("SEQF");
        in.fc.environment = const_cast<EnvironmentBlock*>(&kConsecutive);
        Open o(&in.fc, {kRecordOpt, kInput | kSequential, 0, 0}, {0x02, 0x60, 0, 0}, "/" + name + ",AMTHD(DDM)");
        std::vector<std::string> r;
        for (int i = 0; i < 10; ++i) {
            std::string got = read_record(&in.fc, 200);
            if (!record_raised().empty())
                break;
            r.push_back(got);
        }
        take();
        close_file(&in.fc);
        return r;
    };
    EXPECT_EQ(records(file), (std::vector<std::string>{"'one' ", "'two' ", " "}));

    // GET LIST reads the lines back, one record a line, and meets the end of the file.
    TestFile in("LINES");
    in.fc.environment = const_cast<EnvironmentBlock*>(&kConsecutive);
    Open o(&in.fc, {0x02, 0x80, 0, 0}, {0x01, 0x60, 0, 0}, "/" + file + ",AMTHD(DDM)");
    ASSERT_EQ(in.state(), 0u);
    StreamStatementBlock g{};
    g.statement_flags = kStmtGet | kStmtList;
    FileRequest r{nullptr, &in.fc, &g, 0};
    current_block(&in.fc)->slots[kSlotStreamStart](&r);
    static const uint8_t kVarying[2] = {kTypeCharVarying, 0};
    std::vector<std::string> items;
    for (int i = 0; i < 3 && g.active; ++i) {
        struct {
            uint16_t length;
            char text[20];
        } v{};
        StringDescriptor d{kDescriptorString, kStrCharVarying, 0, 0, 20};
        g.target = &v;
        g.target_type = kVarying;
        g.target_descriptor = &d;
        g.fcb->head.slots[kSlotGetItem](&r);
        if (g.active)
            items.push_back(std::string(v.text, v.length));
    }
    if (g.fcb) {
        g.call_flags |= kCallEnd;
        g.fcb->head.slots[kSlotGetItem](&r);
    }
    EXPECT_EQ(items, (std::vector<std::string>{"one", "two"}));
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{18, 19, 32, 0, ""}}));
    close_file(&in.fc);
    EXPECT_EQ(records(print), (std::vector<std::string>{"\x0c" "ABCDE ", "\r\n\nX ", "\r\nY ", "\x0c" "Z "}));
}

// ---- Replaying the change log of a file with duplicate keys, through the service's entries ----

using SetAttributeFn = int (*)(const char* name, const char* attribute, const uint8_t* value);
using ForceFn = int (*)(int32_t handle);

std::vector<uint8_t> record_object(const std::string& r) {
    std::vector<uint8_t> o(6 + r.size());
    keldrv::put32(o.data(), uint32_t(o.size()));
    keldrv::put16(o.data() + 4, keldrv::kCpRecord);
    std::memcpy(o.data() + 6, r.data(), r.size());
    return o;
}

// Places the handle on the index-th record (from 0) of a key; false when there is none.
bool on_duplicate(int32_t h, const std::string& key, int index) {
    using namespace plrt::io;
    uint8_t k[6 + kKeyLength], buffer[6 + kRecsize];
    keldrv::put32(k, sizeof k);
    keldrv::put16(k + 4, keldrv::kCpKey);
    std::memcpy(k + 6, padded(key).data(), kKeyLength);
    if (service<keldrv::PositionKeyFn>(kSv_position_key)(h, 0, k, keldrv::kKeyEqual, buffer, sizeof buffer) != 0)
        return false;
    uint32_t done = 0;
    for (int i = 0; i < index; ++i)
        if (service<keldrv::NextFn>(kSv_next_key)(h, 0, buffer, sizeof buffer, 1, &done) != 0)
            return false;
    return std::memcmp(buffer + 6, padded(key).data(), kKeyLength) == 0;
}

// One change of the file: a WRITE of a key (another duplicate), a REWRITE or DELETE of the
// index-th record of a key.
struct DuplicateChange {
    char op;  // 'W', 'R', 'D'
    std::string key;
    int index;
    std::string data;
};
using DuplicateModel = std::map<std::string, std::vector<std::string>>;

// Makes the change on the handle (false when the service refuses it) and in the model.
bool change(int32_t h, const DuplicateChange& c, DuplicateModel& model) {
    using namespace plrt::io;
    const std::string record = padded(c.key) + c.data;
    std::vector<std::string>& records = model[padded(c.key)];
    if (c.op == 'W') {
        uint32_t done = 0;
        records.push_back(record);
        return service<keldrv::InsertKeyFn>(kSv_insert_key)(h, keldrv::kInsertRecord, record_object(record).data(), &done, 1) == 0;
    }
    if (!on_duplicate(h, c.key, c.index))
        return false;
    if (c.op == 'R') {
        records[size_t(c.index)] = record;
        return service<keldrv::ModifyFn>(kSv_modify)(h, 0, record_object(record).data()) == 0;
    }
    records.erase(records.begin() + c.index);
    return service<keldrv::DeleteFn>(kSv_delete_record)(h, 0) == 0;
}

// Every record of the file in key order (duplicates in the order written).
std::vector<std::string> all_records(const std::string& file) {
    using namespace plrt::io;
    std::vector<std::string> records;
    int32_t h = 0;
    if (service<keldrv::OpenFn>(kSv_open)(file.c_str(), &h, 0x1405, keldrv::kAccessInput, 2, 0, 0) != 0)
        return {"OPEN FAILED"};
    uint8_t buffer[6 + kRecsize];
    uint32_t done = 0;
    for (int rc = service<keldrv::PositionFirstFn>(kSv_position_first_key)(h, 0, buffer, sizeof buffer); rc == 0;
         rc = service<keldrv::NextFn>(kSv_next_key)(h, 0, buffer, sizeof buffer, 1, &done))
        records.emplace_back(reinterpret_cast<char*>(buffer + 6), keldrv::get32(buffer) - 6);
    service<keldrv::CloseFn>(kSv_close)(h);
    return records;
}

std::vector<std::string> logs_left(const std::string& file) {
    std::vector<std::string> logs;
    const std::string folder = file.substr(0, file.rfind('/')), prefix = file.substr(file.rfind('/') + 1) + "-kel.";
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d))
            if (!std::strncmp(e->d_name, prefix.c_str(), prefix.size()))
                logs.push_back(folder + "/" + e->d_name);
        closedir(d);
    }
    return logs;
}

std::string file_bytes(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A writer of a file with duplicate keys ends without storing its changes in the file: killed
// before its commit, killed after a commit but before its log was emptied, or with a commit the
// store could not write. The next OPEN replays its log: each record is there exactly once, with
// the content of its last change, and the replay is not repeated by the OPEN after.
TEST_F(RecordTest, AReplayOfAFileWithDuplicateKeysIsExact) {
    using namespace plrt::io;
    const std::vector<DuplicateChange> base{{'W', "D0", 0, std::string(30, 'a')}, {'W', "D0", 0, std::string(30, 'b')},
                                            {'W', "D1", 0, std::string(30, 'c')}, {'W', "D1", 0, std::string(30, 'd')},
                                            {'W', "D1", 0, std::string(30, 'e')}, {'W', "D2", 0, std::string(30, 'f')},
                                            {'W', "D2", 0, std::string(30, 'g')}};
    const std::vector<DuplicateChange> changes{
        {'W', "D0", 0, std::string(30, 'h')}, {'R', "D0", 1, std::string(30, 'i')}, {'R', "D0", 2, std::string(30, 'j')},
        {'W', "D1", 0, std::string(30, 'k')}, {'R', "D1", 1, std::string(30, 'l')}, {'R', "D1", 1, std::string(30, 'm')},
        {'D', "D1", 0, ""},                   {'R', "D2", 0, std::string(30, 'n')}, {'D', "D2", 1, ""},
        {'W', "D2", 0, std::string(30, 'o')}, {'W', "D3", 0, std::string(30, 'p')}, {'W', "D3", 0, std::string(30, 'q')},
        {'D', "D3", 0, ""},                   {'R', "D3", 0, std::string(30, 'r')}};
    enum class End { Killed, KilledAfterCommit, FailedCommit };
    for (const End end : {End::Killed, End::KilledAfterCommit, End::FailedCommit}) {
        SCOPED_TRACE(int(end));
        const std::string file = path("dups" + std::to_string(int(end)) + ".kdb");
        { KeyedFile create(file, kOutput, kDirect); }
        const uint8_t allow[7] = {7, 0, 0, 0, 0x00, 0x14, 0xF1};
        ASSERT_EQ(service<SetAttributeFn>(kSv_set_attribute)(file.c_str(), ".DDM_KEYDUPCP", allow), 0);
        DuplicateModel model;
        int32_t h = 0;
        ASSERT_EQ(service<keldrv::OpenFn>(kSv_open)(file.c_str(), &h, 0x1405, keldrv::kAccessUpdate, 1, 0, 0), 0);
        for (const DuplicateChange& c : base)
            ASSERT_TRUE(change(h, c, model));
        ASSERT_EQ(service<keldrv::CloseFn>(kSv_close)(h), 0);
        DuplicateModel expected = model;
        for (const DuplicateChange& c : changes) {
            // What the child's changes leave (the child makes them in its own copy of the model).
            std::vector<std::string>& r = expected[padded(c.key)];
            if (c.op == 'W')
                r.push_back(padded(c.key) + c.data);
            else if (c.op == 'R')
                r[size_t(c.index)] = padded(c.key) + c.data;
            else
                r.erase(r.begin() + c.index);
        }
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (service<keldrv::OpenFn>(kSv_open)(file.c_str(), &h, 0x1405, keldrv::kAccessUpdate, 1, 0, 0) != 0)
                _exit(2);
            if (end == End::FailedCommit) {
                signal(SIGXFSZ, SIG_IGN);
                const rlimit none{0, RLIM_INFINITY};
                if (setrlimit(RLIMIT_FSIZE, &none) != 0)
                    _exit(2);
            }
            DuplicateModel m = model;
            for (const DuplicateChange& c : changes)
                if (!change(h, c, m))
                    _exit(3);
            if (end == End::FailedCommit)
                _exit(service<keldrv::CloseFn>(kSv_close)(h) != 0 ? 0 : 4);
            if (end == End::KilledAfterCommit) {
                // The state of a writer ended between its commit and the emptying of its log.
                const std::vector<std::string> logs = logs_left(file);
                if (logs.size() != 1)
                    _exit(5);
                const std::string saved = file_bytes(logs[0]);
                if (service<ForceFn>(kSv_force)(h) != 0)
                    _exit(6);
                const int fd = open(logs[0].c_str(), O_WRONLY);
                if (fd < 0 || pwrite(fd, saved.data(), saved.size(), 0) != ssize_t(saved.size()))
                    _exit(7);
            }
            ::kill(::getpid(), SIGKILL);
        }
        int status = 0;
        waitpid(child, &status, 0);
        if (end == End::FailedCommit)
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        else
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
        std::vector<std::string> want;
        for (const auto& [key, records] : expected)
            want.insert(want.end(), records.begin(), records.end());
        EXPECT_EQ(all_records(file), want);
        EXPECT_EQ(logs_left(file), std::vector<std::string>{});
        EXPECT_EQ(all_records(file), want);
    }
}

// A change log of the earlier layout (entries naming records by key alone) is not applied: the
// OPEN of its file is refused, and the file and the log stay as they are until the log goes.
TEST_F(RecordTest, AChangeLogOfAnEarlierLayoutRefusesTheOpen) {
    const std::string file = path("oldlog.kdb"), log = file + "-kel.1.1";
    {
        KeyedFile f(file, kOutput, kDirect);
        write_keyed(f.fc(), "A", std::string(30, 'a'));
    }
    std::string entry(4, '\0');
    entry += '\x01';
    entry += std::string("\x0a\0\0\0", 4) + padded("B") + std::string(30, 'b');
    keldrv::put32(reinterpret_cast<uint8_t*>(entry.data()), uint32_t(entry.size() - 4));
    {
        std::ofstream o(log, std::ios::binary);
        o << entry << std::string(4, '\0');
    }
    { KeyedFile f(file, kUpdate, kDirect); }
    EXPECT_EQ(take(), (std::vector<RecordRaised>{{17, 18, 45, 0, ""}}));  // as a damaged file
    EXPECT_EQ(file_bytes(log), entry + std::string(4, '\0'));
    ::unlink(log.c_str());
    KeyedFile f(file, kInput, kSequential);
    EXPECT_EQ(read_all(f.fc()), std::vector<std::string>{padded("A")});
    take();
}

}  // namespace
