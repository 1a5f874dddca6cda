// KELDRV: the record-file service, over SQLite. Each service file is one SQLite database in WAL
// mode, so that a keyed file is a database any SQLite shell opens:
//
//   attributes(name TEXT PRIMARY KEY, value BLOB)   the file's 13 attributes as service objects
//   records(number INTEGER PRIMARY KEY, key BLOB, data BLOB NOT NULL)
//   records_by_key ON records(key [, number])       keyed files: UNIQUE on key without duplicates
//
// A record's number is its identifier (sequential files: the order of insertion; relative
// files: its slot). A keyed file's key is the KEYLENGTH bytes of the data at KEYLOC, kept in
// their own column for the index.
//
// Changes of a keyed file are gathered in one SQLite transaction of the handle, committed every
// kBatch changes and at CLOSE. Before a change is acknowledged it is appended to the handle's
// change log (<file>-kel.<pid>, held under an exclusive lock while the handle lives), emptied at
// each commit: once an entry that changes the file has answered 0, the change survives the end
// of the process, however it ends. The next open of the file finds the logs that no living
// handle holds and applies them again; applying is idempotent (records by their keys).
// docs/keldrv.md tells the service's rules in full.
#include <dirent.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "keldrv/keldrv.h"

using namespace keldrv;

namespace {

thread_local uint8_t t_reply[64];
thread_local uint32_t t_reply_length;

int reply(uint16_t code_point, int rc = 8) {
    put32(t_reply, 6);
    put16(t_reply + 4, code_point);
    t_reply_length = 6;
    return rc;
}

uint16_t code_of(int sqlite_rc, bool writing) {
    switch (sqlite_rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR: return writing ? kRpWriteFailed : kRpReadFailed;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB: return kRpDamaged;
    case SQLITE_READONLY: return kRpReadOnly;
    case SQLITE_CANTOPEN: return kRpPathNotFound;
    case SQLITE_CONSTRAINT: return kRpDuplicateKey;
    default: return writing ? kRpWriteFailed : kRpReadFailed;
    }
}

enum class Mode { BeforeFirst, On, Before, AfterLast };

struct Handle {
    sqlite3* db = nullptr;
    uint16_t file_class = 0;
    uint32_t key_length = 0, key_location = 0;
    bool descending = false, duplicates = false, writable = false;
    int32_t recsize = 0;
    uint32_t slots = 0;
    Mode mode = Mode::BeforeFirst;
    int64_t number = 0;          // the cursor's record
    std::vector<uint8_t> key;
    bool deleted = false;        // the current record was deleted
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements;  // texts: literals of this file
    std::string name;            // the file's name as OPEN was given it
    int share = -1;              // the file, opened for the locks of the handle's share mode
    int log = -1;                // the change log of a keyed file open for changes
    std::string log_path;
    int log_error = 0;           // why the log could not be opened
    uint8_t* map = nullptr;      // the log, mapped: entries from its start, a zero word after them
    uint32_t map_used = 0;
    sqlite3_stmt* scan = nullptr;  // a sequential read in progress: its next row is the next record
    bool scan_forward = true;
    bool in_transaction = false, write_transaction = false;
    uint32_t pending = 0;        // changes (or reads) since the transaction began
    bool keyed() const { return file_class != kClassSequential && file_class != kClassRelative; }
};

std::mutex g_handles_lock;
std::vector<Handle*> g_handles;   // handle n is g_handles[n - 1]; a closed handle's slot is taken again

// ---- Connections kept after CLOSE ----
// CLOSE keeps a handle's connection, with its page cache and its prepared statements, for the
// next OPEN of the same file in this process, so that a program that writes a file, closes it
// and opens it again to read it does not read every page anew. A kept connection is taken again
// only by the process that kept it, and only while the file and its write-ahead log are as they
// were when it was kept (device, inode, size, time of change): a file that was written since,
// replaced or changed behind SQLite's back is opened anew. An INPUT handle may take a
// connection that was open for changes; it changes nothing through it.
struct Kept {
    sqlite3* db;
    std::vector<std::pair<const char*, sqlite3_stmt*>> statements;
    bool writable;
    pid_t pid;
    std::string name;
    struct stat file, wal;
};
// Under g_handles_lock; never destroyed, so that it outlives the service's own end (below).
std::vector<Kept>& g_kept = *new std::vector<Kept>;
constexpr size_t kKeptConnections = 4;

void stat_file(const std::string& name, struct stat& file, struct stat& wal) {
    std::memset(&file, 0, sizeof file);
    std::memset(&wal, 0, sizeof wal);
    ::stat(name.c_str(), &file);
    ::stat((name + "-wal").c_str(), &wal);
}

bool unchanged(const struct stat& a, const struct stat& b, bool status_time) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           (!status_time || (a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec));
}

void close_connection(sqlite3* db, std::vector<std::pair<const char*, sqlite3_stmt*>>& statements) {
    for (auto& kept : statements)
        sqlite3_finalize(kept.second);
    statements.clear();
    sqlite3_close(db);
}

// Closes the kept connections of a file (all of this process's when name is null). The caller
// holds g_handles_lock.
void forget_kept(const char* name) {
    for (size_t i = 0; i < g_kept.size();) {
        Kept& k = g_kept[i];
        if (k.pid == ::getpid() && (!name || k.name == name)) {
            close_connection(k.db, k.statements);
            g_kept.erase(g_kept.begin() + long(i));
        } else {
            ++i;
        }
    }
}

// A kept connection of the file that serves a handle that reads (and writes, when `writes`);
// null when there is none. Kept connections of the file that cannot serve are closed.
sqlite3* take_kept(const std::string& name, bool writes, std::vector<std::pair<const char*, sqlite3_stmt*>>& statements) {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    struct stat file, wal;
    stat_file(name, file, wal);
    for (size_t i = 0; i < g_kept.size(); ++i) {
        Kept& k = g_kept[i];
        if (k.pid != ::getpid() || k.name != name)
            continue;
        // The log's time of status change is not compared: SQLite gives the log to the database's
        // owner (fchown) each time a process running as root opens it (an attribute query, a
        // recovery), which changes that time and nothing else.
        if ((k.writable || !writes) && unchanged(k.file, file, true) && unchanged(k.wal, wal, false)) {
            sqlite3* db = k.db;
            statements = std::move(k.statements);
            g_kept.erase(g_kept.begin() + long(i));
            return db;
        }
    }
    forget_kept(name.c_str());
    return nullptr;
}

// Keeps the connection of a handle whose changes are all committed.
void keep(Handle* h) {
    Kept k{h->db, std::move(h->statements), h->writable, ::getpid(), h->name, {}, {}};
    stat_file(h->name, k.file, k.wal);
    std::lock_guard<std::mutex> guard(g_handles_lock);
    g_kept.push_back(std::move(k));
    while (g_kept.size() > kKeptConnections) {
        close_connection(g_kept.front().db, g_kept.front().statements);
        g_kept.erase(g_kept.begin());
    }
    h->db = nullptr;
}

// SQLite's count of the memory it holds takes a global mutex around every allocation and
// release, and the build of SQLite the service runs on has no per-connection lookaside, so each
// statement allocates and frees several blocks: some tenth of the instructions of a WRITE or a
// READ by key. The service needs no such count; it turns it off when it is loaded before the
// process has used SQLite (a program that initialised SQLite itself keeps its settings: the
// call then changes nothing).
__attribute__((constructor)) void no_memory_count() { sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0); }

// The kept connections go with the service.
__attribute__((destructor)) void close_kept() {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    forget_kept(nullptr);
}

// Reply code point of an OPEN that the share mode of a handle open on the file, or its own,
// excludes.
constexpr uint16_t kRpInUse = 0x1247;

// The share modes of OPEN: 1 lets no other handle open the file, 2 lets others read it, 3 lets
// others read and write it. Each handle holds shared locks on marker bytes of the file (far
// beyond the bytes SQLite locks, from 1 GB on): whether it reads, writes, and what it denies.
// The locks are open-file-description locks, which belong to the handle's own descriptor, so
// that the modes hold between handles of one process as between processes, and go with the
// handle however its process ends.
constexpr off_t kShareBytes = 0x7fff0000;
enum : off_t { kShareReads, kShareWrites, kShareDeniesRead, kShareDeniesWrite };

bool share_lock(int fd, off_t marker) {
    struct flock l {};
    l.l_type = F_RDLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kShareBytes + marker;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_SETLK, &l) == 0;
}

// Whether another handle holds the marker.
bool share_held(int fd, off_t marker) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kShareBytes + marker;
    l.l_len = 1;
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// Takes the markers of a handle that reads and/or writes the file with a share mode; 0, or the
// reply code point that refuses the open. The test and the taking run under an exclusive lock of
// the descriptor (flock, apart from the markers), so that two opens cannot both pass.
uint16_t take_share(Handle* h, const char* name, bool reads, bool writes, uint32_t mode) {
    h->share = ::open(name, O_RDONLY | O_CLOEXEC);
    if (h->share < 0)
        return errno == EMFILE || errno == ENFILE ? kRpTooManyFiles : kRpPathNotFound;
    const bool deny_read = mode != 2 && mode != 3, deny_write = mode != 3;
    ::flock(h->share, LOCK_EX);
    const bool refused = (reads && share_held(h->share, kShareDeniesRead)) ||
                         (writes && share_held(h->share, kShareDeniesWrite)) ||
                         (deny_read && share_held(h->share, kShareReads)) ||
                         (deny_write && share_held(h->share, kShareWrites));
    bool taken = !refused;
    if (taken && reads)
        taken = share_lock(h->share, kShareReads);
    if (taken && writes)
        taken = share_lock(h->share, kShareWrites);
    if (taken && deny_read)
        taken = share_lock(h->share, kShareDeniesRead);
    if (taken && deny_write)
        taken = share_lock(h->share, kShareDeniesWrite);
    ::flock(h->share, LOCK_UN);
    if (taken)
        return 0;
    ::close(h->share);
    h->share = -1;
    return refused ? kRpInUse : uint16_t(kRpPathNotFound);
}

Handle* handle_of(int32_t h) {
    std::lock_guard<std::mutex> guard(g_handles_lock);
    if (h <= 0 || size_t(h) > g_handles.size())
        return nullptr;
    return g_handles[size_t(h) - 1];
}

// A prepared statement for one call: of its own, or one of the handle's that is kept prepared
// (reset after the call).
struct Stmt {
    sqlite3_stmt* s = nullptr;
    int rc;
    bool kept = false;
    Stmt(sqlite3* db, const char* sql) { rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    // The handle's statements are found by their text (the same literal, mostly).
    Stmt(Handle* h, const char* sql) : kept(true) {
        for (auto& [text, statement] : h->statements)
            if (text == sql || !std::strcmp(text, sql)) {
                s = statement;
                rc = SQLITE_OK;
                return;
            }
        rc = sqlite3_prepare_v3(h->db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc == SQLITE_OK)
            h->statements.emplace_back(sql, s);
    }
    ~Stmt() {
        if (!kept)
            sqlite3_finalize(s);
        else if (s)
            sqlite3_reset(s);
    }
    // The bytes bound stay the caller's until the call has stepped the statement.
    Stmt& blob(int i, const void* p, int n) {
        sqlite3_bind_blob(s, i, n ? p : "", n, SQLITE_STATIC);
        return *this;
    }
    Stmt& integer(int i, int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    Stmt& text(int i, const char* t) {
        sqlite3_bind_text(s, i, t, -1, SQLITE_TRANSIENT);
        return *this;
    }
    int step() { return rc == SQLITE_OK ? sqlite3_step(s) : rc; }
};

int exec(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }
void configure(sqlite3* db);

// Ends a sequential read in progress: any other operation places the cursor itself.
void end_scan(Handle* h) {
    if (h->scan) {
        sqlite3_finalize(h->scan);
        h->scan = nullptr;
    }
}

// ---- The change log of keyed files ----

constexpr uint32_t kBatch = 16384;
enum : uint8_t { kLogInsert = 1, kLogDelete = 2, kLogModify = 3 };

// The change log is a file of kLogSize bytes, allocated when the handle opens it and mapped
// shared: an entry stored in the mapping is in the system's cache of the file at once, and
// outlives the process however it ends, without a call into the system per change.
//
// It begins with a header {8 bytes kLogMagic, u64 the log's identity, u32 its generation}; the
// entries follow. Each entry names the record it changes by its number, so that a replay on a
// file with duplicate keys changes that record alone. The generation goes up each time a commit
// empties the log, and each commit stores the log's identity and generation in the table
// kel_logs in the same transaction: a log whose generation the file has already stored was
// committed (its writer ended between the commit and emptying the log) and is not applied again.
constexpr uint32_t kLogSize = 8u << 20;
constexpr uint32_t kLogHeader = 24;
constexpr char kLogMagic[8] = {'K', 'E', 'L', 'L', 'O', 'G', '2', '\n'};

void put64(uint8_t* p, uint64_t v) {
    put32(p, uint32_t(v));
    put32(p + 4, uint32_t(v >> 32));
}
uint64_t get64(const uint8_t* p) { return get32(p) | uint64_t(get32(p + 4)) << 32; }

int commit(Handle* h);

// Appends one entry {u32 length of what follows, op, u64 record number, u32 key length, key,
// data}; the length is stored last, so that an entry cut short by the end of its writer is no
// entry. False when the log cannot take it.
bool log_change(Handle* h, uint8_t op, int64_t number, const uint8_t* key, uint32_t key_length, const uint8_t* data,
                uint32_t n) {
    const uint32_t need = 4 + 1 + 8 + 4 + key_length + n;
    if (h->map_used + need + 4 > kLogSize - kLogHeader && commit(h) != SQLITE_OK)
        return false;
    if (need + 4 > kLogSize - kLogHeader)
        return false;
    uint8_t* e = h->map + kLogHeader + h->map_used;
    put32(e + need, 0);
    e[4] = op;
    put64(e + 5, uint64_t(number));
    put32(e + 13, key_length);
    std::memcpy(e + 17, key, key_length);
    if (n)
        std::memcpy(e + 17 + key_length, data, n);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    put32(e, need - 4);
    h->map_used += need;
    return true;
}

bool apply_log(sqlite3* db, const uint8_t* bytes, size_t size);

// Stores in the transaction of changes that the handle's log, up to its present generation,
// is in the file.
int note_log(Handle* h) {
    int rc = exec(h->db, "CREATE TABLE IF NOT EXISTS kel_logs(id INTEGER PRIMARY KEY, generation INTEGER NOT NULL)");
    if (rc != SQLITE_OK)
        return rc;
    Stmt q(h->db, "INSERT OR REPLACE INTO kel_logs(id, generation) VALUES(?1, ?2)");
    q.integer(1, int64_t(get64(h->map + 8))).integer(2, get32(h->map + 16));
    rc = q.step();
    return rc == SQLITE_DONE ? SQLITE_OK : rc;
}

// Commits the handle's transaction; after a transaction of changes, empties its log. A commit
// that fails (the store cannot write) keeps the log, and so the changes, for a later commit or
// the next open; when SQLite gave up the transaction with the failure, the handle's next one
// starts with the log's changes again, so that the handle goes on seeing every change it
// acknowledged and its next commit holds them.
int commit(Handle* h) {
    end_scan(h);
    if (!h->in_transaction)
        return SQLITE_OK;
    int rc = h->write_transaction && h->map ? note_log(h) : SQLITE_OK;
    if (rc == SQLITE_OK)
        rc = exec(h->db, "COMMIT");
    if (rc != SQLITE_OK) {
        if (sqlite3_get_autocommit(h->db)) {
            h->in_transaction = h->write_transaction = false;
            if (h->map && h->map_used && exec(h->db, "BEGIN IMMEDIATE") == SQLITE_OK) {
                h->in_transaction = h->write_transaction = true;
                apply_log(h->db, h->map + kLogHeader, h->map_used);
            }
        }
        return rc;
    }
    const bool changes = h->write_transaction;
    h->in_transaction = h->write_transaction = false;
    h->pending = 0;
    if (changes && h->map) {
        // Emptied before the generation moves on: a log of the next generation never holds
        // the entries of the one committed.
        put32(h->map + kLogHeader, 0);
        h->map_used = 0;
        __atomic_thread_fence(__ATOMIC_RELEASE);
        put32(h->map + 16, get32(h->map + 16) + 1);
    }
    return SQLITE_OK;
}

// Before a change: a keyed file's handle starts its transaction of changes; any handle ends the
// read transaction it is in.
int begin_change(Handle* h) {
    end_scan(h);
    if (h->in_transaction && !h->write_transaction)
        commit(h);
    if (h->log < 0 || h->in_transaction)
        return SQLITE_OK;
    const int rc = exec(h->db, "BEGIN IMMEDIATE");
    if (rc == SQLITE_OK)
        h->in_transaction = h->write_transaction = true;
    return rc;
}

int end_change(Handle* h) { return ++h->pending >= kBatch ? commit(h) : SQLITE_OK; }

// Before a read: outside a transaction of changes, reads run in a read transaction of kBatch
// reads, so that the file is locked once for them rather than once for each.
void begin_read(Handle* h) {
    if (h->in_transaction) {
        if (h->write_transaction || ++h->pending < kBatch)
            return;
        commit(h);
    }
    if (exec(h->db, "BEGIN") == SQLITE_OK)
        h->in_transaction = true;
}

// Applies the entries of a change log to the records in the transaction the caller began;
// false when a change fails. An insert goes to the number it had, unless another record took
// that number since (a writer of the file that committed after the log's writer ended): then
// it gets a new number, and the log's later changes of that record follow it there. A modify
// or delete changes the record of its number alone, and only while it still has the key it
// had. An entry cut short by the end of its writer was never acknowledged: it and what follows
// are left out.
bool apply_log(sqlite3* db, const uint8_t* bytes, size_t size) {
    Stmt key_at(db, "SELECT key FROM records WHERE number = ?1");
    Stmt put(db, "INSERT OR REPLACE INTO records(number, key, data) VALUES(?1, ?2, ?3)");
    Stmt add(db, "INSERT OR REPLACE INTO records(key, data) VALUES(?1, ?2)");
    Stmt mod(db, "UPDATE records SET data = ?3 WHERE number = ?1 AND key = ?2");
    Stmt del(db, "DELETE FROM records WHERE number = ?1 AND key = ?2");
    if (key_at.rc != SQLITE_OK || put.rc != SQLITE_OK || add.rc != SQLITE_OK || mod.rc != SQLITE_OK ||
        del.rc != SQLITE_OK)
        return false;
    std::vector<std::pair<int64_t, int64_t>> moved;  // numbers of the log, and where they went
    auto where = [&](int64_t number) {
        for (auto it = moved.rbegin(); it != moved.rend(); ++it)
            if (it->first == number)
                return it->second;
        return number;
    };
    size_t at = 0;
    while (at + 17 <= size) {
        const uint32_t n = get32(bytes + at);
        if (n < 13 || at + 4 + n > size)
            break;
        const uint8_t op = bytes[at + 4];
        const int64_t logged = int64_t(get64(bytes + at + 5));
        const uint32_t kl = get32(bytes + at + 13);
        if (kl > n - 13)
            break;
        const uint8_t* key = bytes + at + 17;
        const uint8_t* data = key + kl;
        const int dl = int(n - 13 - kl);
        int rc = SQLITE_DONE;
        if (op == kLogInsert) {
            key_at.integer(1, logged);
            const int found = key_at.step();
            const bool taken = found == SQLITE_ROW &&
                               !(sqlite3_column_bytes(key_at.s, 0) == int(kl) &&
                                 !std::memcmp(sqlite3_column_blob(key_at.s, 0), key, kl));
            sqlite3_reset(key_at.s);
            if (found != SQLITE_ROW && found != SQLITE_DONE)
                return false;
            Stmt& q = taken ? add : put;
            int i = 1;
            if (!taken)
                q.integer(i++, logged);
            q.blob(i, key, int(kl)).blob(i + 1, data, dl);
            rc = q.step();
            sqlite3_reset(q.s);
            moved.emplace_back(logged, taken ? sqlite3_last_insert_rowid(db) : logged);
        } else if (op == kLogModify || op == kLogDelete) {
            Stmt& q = op == kLogModify ? mod : del;
            q.integer(1, where(logged)).blob(2, key, int(kl));
            if (op == kLogModify)
                q.blob(3, data, dl);
            rc = q.step();
            sqlite3_reset(q.s);
        } else {
            return false;
        }
        if (rc != SQLITE_DONE)
            return false;
        at += 4 + n;
    }
    return true;
}

// The paths of a file's change logs.
std::vector<std::string> logs_of(const char* name) {
    std::string base = name, folder = ".", file = base;
    if (const size_t slash = base.rfind('/'); slash != std::string::npos) {
        folder = base.substr(0, slash ? slash : 1);
        file = base.substr(slash + 1);
    }
    const std::string prefix = file + "-kel.";
    std::vector<std::string> logs;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return logs;
    while (dirent* d = ::readdir(dir))
        if (!std::strncmp(d->d_name, prefix.c_str(), prefix.size()))
            logs.push_back(folder + "/" + d->d_name);
    ::closedir(dir);
    return logs;
}

// Removes the change logs no living handle holds: those of a file that is made anew belong to
// a file that is gone, and must not be applied to the new one.
void remove_logs(const char* name) {
    for (const std::string& path : logs_of(name)) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(fd);
    }
}

// Removes the note of a log that is gone. It waits for no other writer of the file: a note
// left behind names a log that no longer exists and is harmless.
void forget_log(sqlite3* db, int64_t id) {
    sqlite3_busy_timeout(db, 0);
    Stmt forget(db, "DELETE FROM kel_logs WHERE id = ?1");
    forget.integer(1, id);
    forget.step();
    sqlite3_busy_timeout(db, 30000);
}

// Applies the change logs of a file that no living handle holds, and removes them. False when
// a log cannot be applied: one of an unknown layout (an earlier one, whose entries name records
// by key alone and so cannot be applied exactly to a file with duplicate keys), which is kept
// and refuses the open of the file until it is removed.
bool recover(const char* name) {
    bool usable = true;
    for (const std::string& path : logs_of(name)) {
        const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            continue;  // a living handle's
        }
        std::vector<uint8_t> bytes;
        uint8_t chunk[65536];
        ssize_t r;
        while ((r = ::read(fd, chunk, sizeof chunk)) > 0)
            bytes.insert(bytes.end(), chunk, chunk + r);
        const bool known = bytes.size() >= kLogHeader && !std::memcmp(bytes.data(), kLogMagic, sizeof kLogMagic);
        if (!known && bytes.size() >= 4 && get32(bytes.data()) != 0) {
            std::fprintf(stderr, "KELDRV: change log %s has an unknown layout; it is not applied to %s\n", path.c_str(),
                         name);
            usable = false;
            ::close(fd);
            continue;
        }
        sqlite3* db = nullptr;
        bool applied = !known;  // an empty log of no layout holds nothing
        if (known && sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) {
            configure(db);
            const int64_t id = int64_t(get64(bytes.data() + 8));
            const uint32_t generation = get32(bytes.data() + 16);
            applied = exec(db, "BEGIN IMMEDIATE") == SQLITE_OK &&
                      exec(db, "CREATE TABLE IF NOT EXISTS kel_logs(id INTEGER PRIMARY KEY, generation INTEGER NOT NULL)") ==
                          SQLITE_OK;
            if (applied) {
                Stmt done(db, "SELECT generation FROM kel_logs WHERE id = ?1");
                done.integer(1, id);
                const int found = done.step();
                const bool committed = found == SQLITE_ROW && sqlite3_column_int64(done.s, 0) >= generation;
                applied = found == SQLITE_ROW || found == SQLITE_DONE;
                if (applied && !committed) {
                    applied = apply_log(db, bytes.data() + kLogHeader, bytes.size() - kLogHeader);
                    Stmt note(db, "INSERT OR REPLACE INTO kel_logs(id, generation) VALUES(?1, ?2)");
                    note.integer(1, id).integer(2, generation);
                    applied = applied && note.step() == SQLITE_DONE;
                }
            }
            applied = applied && exec(db, "COMMIT") == SQLITE_OK;
            if (!applied)
                exec(db, "ROLLBACK");
        }
        if (applied) {
            ::unlink(path.c_str());
            // The log is gone, and with it the need to know whether it was applied.
            if (db)
                forget_log(db, int64_t(get64(bytes.data() + 8)));
        }
        sqlite3_close(db);
        ::close(fd);
    }
    return usable;
}

// Opens the change log of a handle of a keyed file open for changes.
bool open_log(Handle* h, const char* name) {
    h->log_path = std::string(name) + "-kel." + std::to_string(::getpid()) + "." + std::to_string(reinterpret_cast<uintptr_t>(h));
    h->log = ::open(h->log_path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (h->log < 0) {
        h->log_error = errno;
        return false;
    }
    // The log's blocks are taken now: a full disk refuses the open, never a later change.
    if (::flock(h->log, LOCK_EX | LOCK_NB) != 0 || ::posix_fallocate(h->log, 0, kLogSize) != 0) {
        ::close(h->log);
        ::unlink(h->log_path.c_str());
        h->log = -1;
        return false;
    }
    void* m = ::mmap(nullptr, kLogSize, PROT_READ | PROT_WRITE, MAP_SHARED, h->log, 0);
    if (m == MAP_FAILED) {
        ::close(h->log);
        ::unlink(h->log_path.c_str());
        h->log = -1;
        return false;
    }
    h->map = static_cast<uint8_t*>(m);
    std::memcpy(h->map, kLogMagic, sizeof kLogMagic);
    uint64_t id = 0;
    if (::getrandom(&id, sizeof id, 0) != ssize_t(sizeof id))
        id = uint64_t(::getpid()) << 32 ^ reinterpret_cast<uintptr_t>(h) ^ uint64_t(::time(nullptr)) << 16;
    put64(h->map + 8, id);
    put32(h->map + 16, 1);
    return true;
}

// Closes the log; a log that holds no change left uncommitted goes.
void close_log(Handle* h) {
    if (h->log < 0)
        return;
    const bool empty = h->map_used == 0;
    const int64_t id = h->map ? int64_t(get64(h->map + 8)) : 0;
    if (h->map)
        ::munmap(h->map, kLogSize);
    h->map = nullptr;
    if (empty) {
        ::unlink(h->log_path.c_str());
        // The log is gone: the file no longer needs to know how far it was committed.
        if (h->db && id && sqlite3_get_autocommit(h->db))
            forget_log(h->db, id);
    }
    ::close(h->log);
    h->log = -1;
}

void set_attribute(sqlite3* db, int index, const uint8_t* value, uint32_t length) {
    Stmt(db, "INSERT OR REPLACE INTO attributes(name, value) VALUES(?1, ?2)")
        .text(1, kAttributeNames[index])
        .blob(2, value, int(length))
        .step();
}

void set_small(sqlite3* db, int index, const uint8_t* data, uint32_t n) {
    uint8_t v[16];
    put32(v, 6 + n);
    put16(v + 4, kCpAttribute);
    std::memcpy(v + 6, data, n);
    set_attribute(db, index, v, 6 + n);
}

void set_word16(sqlite3* db, int index, uint16_t w) {
    uint8_t d[2];
    put16(d, w);
    set_small(db, index, d, 2);
}
void set_word32(sqlite3* db, int index, uint32_t w) {
    uint8_t d[4];
    put32(d, w);
    set_small(db, index, d, 4);
}

// Reads the attributes a handle needs; false when the file is not one of ours.
bool load_attributes(Handle* h) {
    Stmt q(h, "SELECT name, value FROM attributes");
    int rc;
    bool class_found = false;
    while ((rc = q.step()) == SQLITE_ROW) {
        const char* name = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
        const auto* v = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 1));
        const int n = sqlite3_column_bytes(q.s, 1);
        if (!name || !v)
            continue;
        if (!std::strcmp(name, ".DDM_FILCLS") && n >= 8) {
            h->file_class = get16(v + 6);
            class_found = true;
        } else if (!std::strcmp(name, ".DDM_KEYDEF") && n == int(kKeyDefinitionSize)) {
            h->descending = get16(v + 12) == kKeyDescending;
            h->key_length = get16(v + 16);
            h->key_location = get32(v + 18);
        } else if (!std::strcmp(name, ".DDM_KEYDUPCP") && n >= 7) {
            h->duplicates = v[6] == 0xF1;
        } else if (!std::strcmp(name, ".DDM_RECLEN") && n >= 10) {
            h->recsize = int32_t(get32(v + 6));
        } else if (!std::strcmp(name, ".DDM_MAXARNB") && n >= 10) {
            h->slots = get32(v + 6);
        }
    }
    return rc == SQLITE_DONE && class_found;
}

bool exists(const char* name) {
    struct stat st;
    return ::stat(name, &st) == 0 && S_ISREG(st.st_mode);
}

void configure(sqlite3* db) {
    sqlite3_busy_timeout(db, 30000);
    sqlite3_extended_result_codes(db, 0);
    // Room for the pages of a file of some ten thousand records, so that reading by key finds
    // them in the handle's cache.
    exec(db, "PRAGMA cache_size=-32768");
    // The log is written into the file after some 40 MB (5000 pages of 8 KB) rather than 4 MB.
    exec(db, "PRAGMA wal_autocheckpoint=5000");
    // No mapping of the file (SQLite's mmap_size stays 0): with a write-ahead log, a mapped
    // file makes SQLite look each page up in the log's index before its own page cache, at every
    // page a statement touches, and a file just written has its pages in the log anyway.
    // CLOSE leaves the log to the next checkpoint: a file closed and opened again is not
    // copied and flushed in between.
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
}

// The record of the row in the caller's buffer: a record object, or the numbered wrapper.
void deliver(const Handle* h, uint32_t flags, int64_t number, const void* data, uint32_t n, uint8_t* buffer,
             uint32_t length) {
    (void)h;
    uint8_t* p = buffer;
    uint32_t room = length;
    if (flags & kReadNumbered) {
        if (room < 22)
            return;
        put32(p, 16 + 6 + n);
        put16(p + 4, kCpNumberedRecord);
        put32(p + 6, 10);
        put16(p + 10, kCpNumber);
        put32(p + 12, uint32_t(number));
        p += 16;
        room -= 16;
    }
    if (room < 6)
        return;
    put32(p, n + 6);
    put16(p + 4, kCpRecord);
    std::memcpy(p + 6, data, n < room - 6 ? n : room - 6);
}

const char* order(bool forward) { return forward ? "ASC" : "DESC"; }

// Reads the row a SELECT of (number, key, data) gives into the buffer and the cursor.
int take_row(Handle* h, Stmt& q, uint32_t flags, uint8_t* buffer, uint32_t length, uint16_t none) {
    end_scan(h);
    begin_read(h);
    const int rc = q.step();
    if (rc == SQLITE_DONE)
        return reply(none);
    if (rc != SQLITE_ROW)
        return reply(code_of(rc, false));
    h->number = sqlite3_column_int64(q.s, 0);
    const auto* k = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 1));
    h->key.assign(k, k + sqlite3_column_bytes(q.s, 1));
    h->mode = Mode::On;
    h->deleted = false;
    if (buffer)
        deliver(h, flags, h->number, sqlite3_column_blob(q.s, 2), uint32_t(sqlite3_column_bytes(q.s, 2)), buffer, length);
    return 0;
}

// The next (forward) or previous record in key order (keyed files) or number order.
// The row a sequential read's statement gives into the buffer and the cursor.
int take_scanned(Handle* h, uint32_t flags, uint8_t* buffer, uint32_t length) {
    const int rc = sqlite3_step(h->scan);
    if (rc != SQLITE_ROW) {
        end_scan(h);
        if (rc != SQLITE_DONE)
            return reply(code_of(rc, false));
        return reply(kRpEndOfData);
    }
    sqlite3_stmt* q = h->scan;
    h->number = sqlite3_column_int64(q, 0);
    const auto* k = static_cast<const uint8_t*>(sqlite3_column_blob(q, 1));
    h->key.assign(k, k + sqlite3_column_bytes(q, 1));
    h->mode = Mode::On;
    h->deleted = false;
    if (buffer)
        deliver(h, flags, h->number, sqlite3_column_blob(q, 2), uint32_t(sqlite3_column_bytes(q, 2)), buffer, length);
    return 0;
}

// The next (forward) or previous record in key order (keyed files) or number order. A run of
// steps in one direction reads on in one statement.
int step_record(Handle* h, bool forward, uint32_t flags, uint8_t* buffer, uint32_t length) {
    if (h->scan && h->scan_forward == forward && h->mode == Mode::On && !h->deleted) {
        begin_read(h);  // may end the scan with its transaction
        if (h->scan) {
            const int rc = take_scanned(h, flags, buffer, length);
            if (rc && get16(t_reply + 4) == kRpEndOfData)
                h->mode = forward ? Mode::AfterLast : Mode::BeforeFirst;
            return rc;
        }
    }
    end_scan(h);
    std::string sql = "SELECT number, key, data FROM records";
    const bool by_key = h->keyed();
    if (h->mode == Mode::AfterLast && forward)
        return reply(kRpEndOfData);
    if (h->mode == Mode::BeforeFirst && !forward)
        return reply(kRpEndOfData);
    const bool from_cursor = h->mode == Mode::On || h->mode == Mode::Before;
    if (from_cursor) {
        // From "before the record" a forward step gives the record itself.
        const char* rel = h->mode == Mode::Before && forward ? ">=" : forward ? ">" : "<";
        sql += by_key ? std::string(" WHERE (key, number) ") + rel + " (?1, ?2)" : std::string(" WHERE number ") + rel + " ?2";
    }
    const char* o = order(forward);
    sql += by_key ? std::string(" ORDER BY key ") + o + ", number " + o : std::string(" ORDER BY number ") + o;
    begin_read(h);
    if (sqlite3_prepare_v2(h->db, sql.c_str(), -1, &h->scan, nullptr) != SQLITE_OK) {
        end_scan(h);
        return reply(kRpReadFailed);
    }
    h->scan_forward = forward;
    if (from_cursor) {
        if (by_key)
            sqlite3_bind_blob(h->scan, 1, h->key.data(), int(h->key.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(h->scan, 2, h->number);
    }
    const int rc = take_scanned(h, flags, buffer, length);
    if (rc && get16(t_reply + 4) == kRpEndOfData)
        h->mode = forward ? Mode::AfterLast : Mode::BeforeFirst;
    return rc;
}

int step_many(Handle* h, bool forward, uint32_t flags, uint8_t* buffer, uint32_t length, uint32_t count, uint32_t* done) {
    uint32_t n = 0;
    for (uint32_t i = 0; i < (count ? count : 1); ++i) {
        if (int rc = step_record(h, forward, flags, buffer, length)) {
            if (done)
                *done = n;
            return rc;
        }
        ++n;
    }
    if (done)
        *done = n;
    return 0;
}

bool key_of(const Handle* h, const uint8_t* record, const uint8_t*& key) {
    const uint32_t n = get32(record) - 6;
    if (h->key_location + h->key_length > n)
        return false;
    key = record + 6 + h->key_location;
    return true;
}

bool changes_file(const Handle* h) {
    if (!h->writable) {
        reply(kRpReadOnly);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int KELCREATE(const char* name, uint32_t, int32_t recsize, uint32_t length_class,
                                                     const uint8_t* keydef, uint32_t, int32_t count, uint32_t,
                                                     uint32_t, int32_t, uint32_t, uint32_t file_class, uint32_t) {
    const std::string base = name;
    {
        std::lock_guard<std::mutex> guard(g_handles_lock);
        forget_kept(name);
    }
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        ::unlink((base + suffix).c_str());
    remove_logs(name);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        const int error = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        if (error == EMFILE || error == ENFILE)
            return reply(kRpTooManyFiles);
        return reply(rc == SQLITE_CANTOPEN ? uint16_t(kRpPathNotFound) : code_of(rc, true));
    }
    configure(db);
    const bool keyed = file_class != kClassSequential && file_class != kClassRelative;
    // Pages of 8 KB: a tree of records of some hundred bytes is a level less deep, and a
    // transaction of random inserts writes fewer pages than with 4 KB.
    rc = exec(db, "PRAGMA page_size=8192");
    rc |= exec(db, "PRAGMA journal_mode=WAL");
    rc |= exec(db, "BEGIN");
    rc |= exec(db, "CREATE TABLE attributes(name TEXT PRIMARY KEY, value BLOB)");
    rc |= exec(db, "CREATE TABLE records(number INTEGER PRIMARY KEY, key BLOB, data BLOB NOT NULL)");
    if (keyed)
        rc |= exec(db, "CREATE UNIQUE INDEX records_by_key ON records(key)");
    static const uint8_t kYes = 0xF1, kNo = 0xF0;
    for (int cap : {kAttrDeleteCap, kAttrGetCap, kAttrInsertCap, kAttrModifyCap})
        set_small(db, cap, &kYes, 1);
    set_small(db, kAttrAccessMethods, reinterpret_cast<const uint8_t*>(keyed ? "KEY" : "SEQ"), 3);
    set_word16(db, kAttrClass, uint16_t(file_class));
    set_word32(db, kAttrEndOfFile, 0);
    set_word32(db, kAttrRecordLength, uint32_t(recsize));
    set_word16(db, kAttrLengthClass, uint16_t(length_class));
    if (file_class == kClassRelative)
        set_word32(db, kAttrMaxRecords, uint32_t(count > 0 ? count : 50));
    if (keyed) {
        set_small(db, kAttrDuplicatesCap, &kNo, 1);
        if (keydef)
            set_attribute(db, kAttrKeyDefinition, keydef, kKeyDefinitionSize);
    }
    rc |= exec(db, "COMMIT");
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : reply(kRpWriteFailed);
}

__attribute__((visibility("default"))) int KELQATTR(const char* name, uint32_t, AttributeRequest* request, uint32_t) {
    if (!exists(name))
        return reply(kRpNotFound);
    uint8_t* out = request->result;
    const uint32_t size = request->result_size;
    std::memset(out, 0, size);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READONLY, nullptr);
    std::vector<std::vector<uint8_t>> values(kAttributeCount);
    if (rc == SQLITE_OK) {
        configure(db);
        Stmt q(db, "SELECT name, value FROM attributes");
        if (q.rc == SQLITE_OK) {
            while ((rc = q.step()) == SQLITE_ROW) {
                const char* n = reinterpret_cast<const char*>(sqlite3_column_text(q.s, 0));
                const auto* v = static_cast<const uint8_t*>(sqlite3_column_blob(q.s, 1));
                for (int i = 0; i < kAttributeCount; ++i)
                    if (n && v && !std::strcmp(n, request->names[i]))
                        values[size_t(i)].assign(v, v + sqlite3_column_bytes(q.s, 1));
            }
            if (rc == SQLITE_DONE)
                rc = SQLITE_OK;
        } else {
            rc = q.rc;
        }
    }
    sqlite3_close(db);
    // A file that is not a database has none of the attributes; a damaged one cannot answer.
    if (rc == SQLITE_NOTADB || (rc == SQLITE_ERROR && values[kAttrClass].empty()))
        return 4;
    if (rc != SQLITE_OK)
        return reply(code_of(rc, false));
    uint32_t at = 0;
    for (int i = 0; i < kAttributeCount; ++i) {
        const auto& v = values[size_t(i)];
        if (at + 2 + v.size() > size)
            return reply(kRpInvalidRequest);
        put16(out + at, uint16_t(v.size()));
        if (!v.empty())
            std::memcpy(out + at + 2, v.data(), v.size());
        at += 2 + uint32_t(v.size());
    }
    return 0;
}

__attribute__((visibility("default"))) int KELOPEN(const char* name, int32_t* handle, uint32_t, uint32_t access,
                                                   uint32_t share, uint32_t, uint32_t) {
    if (!exists(name))
        return reply(kRpFileNotFound);
    const bool writes = access != kAccessInput;
    // A file that nobody may write (no write permission bit) is read-only, whoever asks.
    struct stat st;
    if (writes && (::stat(name, &st) != 0 || (st.st_mode & 0222) == 0 || ::access(name, W_OK) != 0))
        return reply(kRpReadOnly);
    auto* h = new Handle;
    h->writable = writes;
    h->name = name;
    if (const uint16_t refused = take_share(h, name, access != kAccessOutput, writes, share)) {
        delete h;
        return reply(refused);
    }
    if (::access(name, W_OK) == 0 && !recover(name)) {
        ::close(h->share);
        delete h;
        return reply(kRpDamaged);
    }
    int rc = SQLITE_OK;
    h->db = take_kept(h->name, writes, h->statements);
    if (!h->db) {
        // A handle is used by one thread at a time (the run time serialises the statements of
        // a file), so its connection goes without SQLite's own mutexes, which every call takes.
        rc = sqlite3_open_v2(name, &h->db, (writes ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX,
                             nullptr);
        if (rc == SQLITE_OK) {
            configure(h->db);
            if (writes)
                exec(h->db, "PRAGMA synchronous=NORMAL");
        }
    }
    if (rc == SQLITE_OK && !load_attributes(h))
        rc = SQLITE_NOTADB;
    if (rc == SQLITE_OK && writes && h->keyed() && !open_log(h, name))
        rc = SQLITE_CANTOPEN;
    if (rc != SQLITE_OK) {
        // The process's descriptors all in use: the caller may raise its limit and try again.
        const int error = h->log_error ? h->log_error : h->db ? sqlite3_system_errno(h->db) : 0;
        close_log(h);
        close_connection(h->db, h->statements);
        ::close(h->share);
        delete h;
        if (error == EMFILE || error == ENFILE)
            return reply(kRpTooManyFiles);
        return reply(rc == SQLITE_CANTOPEN ? kRpPathNotFound : kRpDamaged);
    }
    std::lock_guard<std::mutex> guard(g_handles_lock);
    size_t slot = 0;
    while (slot < g_handles.size() && g_handles[slot])
        ++slot;
    if (slot == g_handles.size())
        g_handles.push_back(h);
    else
        g_handles[slot] = h;
    *handle = int32_t(slot + 1);
    return 0;
}

__attribute__((visibility("default"))) int KELCLOSE(int32_t handle) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    {
        std::lock_guard<std::mutex> guard(g_handles_lock);
        g_handles[size_t(handle) - 1] = nullptr;
    }
    end_scan(h);
    const int rc = commit(h);
    if (rc != SQLITE_OK && h->in_transaction)
        exec(h->db, "ROLLBACK");  // the log keeps what the transaction held
    close_log(h);
    if (rc == SQLITE_OK && !h->in_transaction)
        keep(h);
    else
        close_connection(h->db, h->statements);
    ::close(h->share);
    delete h;
    return rc == SQLITE_OK ? 0 : reply(code_of(rc, true));
}

__attribute__((visibility("default"))) int KELREPLY(uint8_t* buffer, uint32_t length, uint32_t) {
    const uint32_t n = t_reply_length < length ? t_reply_length : length;
    std::memcpy(buffer, t_reply, n);
    return 0;
}

__attribute__((visibility("default"))) int KELPEND(int32_t handle) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    end_scan(h);
    h->mode = Mode::AfterLast;
    return 0;
}

__attribute__((visibility("default"))) int KELRDLST(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    Stmt q(h, "SELECT number, key, data FROM records ORDER BY number DESC LIMIT 1");
    return take_row(h, q, flags, buffer, length, kRpRecordNotFound);
}

namespace {
int position_end_key(int32_t handle, bool first, uint32_t flags, uint8_t* buffer, uint32_t length) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    Stmt q(h, first ? "SELECT number, key, data FROM records ORDER BY key ASC, number ASC LIMIT 1"
                     : "SELECT number, key, data FROM records ORDER BY key DESC, number DESC LIMIT 1");
    return take_row(h, q, flags & ~kReadKeyFirst, buffer, length, kRpEmptyFile);
}
}  // namespace

__attribute__((visibility("default"))) int KELPFST(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length) {
    return position_end_key(handle, true, flags, buffer, length);
}
__attribute__((visibility("default"))) int KELPLST(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length) {
    return position_end_key(handle, false, flags, buffer, length);
}

__attribute__((visibility("default"))) int KELPKEY(int32_t handle, uint32_t flags, const uint8_t* key_object,
                                                   uint32_t relation, uint8_t* buffer, uint32_t length) {
    Handle* h = handle_of(handle);
    if (!h || !h->keyed())
        return reply(kRpInvalidRequest);
    const uint32_t n = get32(key_object) - 6;
    const uint8_t* key = key_object + 6;
    // Equal-or-next: the first record whose key is not below the key; a generic key matches
    // every key it begins. A whole key that must be equal is looked up as it is.
    const bool whole = relation == kKeyEqual && n == h->key_length;
    if (whole && !h->duplicates) {
        // One record at most, whose key is the key given.
        Stmt q(h, "SELECT number, data FROM records WHERE key = ?1");
        q.blob(1, key, int(n));
        end_scan(h);
        begin_read(h);
        const int rc = q.step();
        if (rc == SQLITE_DONE)
            return reply(kRpRecordNotFound);
        if (rc != SQLITE_ROW)
            return reply(code_of(rc, false));
        h->number = sqlite3_column_int64(q.s, 0);
        h->key.assign(key, key + n);
        h->mode = Mode::On;
        h->deleted = false;
        deliver(h, flags, h->number, sqlite3_column_blob(q.s, 1), uint32_t(sqlite3_column_bytes(q.s, 1)), buffer, length);
        return 0;
    }
    Stmt q(h, whole ? "SELECT number, key, data FROM records WHERE key = ?1 ORDER BY number ASC LIMIT 1"
                    : "SELECT number, key, data FROM records WHERE key >= ?1 ORDER BY key ASC, number ASC LIMIT 1");
    q.blob(1, key, int(n));
    const int rc = take_row(h, q, flags, buffer, length, kRpRecordNotFound);
    if (rc)
        return rc;
    const bool equal = h->key.size() >= n && std::memcmp(h->key.data(), key, n) == 0;
    if (relation == kKeyEqual && !equal) {
        h->mode = Mode::Before;
        return reply(kRpRecordNotFound);
    }
    if (relation == kKeyEqualOrNext)
        h->mode = Mode::Before;  // the next read gives the record found
    return 0;
}

__attribute__((visibility("default"))) int KELNXTK(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length,
                                                   uint32_t count, uint32_t* done) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    return step_many(h, true, flags, buffer, length, count, done);
}
__attribute__((visibility("default"))) int KELPRVK(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length,
                                                   uint32_t count, uint32_t* done) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    return step_many(h, false, flags, buffer, length, count, done);
}
__attribute__((visibility("default"))) int KELNXTR(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length,
                                                   uint32_t count, uint32_t* done) {
    return KELNXTK(handle, flags, buffer, length, count, done);
}
__attribute__((visibility("default"))) int KELPRVR(int32_t handle, uint32_t flags, uint8_t* buffer, uint32_t length,
                                                   uint32_t count, uint32_t* done) {
    return KELPRVK(handle, flags, buffer, length, count, done);
}

__attribute__((visibility("default"))) int KELPNUM(int32_t handle, uint32_t flags, uint32_t number, uint8_t* buffer,
                                                   uint32_t length) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    if (h->file_class == kClassRelative && (number == 0 || number > h->slots))
        return reply(kRpNumberRange);
    Stmt q(h, "SELECT number, key, data FROM records WHERE number = ?1");
    q.integer(1, number);
    // No record of that number: an empty slot (relative files), no such identifier (sequential).
    return take_row(h, q, flags, buffer, length, h->keyed() ? uint16_t(kRpRecordNotFound) : uint16_t(kRpEmptySlot));
}

__attribute__((visibility("default"))) int KELDEL(int32_t handle, uint32_t) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    if (!changes_file(h))
        return 8;
    if (h->mode != Mode::On || h->deleted)
        return reply(kRpNoCurrent);
    if (int rc = begin_change(h); rc != SQLITE_OK)
        return reply(code_of(rc, true));
    if (h->log >= 0 && !log_change(h, kLogDelete, h->number, h->key.data(), uint32_t(h->key.size()), nullptr, 0))
        return reply(kRpWriteFailed);
    Stmt q(h, "DELETE FROM records WHERE number = ?1");
    q.integer(1, h->number);
    const int rc = q.step();
    if (rc != SQLITE_DONE)
        return reply(code_of(rc, true));
    h->deleted = true;
    if (h->log >= 0 && end_change(h) != SQLITE_OK)
        return reply(kRpWriteFailed);
    return 0;
}

__attribute__((visibility("default"))) int KELINSE(int32_t handle, uint32_t, const uint8_t* record, uint32_t,
                                                   uint8_t* feedback, uint32_t feedback_length) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    if (!changes_file(h))
        return 8;
    begin_change(h);
    const uint32_t n = get32(record) - 6;
    Stmt q(h, "INSERT INTO records(key, data) VALUES(NULL, ?1)");
    q.blob(1, record + 6, int(n));
    const int rc = q.step();
    if (rc != SQLITE_DONE)
        return reply(code_of(rc, true));
    const int64_t number = sqlite3_last_insert_rowid(h->db);
    if (feedback && feedback_length >= 10) {
        put32(feedback, 10);
        put16(feedback + 4, kCpNumber);
        put32(feedback + 6, uint32_t(number));
    }
    return 0;
}

__attribute__((visibility("default"))) int KELINSK(int32_t handle, uint32_t, const uint8_t* record, uint32_t* done,
                                                   uint32_t) {
    Handle* h = handle_of(handle);
    if (done)
        *done = 0;
    if (!h || !h->keyed())
        return reply(kRpInvalidRequest);
    if (!changes_file(h))
        return 8;
    const uint8_t* key;
    if (!key_of(h, record, key))
        return reply(kRpRecordLength);
    if (int rc = begin_change(h); rc != SQLITE_OK)
        return reply(code_of(rc, true));
    const uint32_t n = get32(record) - 6;
    {
        Stmt q(h, "INSERT INTO records(key, data) VALUES(?1, ?2)");
        q.blob(1, key, int(h->key_length)).blob(2, record + 6, int(n));
        const int rc = q.step();
        if (rc != SQLITE_DONE)
            return reply(code_of(rc, true));
    }
    if (h->log >= 0 && !log_change(h, kLogInsert, sqlite3_last_insert_rowid(h->db), key, h->key_length, record + 6, n)) {
        // Not acknowledged: the record leaves the file again.
        Stmt undo(h, "DELETE FROM records WHERE number = ?1");
        undo.integer(1, sqlite3_last_insert_rowid(h->db));
        undo.step();
        return reply(kRpWriteFailed);
    }
    if (h->log >= 0 && end_change(h) != SQLITE_OK)
        return reply(kRpWriteFailed);
    if (done)
        *done = 1;
    return 0;
}

__attribute__((visibility("default"))) int KELINSN(int32_t handle, uint32_t, const uint8_t* record, uint32_t number,
                                                   uint32_t) {
    Handle* h = handle_of(handle);
    if (!h || h->file_class != kClassRelative)
        return reply(kRpInvalidRequest);
    if (!changes_file(h))
        return 8;
    begin_change(h);
    if (number == 0 || number > h->slots)
        return reply(kRpNumberRange);
    Stmt q(h, "INSERT INTO records(number, key, data) VALUES(?1, NULL, ?2)");
    q.integer(1, number).blob(2, record + 6, int(get32(record) - 6));
    const int rc = q.step();
    if (rc == SQLITE_CONSTRAINT)
        return reply(kRpDuplicateNumber);
    if (rc != SQLITE_DONE)
        return reply(code_of(rc, true));
    return 0;
}

__attribute__((visibility("default"))) int KELMOD(int32_t handle, uint32_t, const uint8_t* record) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    if (!changes_file(h))
        return 8;
    if (h->mode != Mode::On || h->deleted)
        return reply(kRpNoCurrent);
    if (h->keyed()) {
        const uint8_t* key;
        if (!key_of(h, record, key))
            return reply(kRpRecordLength);
        if (std::memcmp(key, h->key.data(), h->key_length) != 0)
            return reply(kRpKeyChanged);
    }
    if (int rc = begin_change(h); rc != SQLITE_OK)
        return reply(code_of(rc, true));
    const uint32_t n = get32(record) - 6;
    if (h->log >= 0 && !log_change(h, kLogModify, h->number, h->key.data(), uint32_t(h->key.size()), record + 6, n))
        return reply(kRpWriteFailed);
    Stmt q(h, "UPDATE records SET data = ?1 WHERE number = ?2");
    q.blob(1, record + 6, int(n)).integer(2, h->number);
    const int rc = q.step();
    if (rc != SQLITE_DONE)
        return reply(code_of(rc, true));
    if (h->log >= 0 && end_change(h) != SQLITE_OK)
        return reply(kRpWriteFailed);
    return 0;
}

// Writes what the write-ahead log holds into the database file.
__attribute__((visibility("default"))) int KELFRCE(int32_t handle) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    if (int rc = commit(h); rc != SQLITE_OK)
        return reply(code_of(rc, true));
    const int rc = sqlite3_wal_checkpoint_v2(h->db, nullptr, SQLITE_CHECKPOINT_FULL, nullptr, nullptr);
    return rc == SQLITE_OK ? 0 : reply(code_of(rc, true));
}
__attribute__((visibility("default"))) int KELCHKP(int32_t handle) { return KELFRCE(handle); }

// The number of records of the file.
__attribute__((visibility("default"))) int KELCOUNT(int32_t handle, uint32_t* count) {
    Handle* h = handle_of(handle);
    if (!h)
        return reply(kRpInvalidRequest);
    Stmt q(h, "SELECT count(*) FROM records");
    if (q.step() != SQLITE_ROW)
        return reply(kRpReadFailed);
    *count = uint32_t(sqlite3_column_int64(q.s, 0));
    return 0;
}

// Removes a service file (with its log).
__attribute__((visibility("default"))) int KELDROP(const char* name) {
    if (!exists(name))
        return reply(kRpFileNotFound);
    const std::string base = name;
    {
        std::lock_guard<std::mutex> guard(g_handles_lock);
        forget_kept(name);
    }
    for (const char* suffix : {"", "-wal", "-shm"})
        ::unlink((base + suffix).c_str());
    remove_logs(name);
    return 0;
}

// Replaces one of the 13 attributes by a service object (for example ".DDM_KEYDUPCP" with data
// 0xF1 to allow duplicate keys in a keyed file that holds no record yet).
__attribute__((visibility("default"))) int KELSATTR(const char* name, const char* attribute, const uint8_t* value) {
    int index = -1;
    for (int i = 0; i < kAttributeCount; ++i)
        if (!std::strcmp(attribute, kAttributeNames[i]))
            index = i;
    if (index < 0 || !exists(name))
        return reply(kRpInvalidRequest);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(name, &db, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
        configure(db);
        set_attribute(db, index, value, get32(value));
        if (index == kAttrDuplicatesCap && value[6] == 0xF1) {
            exec(db, "DROP INDEX IF EXISTS records_by_key");
            rc = exec(db, "CREATE INDEX records_by_key ON records(key, number)");
        }
    }
    sqlite3_close(db);
    return rc == SQLITE_OK ? 0 : reply(code_of(rc, true));
}

// The service's version: 1.
__attribute__((visibility("default"))) int KELQVER(uint32_t* version) {
    *version = 1;
    return 0;
}

// Entries of requests this service does not offer (record locks, transactions spanning calls,
// renames, copies and limits): each answers the reply "not supported".
#define KELDRV_REJECT(name) \
    __attribute__((visibility("default"))) int name() { return reply(kRpNotSupported); }
KELDRV_REJECT(KELRENM)
KELDRV_REJECT(KELLOCK)
KELDRV_REJECT(KELUNLK)
KELDRV_REJECT(KELBEGN)
KELDRV_REJECT(KELCMIT)
KELDRV_REJECT(KELRBCK)
KELDRV_REJECT(KELQFIL)
KELDRV_REJECT(KELQPOS)
KELDRV_REJECT(KELPNXT)
KELDRV_REJECT(KELPPRV)
KELDRV_REJECT(KELRCUR)
KELDRV_REJECT(KELCLRF)
KELDRV_REJECT(KELCOPY)
KELDRV_REJECT(KELVRFY)
KELDRV_REJECT(KELQLIM)
KELDRV_REJECT(KELSLIM)
#ifndef KELDRV_WITHOUT_END
KELDRV_REJECT(KELEND)
#endif

}  // extern "C"
