// vrk9: the sort program behind the PL/I sort interface. Its one entry, _KVAPXASM, takes the
// interface's seven arguments: the program name "zelpak" and its length 6, the value 4, a
// function code, a text (the control statement, or a record), the text's length and the return
// code, which holds the kind of sort on the first call.
//
// Records are kept in memory while they fit in the memory limit, then each batch is sorted and
// written to a temporary file as a run; at the end the runs (and the last batch) are merged.
// Equal keys keep their input order. Every sort belongs to the thread that started it, so
// several threads sort at once without sharing anything. docs/sort.md gives the control
// statement and the return codes.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <queue>
#include <string>
#include <string_view>
#include <vector>

namespace {

enum Function : int32_t { kStart = 1, kRecord = 2, kEndOrNext = 3 };
enum Kind : int32_t { kFileToFile = 1, kInputToFile = 2, kFileToOutput = 3, kInputToOutput = 4 };
enum Code : int32_t { kOk = 0, kNoMore = 1, kFailed = 16, kRefused = 20 };
enum class Form { kLines, kFixed, kVarying };

constexpr uint32_t kLongestRecord = 32767;
constexpr uint64_t kDefaultMemory = 64u << 20;
constexpr size_t kIoBuffer = 1 << 20;
constexpr size_t kMostRuns = 64;          // runs on file before they are merged into one

struct Key {
    uint32_t start;      // 0-based
    uint32_t length;
    bool binary;         // a little-endian signed integer of 1, 2, 4 or 8 bytes
    bool descending;
};

// A record in memory: its bytes, and the first 16 bytes of its normalised key (all keys in
// order, each turned into bytes that compare as memcmp in ascending order). complete says the
// prefix is the whole key, so two complete prefixes that are equal are equal keys.
struct Entry {
    uint64_t k0, k1;
    const uint8_t* data;
    uint32_t length;
    uint32_t complete;
};

struct Options {
    std::vector<Key> keys;
    uint32_t length = 0;     // LENGTH=, 0 when not given
    Form form = Form::kLines;
    uint64_t memory = kDefaultMemory;
    std::string sortin, sortout;
};

uint64_t be64(const uint8_t* p) {
    uint64_t v;
    std::memcpy(&v, p, 8);
    return __builtin_bswap64(v);
}

// The normalised bytes of one key of a record, into out (key.length bytes); returns how many of
// them the record holds (a key reaching past a shorter record is cut there).
uint32_t normalise(const Key& k, const uint8_t* data, uint32_t length, uint8_t* out) {
    if (k.start >= length)
        return 0;
    uint32_t have = std::min(k.length, length - k.start);
    const uint8_t* p = data + k.start;
    if (k.binary && have == k.length) {
        for (uint32_t i = 0; i < have; ++i)
            out[i] = p[have - 1 - i];
        out[0] ^= 0x80;
    } else {
        std::memcpy(out, p, have);
    }
    if (k.descending)
        for (uint32_t i = 0; i < have; ++i)
            out[i] = uint8_t(~out[i]);
    return have;
}

class Comparer {
public:
    explicit Comparer(const std::vector<Key>& keys) : keys_(keys) {
        for (const Key& k : keys)
            total_ += k.length;
    }

    // A key cut short by the end of its record compares below (ascending) or above
    // (descending) every longer one that agrees with it so far: the rest of the prefix is filled
    // so that the prefix never says otherwise, and the full comparison decides.
    void prefix(Entry& e) const {
        uint8_t buffer[16];
        uint32_t at = 0;
        bool complete = total_ <= 16;
        for (const Key& k : keys_) {
            if (at >= 16)
                break;
            uint32_t take = std::min<uint32_t>(k.length, 16 - at);
            uint8_t part[8];
            uint32_t have;
            if (k.binary) {
                have = normalise(k, e.data, e.length, part);
                std::memcpy(buffer + at, part, std::min(have, take));
            } else {
                Key cut = k;
                cut.length = take;
                have = normalise(cut, e.data, e.length, buffer + at);
            }
            if (have < std::min(take, k.length) || (k.binary && have < k.length)) {
                uint32_t from = at + std::min(have, take);
                std::memset(buffer + from, k.descending ? 0xFF : 0x00, 16 - from);
                complete = false;
                at = 16;
                break;
            }
            at += take;
        }
        if (at < 16)
            std::memset(buffer + at, 0, 16 - at);
        e.k0 = be64(buffer);
        e.k1 = be64(buffer + 8);
        e.complete = complete;
    }

    // <0, 0, >0 by the keys alone.
    int compare(const Entry& a, const Entry& b) const {
        if (a.k0 != b.k0)
            return a.k0 < b.k0 ? -1 : 1;
        if (a.k1 != b.k1)
            return a.k1 < b.k1 ? -1 : 1;
        if (a.complete && b.complete)
            return 0;
        for (const Key& k : keys_) {
            if (int c = compare_key(k, a, b))
                return c;
        }
        return 0;
    }

private:
    static int compare_key(const Key& k, const Entry& a, const Entry& b) {
        uint32_t ha = a.length > k.start ? std::min(k.length, a.length - k.start) : 0;
        uint32_t hb = b.length > k.start ? std::min(k.length, b.length - k.start) : 0;
        if (!k.binary || ha != k.length || hb != k.length) {
            int c = std::memcmp(a.data + k.start, b.data + k.start, std::min(ha, hb));
            if (c == 0)
                c = ha == hb ? 0 : (ha < hb ? -1 : 1);
            return k.descending ? -c : c;
        }
        uint8_t na[8], nb[8];
        normalise(k, a.data, a.length, na);
        normalise(k, b.data, b.length, nb);
        return std::memcmp(na, nb, k.length);
    }

    const std::vector<Key>& keys_;
    uint32_t total_ = 0;
};

// ---- The control statement ----

bool number(std::string_view s, uint64_t* out) {
    if (s.empty() || s.size() > 12)
        return false;
    uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + uint64_t(c - '0');
    }
    *out = v;
    return true;
}

bool upper_equal(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i])
            return false;
    return true;
}

bool key_of(std::string_view v, Key* key) {
    // (start,length,CH|BI,A|D)
    if (v.size() < 2 || v.front() != '(' || v.back() != ')')
        return false;
    v = v.substr(1, v.size() - 2);
    std::string_view part[4];
    for (int i = 0; i < 4; ++i) {
        size_t comma = v.find(',');
        if ((i < 3) != (comma != std::string_view::npos))
            return false;
        part[i] = v.substr(0, comma);
        v = i < 3 ? v.substr(comma + 1) : std::string_view{};
    }
    uint64_t start, length;
    if (!number(part[0], &start) || !number(part[1], &length) || start < 1 || length < 1 ||
        start > kLongestRecord || length > kLongestRecord)
        return false;
    key->start = uint32_t(start - 1);
    key->length = uint32_t(length);
    if (upper_equal(part[2], "CH"))
        key->binary = false;
    else if (upper_equal(part[2], "BI"))
        key->binary = true;
    else
        return false;
    if (key->binary && length != 1 && length != 2 && length != 4 && length != 8)
        return false;
    if (upper_equal(part[3], "A"))
        key->descending = false;
    else if (upper_equal(part[3], "D"))
        key->descending = true;
    else
        return false;
    return true;
}

bool parse(std::string_view text, Options* o) {
    std::vector<std::string_view> words;
    for (size_t i = 0; i < text.size();) {
        while (i < text.size() && text[i] == ' ')
            ++i;
        size_t j = i;
        while (j < text.size() && text[j] != ' ')
            ++j;
        if (j > i)
            words.push_back(text.substr(i, j - i));
        i = j;
    }
    if (words.empty() || !upper_equal(words[0], "SORT"))
        return false;
    for (size_t w = 1; w < words.size(); ++w) {
        std::string_view word = words[w];
        size_t eq = word.find('=');
        if (eq == std::string_view::npos)
            return false;
        std::string_view name = word.substr(0, eq), value = word.substr(eq + 1);
        uint64_t n;
        if (upper_equal(name, "KEY")) {
            Key k{};
            if (!key_of(value, &k) || o->keys.size() >= 32)
                return false;
            o->keys.push_back(k);
        } else if (upper_equal(name, "LENGTH")) {
            if (!number(value, &n) || n < 1 || n > kLongestRecord)
                return false;
            o->length = uint32_t(n);
        } else if (upper_equal(name, "FORM")) {
            if (upper_equal(value, "LINES"))
                o->form = Form::kLines;
            else if (upper_equal(value, "FIXED"))
                o->form = Form::kFixed;
            else if (upper_equal(value, "VARYING"))
                o->form = Form::kVarying;
            else
                return false;
        } else if (upper_equal(name, "MEMORY")) {
            if (!number(value, &n) || n < 1)
                return false;
            o->memory = n;
        } else if (upper_equal(name, "SORTIN") && !value.empty()) {
            o->sortin = std::string(value);
        } else if (upper_equal(name, "SORTOUT") && !value.empty()) {
            o->sortout = std::string(value);
        } else {
            return false;
        }
    }
    if (o->keys.empty() || (o->form == Form::kFixed && !o->length))
        return false;
    // A key beyond the longest record can never be compared.
    if (o->length)
        for (const Key& k : o->keys)
            if (k.start + k.length > o->length)
                return false;
    return true;
}

// ---- Files ----

class Reader {
public:
    bool open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        buffer_.resize(kIoBuffer);
        return fd_ >= 0;
    }
    void adopt(int fd) {
        fd_ = fd;
        buffer_.resize(kIoBuffer);
        ::lseek(fd_, 0, SEEK_SET);
    }
    ~Reader() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The next record: 1, 0 at the end, -1 on a failure (or a malformed file).
    int next(Form form, uint32_t fixed, std::string* record) {
        record->clear();
        if (form == Form::kLines) {
            for (;;) {
                if (at_ == end_ && !fill())
                    return error_ ? -1 : (record->empty() && !partial_ ? 0 : (partial_ = false, 1));
                const uint8_t* p = buffer_.data() + at_;
                const void* nl = std::memchr(p, '\n', end_ - at_);
                size_t n = nl ? size_t(static_cast<const uint8_t*>(nl) - p) : end_ - at_;
                record->append(reinterpret_cast<const char*>(p), n);
                at_ += n;
                if (nl) {
                    ++at_;
                    partial_ = false;
                    return record->size() > kLongestRecord ? -1 : 1;
                }
                partial_ = true;
                if (record->size() > kLongestRecord)
                    return -1;
            }
        }
        uint32_t want = fixed;
        if (form == Form::kVarying) {
            uint8_t prefix[2];
            int got = take(prefix, 2);
            if (got <= 0)
                return got;
            want = uint32_t(prefix[0] | (prefix[1] << 8));
            if (want > kLongestRecord)
                return -1;
        }
        record->resize(want);
        int got = take(reinterpret_cast<uint8_t*>(record->data()), want);
        if (got == 0 && form == Form::kFixed)
            return 0;
        return got < 0 || (got == 0 && want) ? -1 : 1;
    }
    // Raw reads for runs: false at the end or on a failure.
    bool raw(void* to, size_t n) { return take(static_cast<uint8_t*>(to), n) == 1; }

private:
    bool fill() {
        if (fd_ < 0)
            return false;
        for (;;) {
            ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0)
                error_ = true;
            at_ = 0;
            end_ = n > 0 ? size_t(n) : 0;
            return n > 0;
        }
    }
    // 1 all n bytes, 0 at the end before any, -1 at the end inside them or on a failure.
    int take(uint8_t* to, size_t n) {
        size_t done = 0;
        while (done < n) {
            if (at_ == end_ && !fill())
                return done == 0 && !error_ ? 0 : -1;
            size_t k = std::min(n - done, end_ - at_);
            std::memcpy(to + done, buffer_.data() + at_, k);
            at_ += k;
            done += k;
        }
        return 1;
    }

    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    size_t at_ = 0, end_ = 0;
    bool error_ = false, partial_ = false;
};

class Writer {
public:
    bool open(const std::string& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    void adopt(int fd) { fd_ = fd; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    ~Writer() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool record(Form form, const uint8_t* data, uint32_t length) {
        if (form == Form::kVarying) {
            uint8_t prefix[2] = {uint8_t(length), uint8_t(length >> 8)};
            put(prefix, 2);
        }
        put(data, length);
        if (form == Form::kLines)
            put(reinterpret_cast<const uint8_t*>("\n"), 1);
        return !error_;
    }
    void put(const uint8_t* p, size_t n) {
        if (buffer_.size() + n > kIoBuffer)
            flush();
        if (n > kIoBuffer) {
            write_all(p, n);
            return;
        }
        buffer_.insert(buffer_.end(), p, p + n);
    }
    bool flush() {
        write_all(buffer_.data(), buffer_.size());
        buffer_.clear();
        return !error_;
    }
    bool close() {
        flush();
        if (fd_ >= 0 && ::close(fd_) != 0)
            error_ = true;
        fd_ = -1;
        return !error_;
    }

private:
    void write_all(const uint8_t* p, size_t n) {
        while (n && !error_) {
            ssize_t k = ::write(fd_, p, n);
            if (k < 0 && errno == EINTR)
                continue;
            if (k <= 0) {
                error_ = true;
                return;
            }
            p += k;
            n -= size_t(k);
        }
    }
    int fd_ = -1;
    std::vector<uint8_t> buffer_;
    bool error_ = false;
};

// A temporary file, gone from its folder as soon as it is made.
int temporary_file() {
    const char* dir = std::getenv("TMPDIR");
    std::string path = std::string(dir && *dir ? dir : "/tmp") + "/vrk9-XXXXXX";
    int fd = ::mkostemp(path.data(), O_CLOEXEC);
    if (fd >= 0)
        ::unlink(path.c_str());
    return fd;
}

// ---- The sort ----

class Sort {
public:
    Sort(int32_t kind, Options options) : kind_(kind), o_(std::move(options)), cmp_(o_.keys) {}

    bool add(const uint8_t* data, uint32_t length) {
        if (length > kLongestRecord || (o_.length && length > o_.length))
            return false;
        if (bytes_ + length + sizeof(Entry) > o_.memory && !entries_.empty() && !spill())
            return false;
        if (chunks_.empty() || chunk_used_ + length > chunks_.back().size()) {
            chunks_.emplace_back(std::max<size_t>(length, 1 << 20));
            chunk_used_ = 0;
        }
        uint8_t* at = chunks_.back().data() + chunk_used_;
        std::memcpy(at, data, length);
        chunk_used_ += length;
        Entry e{0, 0, at, length, 0};
        cmp_.prefix(e);
        entries_.push_back(e);
        bytes_ += length + sizeof(Entry);
        return true;
    }

    // The input is complete: sort what is in memory; with runs on file, prepare the merge.
    bool finish_input() {
        sort_batch();
        return runs_.empty() || take_runs(&sources_);
    }

    // The next sorted record: 1 and the record, 0 at the end, -1 on a failure.
    int next(const uint8_t** data, uint32_t* length) {
        if (sources_.empty()) {
            if (next_ >= entries_.size())
                return 0;
            const Entry& e = entries_[next_++];
            *data = e.data;
            *length = e.length;
            return 1;
        }
        if (!taken_.empty()) {
            Source* s = taken_.back();
            taken_.pop_back();
            if (!advance(*s))
                return -1;
        }
        Source* best = nullptr;
        // The source whose record comes first: by key, then by rank (input order).
        for (auto& s : sources_) {
            if (!s->has)
                continue;
            if (!best || better(*s, *best))
                best = s.get();
        }
        if (!best)
            return 0;
        current_ = best->record;
        taken_.push_back(best);
        *data = reinterpret_cast<const uint8_t*>(current_.data());
        *length = uint32_t(current_.size());
        return 1;
    }

    int32_t kind() const { return kind_; }
    bool started_output = false;
    const Options& options() const { return o_; }

private:
    struct Source {
        Reader reader;
        size_t rank = 0;
        bool has = false;
        std::string record;
        Entry entry{};
        bool from_memory = false;
    };

    bool better(const Source& a, const Source& b) const {
        int c = cmp_.compare(a.entry, b.entry);
        return c < 0 || (c == 0 && a.rank < b.rank);
    }

    bool advance(Source& s) {
        if (s.from_memory) {
            s.has = next_ < entries_.size();
            if (s.has) {
                const Entry& e = entries_[next_++];
                s.record.assign(reinterpret_cast<const char*>(e.data), e.length);
                s.entry = e;
                s.entry.data = reinterpret_cast<const uint8_t*>(s.record.data());
            }
            return true;
        }
        uint32_t length;
        if (!s.reader.raw(&length, 4)) {
            s.has = false;
            return true;   // a run ends where its records end
        }
        s.record.resize(length);
        if (length && !s.reader.raw(s.record.data(), length))
            return false;
        s.has = true;
        s.entry = Entry{0, 0, reinterpret_cast<const uint8_t*>(s.record.data()), length, 0};
        cmp_.prefix(s.entry);
        return true;
    }

    void sort_batch() {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [this](const Entry& a, const Entry& b) { return cmp_.compare(a, b) < 0; });
        next_ = 0;
        if (!runs_.empty()) {
            // The last batch joins the merge from memory, after every run in input order.
            auto src = std::make_unique<Source>();
            src->from_memory = true;
            src->rank = runs_.size();
            memory_ = std::move(src);
        }
    }

    // Writes the batch in memory as a sorted run to a temporary file.
    bool spill() {
        std::stable_sort(entries_.begin(), entries_.end(),
                         [this](const Entry& a, const Entry& b) { return cmp_.compare(a, b) < 0; });
        int fd = temporary_file();
        if (fd < 0)
            return false;
        Writer w;
        w.adopt(fd);
        for (const Entry& e : entries_) {
            uint32_t n = e.length;
            w.put(reinterpret_cast<const uint8_t*>(&n), 4);
            w.put(e.data, e.length);
        }
        if (!w.flush())
            return false;
        runs_.push_back(w.release());
        entries_.clear();
        chunks_.clear();
        chunk_used_ = 0;
        bytes_ = 0;
        return runs_.size() < kMostRuns || merge_runs();
    }

    // Readers over the runs on file, ranked in input order and each at its first record; the
    // runs are theirs from here on.
    bool take_runs(std::vector<std::unique_ptr<Source>>* into) {
        for (size_t r = 0; r < runs_.size(); ++r) {
            auto src = std::make_unique<Source>();
            src->reader.adopt(runs_[r]);
            src->rank = r;
            into->push_back(std::move(src));
        }
        runs_.clear();
        for (auto& src : *into)
            if (!advance(*src))
                return false;
        return true;
    }

    // Merges every run on file into one, which takes the first place: a file many times the
    // memory limit sorts with a bounded number of files open. The runs hold consecutive parts of
    // the input in order, so ties go to the earlier run and the merged run stays stable.
    bool merge_runs() {
        std::vector<std::unique_ptr<Source>> sources;
        if (!take_runs(&sources))
            return false;
        int fd = temporary_file();
        if (fd < 0)
            return false;
        Writer w;
        w.adopt(fd);
        for (;;) {
            Source* best = nullptr;
            for (auto& src : sources)
                if (src->has && (!best || better(*src, *best)))
                    best = src.get();
            if (!best)
                break;
            uint32_t n = uint32_t(best->record.size());
            w.put(reinterpret_cast<const uint8_t*>(&n), 4);
            w.put(reinterpret_cast<const uint8_t*>(best->record.data()), n);
            if (!advance(*best))
                return false;
        }
        if (!w.flush())
            return false;
        runs_.push_back(w.release());
        return true;
    }

public:
    // The merge takes the last batch in memory as one more source.
    void join_memory() {
        if (memory_) {
            sources_.push_back(std::move(memory_));
            advance(*sources_.back());
        }
    }
    ~Sort() {
        for (int fd : runs_)
            ::close(fd);
    }

private:
    int32_t kind_;
    Options o_;
    Comparer cmp_;
    std::vector<std::vector<uint8_t>> chunks_;
    size_t chunk_used_ = 0;
    uint64_t bytes_ = 0;
    std::vector<Entry> entries_;
    size_t next_ = 0;
    std::vector<int> runs_;
    std::vector<std::unique_ptr<Source>> sources_;
    std::unique_ptr<Source> memory_;
    std::vector<Source*> taken_;
    std::string current_;
};

thread_local Sort* t_sort = nullptr;

void end_sort() {
    delete t_sort;
    t_sort = nullptr;
}

std::string file_of(const std::string& given, const char* variable) {
    if (!given.empty())
        return given;
    const char* v = std::getenv(variable);
    return v ? v : "";
}

bool read_sortin(Sort& s) {
    Reader r;
    if (!r.open(file_of(s.options().sortin, "DD:SORTIN")))
        return false;
    std::string record;
    for (;;) {
        int got = r.next(s.options().form, s.options().length, &record);
        if (got == 0)
            return true;
        if (got < 0 || !s.add(reinterpret_cast<const uint8_t*>(record.data()), uint32_t(record.size())))
            return false;
    }
}

bool ready(Sort& s) {
    if (!s.finish_input())
        return false;
    s.join_memory();
    return true;
}

bool write_sortout(Sort& s) {
    Writer w;
    if (!w.open(file_of(s.options().sortout, "DD:SORTOUT")))
        return false;
    const uint8_t* data;
    uint32_t length;
    for (;;) {
        int got = s.next(&data, &length);
        if (got < 0)
            return false;
        if (got == 0)
            return w.close();
        if (!w.record(s.options().form, data, length))
            return false;
    }
}

// Hands the next sorted record to the interface's buffer (its capacity in *length); the
// length -1 says there is none.
int32_t deliver(void* buffer, int32_t* length, bool none_is_end) {
    const uint8_t* data;
    uint32_t n;
    int got = t_sort->next(&data, &n);
    if (got < 0) {
        end_sort();
        return kFailed;
    }
    if (got == 0) {
        end_sort();
        if (none_is_end)
            return kNoMore;
        *length = -1;
        return kOk;
    }
    if (n > uint32_t(*length)) {
        end_sort();
        return kFailed;
    }
    std::memcpy(buffer, data, n);
    *length = int32_t(n);
    return kOk;
}

int32_t start(int32_t kind, const char* text, int32_t length) {
    end_sort();   // a sort that another one's start finds unfinished was given up
    if (kind < kFileToFile || kind > kInputToOutput || !text)
        return kRefused;
    uint32_t n = uint32_t(length < 0 ? -int64_t(length) : length);
    Options o;
    if (!parse(std::string_view(text, n), &o))
        return kRefused;
    auto* s = new (std::nothrow) Sort(kind, std::move(o));
    if (!s)
        return kFailed;
    t_sort = s;
    if (kind == kFileToFile || kind == kFileToOutput) {
        if (!read_sortin(*s) || !ready(*s)) {
            end_sort();
            return kFailed;
        }
        if (kind == kFileToFile) {
            bool written = write_sortout(*s);
            end_sort();
            return written ? kOk : kFailed;
        }
    }
    return kOk;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void _KVAPXASM(const char* program, const int32_t* program_length,
                                                                 const int32_t* four, const int32_t* function,
                                                                 void* text, int32_t* length, int32_t* rc) {
    if (!rc)
        return;
    if (!program || !program_length || *program_length != 6 || std::memcmp(program, "zelpak", 6) != 0 || !four ||
        *four != 4 || !function || !length) {
        *rc = kRefused;
        return;
    }
    if (*function == kStart) {
        *rc = start(*rc, static_cast<const char*>(text), *length);
        return;
    }
    Sort* s = t_sort;
    if (!s) {
        *rc = kRefused;
        return;
    }
    int32_t kind = s->kind();
    bool input = kind == kInputToFile || kind == kInputToOutput;
    if (*function == kRecord && input && !s->started_output) {
        if (*length < 0 || !text || !s->add(static_cast<const uint8_t*>(text), uint32_t(*length))) {
            end_sort();
            *rc = kFailed;
            return;
        }
        *rc = kOk;
        return;
    }
    if (*function == kEndOrNext && input && !s->started_output) {
        if (!ready(*s)) {
            end_sort();
            *rc = kFailed;
            return;
        }
        if (kind == kInputToFile) {
            bool written = write_sortout(*s);
            end_sort();
            *rc = written ? kOk : kFailed;
            return;
        }
        s->started_output = true;
        *rc = deliver(text, length, false);
        return;
    }
    if ((*function == kRecord && kind == kFileToOutput) || (*function == kEndOrNext && kind == kInputToOutput)) {
        *rc = deliver(text, length, true);
        return;
    }
    end_sort();
    *rc = kRefused;
}
