// Keyed files: 100,000 records of 100 bytes with 10-byte keys written in random key order to a
// keyed file of the record-file service (WRITE FROM KEYFROM through the file operation vector,
// as compiled code does it), read back in another random key order (READ INTO KEY), then read
// in key order (sequential READ INTO). Two peers do the same: a GnuCOBOL program on an
// ORGANIZATION INDEXED file (keyed_files.cob), and the same statements done directly through
// SQLite's C API on a table of the same shape, in transactions of 16384 writes as the service
// commits them.
//
// Every side takes the records and the keys from the same two text files (one a line), as the
// GnuCOBOL program reads them with line-sequential READs, and writes each record it reads to an
// output file; the three output files must be the same bytes (MISMATCH and exit status 1
// otherwise, before any timing). Then the sides take turns,
// `rounds` times, each from a new file, and each keeps its best time. RESULT lines: our time /
// GnuCOBOL's, and our time / SQLite's.
//
//   bench_keyed_files [records] [folder] [rounds]
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plrt/io/io.h"
#include "rt/record.h"

// The file routines' storage (the library's takes it from the core's user heap, which needs an
// enclave): zeroed blocks of the C heap.
void* plrt::io::get_storage(uint32_t size) { return std::calloc(1, size ? size : 1); }
void plrt::io::free_storage(void* address) { std::free(address); }

namespace {

constexpr int kKey = 10, kRecord = 100;

double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void remove_files(const std::string& base) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((base + suffix).c_str());
}

std::string read_whole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The text files of the records and of the probing keys, read a line at a time.
struct Inputs {
    std::string records, probes;
};

class Lines {
public:
    explicit Lines(const std::string& path) : f_(std::fopen(path.c_str(), "rb")) {}
    ~Lines() {
        if (f_)
            std::fclose(f_);
    }
    Lines(const Lines&) = delete;
    Lines& operator=(const Lines&) = delete;
    // The next line (without its line end), or null at the end.
    const char* next() { return f_ && std::fgets(line_, sizeof line_, f_) ? line_ : nullptr; }

private:
    std::FILE* f_;
    char line_[256];
};

// The records (100 characters each) in loading order, and the keys in probing order.
struct Data {
    std::vector<std::string> records, probes;
};

Data make_data(int n) {
    std::mt19937_64 rng(20261227);
    Data d;
    std::vector<std::string> keys;
    std::vector<uint64_t> numbers;
    while (int(numbers.size()) < n) {
        numbers.push_back(rng() % 10000000000ull);
        if (numbers.size() == size_t(n)) {
            std::sort(numbers.begin(), numbers.end());
            numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        }
    }
    std::shuffle(numbers.begin(), numbers.end(), rng);
    // No blank: a line-sequential COBOL file drops the blanks that end a record.
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.,-";
    for (uint64_t v : numbers) {
        char key[kKey + 1];
        std::snprintf(key, sizeof key, "%010llu", static_cast<unsigned long long>(v));
        std::string r(key);
        while (r.size() < size_t(kRecord))
            r += kLetters[rng() % (sizeof kLetters - 1)];
        d.records.push_back(r);
        keys.push_back(key);
    }
    std::shuffle(keys.begin(), keys.end(), rng);
    d.probes = keys;
    return d;
}

// ---- Our side: record statements through the file operation vector ----

const EnvironmentBlock kIndexed{kOrgIndexed, {0, 0, 0, 0, 0, 0, 0}, 0, {}};

struct File {
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{};
    uint8_t name[6] = {4, 0, 'K', 'E', 'Y', 'S'};
    File() {
        fc.current_block_word = &current_block_word;
        fc.declared.b[2] = 0x04;
        fc.name = reinterpret_cast<const FileName*>(name);
        fc.environment = const_cast<EnvironmentBlock*>(&kIndexed);
    }
    void open(uint8_t direction, uint8_t access, const std::string& title) {
        OpenOptions o{};
        o.attributes.b[0] = 0x01;
        o.attributes.b[1] = uint8_t(direction | access);
        o.attributes.b[2] = 0x80;
        o.excluded.b[0] = 0x02;
        for (uint8_t bit : {0x80, 0x40, 0x20})
            if (!(direction & bit))
                o.excluded.b[1] |= bit;
        StringDescriptor d{2, kStrCharacter, 0, 0, uint32_t(title.size())};
        o.title = title.data();
        o.title_descriptor = &d;
        FileRequest r{nullptr, &fc, &o, 0};
        current_block(&fc)->slots[kSlotOpenFile](&r);
    }
    void close() {
        FileRequest r{nullptr, &fc, nullptr, 0};
        current_block(&fc)->slots[kSlotCloseFile](&r);
    }
};

struct Statement {
    RecordStatement d{};
    RecordOperand op{};
    KeyOperand key{};
    FileRequest r{};
    Statement(FileConstant* f, uint8_t kind, uint8_t statement, uint8_t options) {
        d.kind = kind;
        d.statements[1] = statement;
        d.options[1] = options;
        d.record = &op;
        d.key = &key;
        r.file = f;
        r.operand = &d;
    }
    void run() { current_block(r.file)->slots[d.kind / 4 - 3](&r); }
};

bool ours(const Inputs& in, int n, const std::string& db, const std::string& out_path) {
    remove_files(db);
    const std::string title = "/" + db + ",RECSIZE(100),KEYLENGTH(10),KEYLOC(1)";
    File f;
    f.open(0x40, 0x04, title);  // DIRECT OUTPUT
    char record[kRecord];
    Statement write(&f.fc, kRecWrite, kStmWrite, kRoFrom | kRoKeyfrom);
    write.op = {record, kOperandFixed, 0, {0, 0}, kRecord};
    write.key = {record, 0, 0, kKey};
    Lines records(in.records);
    while (const char* r = records.next()) {
        std::memcpy(record, r, kRecord);
        write.run();
    }
    f.close();
    FILE* out = std::fopen(out_path.c_str(), "wb");
    if (!out)
        return false;
    f.open(0x80, 0x04, title);  // DIRECT INPUT
    char into[kRecord + 1];
    into[kRecord] = '\n';
    char key[kKey];
    Statement read_key(&f.fc, kRecRead, kStmRead, kRoInto | kRoKey);
    read_key.op = {into, kOperandFixed, 0, {0, 0}, kRecord};
    read_key.key = {key, 0, 0, kKey};
    Lines probes(in.probes);
    while (const char* k = probes.next()) {
        std::memcpy(key, k, kKey);
        read_key.run();
        std::fwrite(into, 1, kRecord + 1, out);
    }
    f.close();
    f.open(0x80, 0x08, title);  // SEQUENTIAL INPUT
    Statement read(&f.fc, kRecRead, kStmRead, kRoInto);
    read.op = {into, kOperandFixed, 0, {0, 0}, kRecord};
    read.d.key = nullptr;
    for (int i = 0; i < n; ++i) {
        read.run();
        std::fwrite(into, 1, kRecord + 1, out);
    }
    f.close();
    return std::fclose(out) == 0;
}

// ---- SQLite's C API ----

bool direct_sqlite(const Inputs& in, const std::string& db_path, const std::string& out_path) {
    remove_files(db_path);
    sqlite3* db = nullptr;
    if (sqlite3_open(db_path.c_str(), &db) != SQLITE_OK)
        return false;
    sqlite3_exec(db, "PRAGMA page_size=8192; PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL; PRAGMA cache_size=-32768; PRAGMA wal_autocheckpoint=5000;", nullptr, nullptr,
                 nullptr);
    sqlite3_exec(db,
                 "CREATE TABLE records(number INTEGER PRIMARY KEY, key BLOB, data BLOB NOT NULL);"
                 "CREATE UNIQUE INDEX records_by_key ON records(key);",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO records(key, data) VALUES(?1, ?2)", -1, &insert, nullptr);
    // The service commits its changes in transactions of 16384 (and keeps a change log that makes
    // each acknowledged one durable); the peer commits in the same transactions, without a log.
    int in_batch = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Lines records(in.records);
    while (const char* r = records.next()) {
        if (++in_batch == 16384) {
            sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
            in_batch = 0;
        }
        sqlite3_bind_blob(insert, 1, r, kKey, SQLITE_STATIC);
        sqlite3_bind_blob(insert, 2, r, kRecord, SQLITE_STATIC);
        if (sqlite3_step(insert) != SQLITE_DONE)
            return false;
        sqlite3_reset(insert);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(insert);
    FILE* out = std::fopen(out_path.c_str(), "wb");
    sqlite3_stmt* by_key = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records WHERE key = ?1", -1, &by_key, nullptr);
    // Reads too run in transactions of 16384, as the service's do.
    in_batch = 0;
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    Lines probes(in.probes);
    while (const char* k = probes.next()) {
        if (++in_batch == 16384) {
            sqlite3_exec(db, "COMMIT; BEGIN", nullptr, nullptr, nullptr);
            in_batch = 0;
        }
        sqlite3_bind_blob(by_key, 1, k, kKey, SQLITE_STATIC);
        if (sqlite3_step(by_key) != SQLITE_ROW)
            return false;
        std::fwrite(sqlite3_column_blob(by_key, 0), 1, kRecord, out);
        std::fputc('\n', out);
        sqlite3_reset(by_key);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(by_key);
    sqlite3_stmt* all = nullptr;
    sqlite3_prepare_v2(db, "SELECT data FROM records ORDER BY key", -1, &all, nullptr);
    while (sqlite3_step(all) == SQLITE_ROW) {
        std::fwrite(sqlite3_column_blob(all, 0), 1, kRecord, out);
        std::fputc('\n', out);
    }
    sqlite3_finalize(all);
    sqlite3_close(db);
    return std::fclose(out) == 0;
}

// ---- GnuCOBOL ----

bool cobol(const std::string& program, const std::string& folder, const std::string& out_path) {
    remove_files(folder + "/indexed");
    remove_files(folder + "/indexed.1");
    const std::string cmd = "env KB_INDEXED=" + folder + "/indexed KB_RECORDS=" + folder + "/records.txt KB_PROBES=" +
                            folder + "/probes.txt KB_OUTPUT=" + out_path + " " + program;
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    const int n = argc > 1 ? std::atoi(argv[1]) : 100000;
    std::string folder = argc > 2 ? argv[2] : "";
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 3;
    if (folder.empty()) {
        char tmpl[] = "/tmp/bench_keyed_XXXXXX";
        folder = mkdtemp(tmpl);
    }
    KVAPPTCA.open_files = nullptr;
    const Data d = make_data(n);
    {
        std::ofstream recs(folder + "/records.txt"), probes(folder + "/probes.txt");
        for (const std::string& r : d.records)
            recs << r << "\n";
        for (const std::string& k : d.probes)
            probes << k << "\n";
    }
    const Inputs in{folder + "/records.txt", folder + "/probes.txt"};
    const std::string db = folder + "/keys.kdb", peer_db = folder + "/peer.db";
    const std::string out_ours = folder + "/ours.out", out_sqlite = folder + "/sqlite.out", out_cobol = folder + "/cobol.out";

    bool failed = false;
    if (!ours(in, n, db, out_ours) || !direct_sqlite(in, peer_db, out_sqlite)) {
        std::fprintf(stderr, "MISMATCH keyed.files: a side failed to run\n");
        return 1;
    }
    const std::string expected = read_whole(out_ours);
    if (expected.size() != size_t(2 * n * (kRecord + 1)) || read_whole(out_sqlite) != expected) {
        std::fprintf(stderr, "MISMATCH keyed.files: the records read through the service differ from SQLite's\n");
        failed = true;
    }
#ifdef COBOL_KEYED
    const bool have_cobol = cobol(COBOL_KEYED, folder, out_cobol);
    if (!have_cobol || read_whole(out_cobol) != expected) {
        std::fprintf(stderr, "MISMATCH keyed.files: the GnuCOBOL peer's records differ\n");
        failed = true;
    }
#else
    const bool have_cobol = false;
    std::printf("GnuCOBOL (cobc) was not found at configure time: no GnuCOBOL figure\n");
#endif
    if (failed)
        return 1;

    double best_ours = 1e30, best_sqlite = 1e30, best_cobol = 1e30;
    for (int r = 0; r < rounds; ++r) {
        auto t = std::chrono::steady_clock::now();
        ours(in, n, db, out_ours);
        best_ours = std::min(best_ours, seconds_since(t));
        t = std::chrono::steady_clock::now();
        direct_sqlite(in, peer_db, out_sqlite);
        best_sqlite = std::min(best_sqlite, seconds_since(t));
#ifdef COBOL_KEYED
        t = std::chrono::steady_clock::now();
        cobol(COBOL_KEYED, folder, out_cobol);
        best_cobol = std::min(best_cobol, seconds_since(t));
#endif
    }
    std::printf("keyed files: %d records of %d bytes, written, read by key, read in key order (best of %d)\n", n,
                kRecord, rounds);
    std::printf("  record-file service  %8.3f s\n", best_ours);
    std::printf("  SQLite C API         %8.3f s\n", best_sqlite);
    if (have_cobol)
        std::printf("  GnuCOBOL INDEXED     %8.3f s\n", best_cobol);
    if (have_cobol)
        std::printf("RESULT keyed.files|GnuCOBOL INDEXED|%.2f|<=1.00\n", best_ours / best_cobol);
    std::printf("RESULT keyed.files|SQLite C API|%.2f|<=1.50\n", best_ours / best_sqlite);
    std::string cmd = "rm -rf '" + folder + "'";
    if (argc <= 2)
        (void)std::system(cmd.c_str());
    return 0;
}
