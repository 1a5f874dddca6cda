// The national-language data of the picture services: default pictures, month and day names and
// the two era tables, from messages 16-45 of facility ZAR in the common layer's message file of
// the national language ("ZARRT" + code + ".MSG").
//
// Loading takes some thirty message reads and their conversion, many times the work of the
// picture itself, so each thread keeps what it loaded last, with the language and the message
// file it came from. A call whose language, message folder or message path (VELMAR_MSGPATH)
// differs loads again; so does every call after a failed load, and every call while the file is
// named by a relative path (which the message service reads afresh each time, since it depends
// on the working folder). The message service itself keeps the bytes of the files it has read
// for the rest of the run (up to the few dozen its table holds), so the kept names are those a
// fresh load would read.
#include <atomic>
#include <string>

#include "datetime/dt_internal.h"
#include "rbcore/services.h"
#include "rt/options.h"
#include "velmar/message.h"

namespace {

constexpr uint32_t kMessageCapacity = 80;   // a message read without descriptors

std::string g_folder;
bool g_folder_set = false;
bool g_folder_relative = false;
// Counts the changes of the message folder; a thread's kept data names the count it was loaded
// under.
std::atomic<uint32_t> g_folder_generation{0};

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

std::string message_file() {
    char code[4] = {};
    std::memcpy(code, _ZAROPTCB.natlang, 3);
    if (!code[0])
        std::memcpy(code, "ENU", 3);
    std::string name = std::string("ZARRT") + code + ".MSG";
    if (g_folder_set)
        return g_folder + "/" + name;
    return name;
}

// Reads message number of the message file into buf (at most capacity bytes); the text ends at
// its first CR, LF or NUL. A cut text is accepted. False with the message service's token in
// *feedback.
bool read_message(const std::string& file, uint32_t number, char* buf, uint32_t capacity, uint32_t* length,
                  ConditionToken* feedback) {
    uint32_t got = 0;
    velmar::ApiRet rc = velmar::get_message(nullptr, 0, buf, capacity, number, file.c_str(), &got);
    if (rc != velmar::kNoError && rc != velmar::kErrorMessageTooLong) {
        *feedback = _ZARCTVAL[rc == velmar::kErrorMessageNotFound ? ctv::ZAR0454 : ctv::ZAR0457];
        return false;
    }
    uint32_t n = 0;
    while (n < got && buf[n] != '\r' && buf[n] != '\n' && buf[n] != 0)
        ++n;
    *length = n;
    return true;
}

struct Field {
    const char* text = nullptr;
    int length = 0;
    bool present() const { return text != nullptr; }
    bool star() const { return length == 1 && text[0] == '*'; }
    bool given() const { return present() && !star(); }
};

// Splits an ENU name text into up to four blank-separated fields; false when malformed (a '*'
// with more characters after it).
bool split_fields(const char* text, uint32_t length, Field fields[4]) {
    uint32_t i = 0;
    for (int f = 0; f < 4; ++f) {
        while (i < length && text[i] == ' ')
            ++i;
        if (i >= length)
            break;
        uint32_t start = i;
        while (i < length && text[i] != ' ')
            ++i;
        fields[f].text = text + start;
        fields[f].length = int(i - start);
        if (fields[f].text[0] == '*' && fields[f].length > 1)
            return false;
    }
    return true;
}

// Fills the upper-case and mixed-case name (name_bytes each, NUL-terminated) and abbreviation
// (3 bytes each) of one ENU month or day text.
bool enu_names(const char* text, uint32_t length, int name_bytes, char* upper_name, char* upper_abbrev,
               char* mixed_name, char* mixed_abbrev) {
    Field f[4];
    if (!split_fields(text, length, f) || !f[0].given())
        return false;
    int max_name = name_bytes - 1;
    if (f[0].length > max_name || (f[2].given() && f[2].length > max_name))
        return false;
    std::memset(upper_name, 0, size_t(name_bytes));
    std::memcpy(upper_name, f[0].text, size_t(f[0].length));

    char abbrev[3] = {' ', ' ', ' '};
    if (f[1].given())
        std::memcpy(abbrev, f[1].text, size_t(f[1].length < 3 ? f[1].length : 3));
    else
        std::memcpy(abbrev, f[0].text, size_t(f[0].length < 3 ? f[0].length : 3));
    std::memcpy(upper_abbrev, abbrev, 3);

    std::memset(mixed_name, 0, size_t(name_bytes));
    if (f[2].given()) {
        std::memcpy(mixed_name, f[2].text, size_t(f[2].length));
    } else {
        for (int i = 0; i < f[0].length; ++i)
            mixed_name[i] = i == 0 ? f[0].text[0] : lower(f[0].text[i]);
    }

    char mixed3[3] = {' ', ' ', ' '};
    if (f[3].given()) {
        std::memcpy(mixed3, f[3].text, size_t(f[3].length < 3 ? f[3].length : 3));
    } else if (f[3].star()) {
        if (f[2].given()) {
            for (int i = 0; i < 3; ++i)
                mixed3[i] = i < f[2].length ? f[2].text[i] : ' ';
        } else {
            for (int i = 0; i < 3; ++i)
                mixed3[i] = lower(abbrev[i]);
        }
    } else {
        mixed3[0] = f[2].given() ? f[2].text[0] : abbrev[0];
        mixed3[1] = lower(abbrev[1]);
        mixed3[2] = lower(abbrev[2]);
    }
    std::memcpy(mixed_abbrev, mixed3, 3);
    return true;
}

// JPN: the name is the text up to its first '*', at most name_bytes - 1 bytes.
bool jpn_name(const char* text, uint32_t length, int name_bytes, char* name) {
    uint32_t n = 0;
    while (n < length && text[n] != '*')
        ++n;
    if (n > uint32_t(name_bytes - 1))
        return false;
    std::memset(name, 0, size_t(name_bytes));
    std::memcpy(name, text, n);
    return true;
}

// Gathers the era text of messages first..first+4 into buf: a text that ends in '$' goes on in
// the next message.
bool gather_era_text(const std::string& file, uint32_t first, char* buf, uint32_t* length, ConditionToken* feedback) {
    uint32_t used = 0;
    for (uint32_t number = first; number < first + 5; ++number) {
        uint32_t room = kMessageBufferBytes - used;
        uint32_t n = 0;
        if (!read_message(file, number, buf + used, room < kMessageCapacity ? room : kMessageCapacity, &n, feedback))
            return false;
        used += n;
        if (n == 0 || buf[used - 1] != '$')
            break;
        --used;   // the next text overwrites the '$'
        if (used >= kMessageBufferBytes)
            break;
    }
    *length = used;
    return true;
}

struct EraScanner {
    const char* p;
    const char* end;

    void skip() {
        while (p < end && (*p == ' ' || *p == '\r' || *p == '\n'))
            ++p;
    }
    bool number(int32_t* value) {
        skip();
        if (p >= end || *p < '0' || *p > '9')
            return false;
        int32_t v = 0;
        while (p < end && *p >= '0' && *p <= '9') {
            v = v * 10 + (*p++ - '0');
            if (v > 10000)
                return false;
        }
        *value = v;
        return true;
    }
    // "{" name "}": the name blank-padded to width and NUL-ended in out (width + 1 bytes).
    bool name(char* out, int width) {
        skip();
        if (p >= end || *p != '{')
            return false;
        ++p;
        const char* start = p;
        while (p < end && *p != '}')
            ++p;
        if (p >= end || p - start > width)
            return false;
        std::memset(out, ' ', size_t(width));
        std::memcpy(out, start, size_t(p - start));
        out[width] = 0;
        ++p;
        return true;
    }
};

// Builds an era table (kind 1 or 2) from its text into storage for kMaxEras entries; false when
// the text is malformed (token 222 in *feedback).
bool build_era_table(int kind, const char* text, uint32_t length, EraTable* table, ConditionToken* feedback) {
    EraScanner s{text, text + length};
    int32_t count;
    if (!s.number(&count) || count > kMaxEras) {
        *feedback = _ZARCTVAL[ctv::ZAR2518];
        return false;
    }
    table->count = count;
    for (int i = 0; i < count; ++i) {
        bool ok;
        if (kind == 1)
            ok = s.name(const_cast<char*>(era1_name(table, i)), kEra1NameBytes - 1);
        else
            ok = s.name(const_cast<char*>(era2_short_name(table, i)), kEra2ShortBytes - 1) &&
                 s.name(const_cast<char*>(era2_long_name(table, i)), kEra2LongBytes - 1);
        EraEntry& e = table->entry[i];
        ok = ok && s.number(&e.start_year) && s.number(&e.start_month) && s.number(&e.start_day) &&
             s.number(&e.years);
        if (!ok) {
            *feedback = _ZARCTVAL[ctv::ZAR2518];
            return false;
        }
    }
    return true;
}

// The JPN short names that the input parser matches: the first 2 bytes of the names of months 1
// to 9 and the first 4 bytes of months 10 to 12; the first 2 bytes of the day names.
void build_jpn_short_names(char* block) {
    for (int m = 0; m < 12; ++m) {
        char* s = block + kJpnMonthShort + 5 * m;
        const char* name = block + kJpnMonthNames + kMonthNameBytes * m;
        std::memset(s, 0, 5);
        const size_t n = m < 9 ? 2 : 4;
        const size_t len = strnlen(name, kMonthNameBytes - 1);
        std::memcpy(s, name, len < n ? len : n);
    }
    for (int w = 0; w < 7; ++w) {
        char* s = block + kJpnDayShort + 3 * w;
        const char* name = block + kJpnDayNames + kDayNameBytes * w;
        std::memset(s, 0, 3);
        const size_t len = strnlen(name, kDayNameBytes - 1);
        std::memcpy(s, name, len < 2 ? len : 2);
    }
}

// The data a thread loaded last and what it was loaded from: the language code, the count of
// message folder changes, and the message path the file was searched along (kept only for a
// file named without a folder). Trivially destructible, so a thread that ends leaves nothing.
constexpr uint32_t kPathKeyBytes = 1024;
struct ThreadLocale {
    bool valid;
    Language language;
    char natlang[3];
    uint32_t folder_generation;
    uint32_t path_length;
    char path[kPathKeyBytes];
    alignas(4) uint8_t block[kLocaleBytes];
    alignas(4) uint8_t era1[era1_table_bytes(kMaxEras)];
    alignas(4) uint8_t era2[era2_table_bytes(kMaxEras)];
};
static_assert(era1_table_bytes(1) == 4 + sizeof(EraEntry) + kEra1NameBytes, "era table 1");
static_assert(era2_table_bytes(1) == 4 + sizeof(EraEntry) + kEra2ShortBytes + kEra2LongBytes, "era table 2");
thread_local ThreadLocale t_locale;

// What the message file of this call is named by. cacheable is false while the folder is a
// relative path or the message path is too long to keep.
struct LocaleKey {
    char natlang[3];
    uint32_t folder_generation;
    const char* path = "";
    uint32_t path_length = 0;
    bool cacheable = true;

    LocaleKey() {
        std::memcpy(natlang, _ZAROPTCB.natlang, 3);
        folder_generation = g_folder_generation.load(std::memory_order_acquire);
        if (g_folder_set) {
            cacheable = !g_folder_relative;
            return;
        }
        if (const char* p = std::getenv("VELMAR_MSGPATH"))
            path = p;
        const size_t n = std::strlen(path);
        cacheable = n <= kPathKeyBytes;
        path_length = uint32_t(n);
    }
    bool matches(const ThreadLocale& t) const {
        return t.valid && std::memcmp(t.natlang, natlang, 3) == 0 && t.folder_generation == folder_generation &&
               t.path_length == path_length && std::memcmp(t.path, path, path_length) == 0;
    }
    void store(ThreadLocale& t) const {
        std::memcpy(t.natlang, natlang, 3);
        t.folder_generation = folder_generation;
        t.path_length = path_length;
        std::memcpy(t.path, path, path_length);
    }
};

Language language_of(const char* natlang) {
    if (std::memcmp(natlang, "JPN", 3) == 0)
        return Language::kJpn;
    if (std::memcmp(natlang, "ENU", 3) == 0 || !natlang[0])
        return Language::kEnu;
    return Language::kOther;
}

// Reads messages 16-45 of the language's file into the thread's storage.
bool load_into(ThreadLocale& t, ConditionToken* feedback) {
    char buf[kMessageBufferBytes];
    char* block = reinterpret_cast<char*>(t.block);
    std::memset(block, 0, kLocaleBytes);
    t.language = language_of(_ZAROPTCB.natlang);
    uint32_t n;
    // The file of the language as it stands at this call, for all the messages of the call.
    const std::string file = message_file();
    // Message 16: the default pictures, at most 20 characters.
    if (!read_message(file, 16, buf, kMessageCapacity, &n, feedback))
        return false;
    if (n > 20) {
        *feedback = _ZARCTVAL[ctv::ZAR2518];
        return false;
    }
    std::memcpy(block + kDefaultPictures, buf, n);
    block[kDefaultPictures + n] = 0;

    if (t.language != Language::kOther) {
        for (int i = 0; i < 19; ++i) {
            if (!read_message(file, uint32_t(17 + i), buf, kMessageCapacity, &n, feedback))
                return false;
            bool month = i < 12;
            int k = month ? i : i - 12;
            bool ok;
            if (t.language == Language::kJpn) {
                ok = month ? jpn_name(buf, n, kMonthNameBytes, block + kJpnMonthNames + 21 * k)
                           : jpn_name(buf, n, kDayNameBytes, block + kJpnDayNames + 11 * k);
            } else if (month) {
                ok = enu_names(buf, n, kMonthNameBytes, block + kMonthNamesUpper + 21 * k,
                               block + kMonthAbbrevUpper + 3 * k, block + kMonthNamesMixed + 21 * k,
                               block + kMonthAbbrevMixed + 3 * k);
            } else {
                ok = enu_names(buf, n, kDayNameBytes, block + kDayNamesUpper + 11 * k,
                               block + kDayAbbrevUpper + 3 * k, block + kDayNamesMixed + 11 * k,
                               block + kDayAbbrevMixed + 3 * k);
            }
            if (!ok) {
                *feedback = _ZARCTVAL[ctv::ZAR2518];
                return false;
            }
        }
        if (t.language == Language::kJpn)
            build_jpn_short_names(block);
    }

    auto* era1 = reinterpret_cast<EraTable*>(t.era1);
    auto* era2 = reinterpret_cast<EraTable*>(t.era2);
    return gather_era_text(file, 36, buf, &n, feedback) && build_era_table(1, buf, n, era1, feedback) &&
           gather_era_text(file, 41, buf, &n, feedback) && build_era_table(2, buf, n, era2, feedback);
}

}  // namespace

void zar2dt_set_message_folder(const char* folder) {
    g_folder_set = folder != nullptr;
    g_folder = folder ? folder : "";
    g_folder_relative = folder && folder[0] != '/';
    g_folder_generation.fetch_add(1, std::memory_order_acq_rel);
}

void Locale::release() {
    block = nullptr;
    era1 = era2 = nullptr;
}

bool zar2dt_load_locale(Locale* locale, ConditionToken* feedback) {
    *feedback = _ZARCTVAL[0];
    ThreadLocale& t = t_locale;
    const LocaleKey key;
    if (!key.matches(t)) {
        t.valid = false;
        if (!load_into(t, feedback))
            return false;
        if (key.cacheable) {
            key.store(t);
            t.valid = true;
        }
    }
    locale->block = t.block;
    locale->era1 = reinterpret_cast<const EraTable*>(t.era1);
    locale->era2 = reinterpret_cast<const EraTable*>(t.era2);
    locale->language = t.language;
    return true;
}
