// PLIDUMP: a dump of the running program to the print file PLIDUMP (the library's own file
// constant, STREAM OUTPUT PRINT, opened with LINESIZE(120) and closed at the end of each dump):
// a title with the date, time and page number, the caller's user identifier, the calling trace,
// and for every other open file its attributes, ENVIRONMENT options, I/O built-in values and
// I/O buffer in hexadecimal and characters. Then the program goes on, or the run ends (option S,
// return code 1000).
//
// The dump writes through the stream statements of its file as PUT EDIT statements do: each
// statement starts through the file's STREAM_START slot, its X and COLUMN items go to the item
// dispatcher as the format list's control items do, and its A items to the output text mover. It starts a new page with its own heading itself when a SKIP would pass the end of the
// page, so ENDPAGE of its file never reaches the program's ON-units.
//
// Whole dumps are serialised by the dump mutex of the process block. The open-file list is read
// under its lock, and what the dump prints of each file (its control block's fields and a copy
// of its buffer) is taken there: a CLOSE on another thread frees a control block and its buffer
// only under the same lock, so the dump never reads freed storage, and it never holds the lock
// while it writes.
#include <cctype>
#include <initializer_list>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "control/conditions.h"
#include "io/io.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "velmar/environment.h"
#include "velmar/sync.h"

namespace plrt::control {
namespace {

using io::OpenFileListLock;

enum : uint8_t { kDumpTrace = 0x80, kDumpFiles = 0x40, kDumpStop = 0x20, kDumpH = 0x10, kDumpB = 0x08 };
constexpr int32_t kStopReturnCode = 1000;
constexpr int32_t kDumpLinesize = 120;
constexpr char kDefaultOptions[] = "TFCANHNB";
constexpr uint16_t kMessageIgnoredOptions = 50;
constexpr uint32_t kLongestName = 64;

// The library's PLIDUMP file constant: STREAM OUTPUT PRINT EXTERNAL; RECORD, UPDATE, SEQUENTIAL,
// DIRECT, TRANSIENT, KEYED, EXCLUSIVE, INTERNAL and the buffering attributes excluded.
struct DumpName {
    int16_t length;
    char text[7];
};
const DumpName kDumpName{7, {'P', 'L', 'I', 'D', 'U', 'M', 'P'}};
FileBlockHead* g_dump_block = &KVABOFC1;
FileConstant g_dump_file{&g_dump_block, {{0x02, 0x40, 0x44, 0x00}}, {{0x01, 0xAE, 0xA3, 0x00}},
                         reinterpret_cast<const FileName*>(&kDumpName), nullptr, 0};

// The text of a string argument by its type: VARYING by its prefix (big-endian under flag
// 0x80, never past the descriptor's maximum), NUL-terminated up to the zero byte, else the
// descriptor's length; a host string in the native character set.
std::string argument_text(const void* argument, const StringDescriptor* d) {
    const auto* p = static_cast<const uint8_t*>(argument);
    uint32_t n = d->length;
    if (d->type == kStrCharVarying) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        if (d->flags & kStrPrefixBigEndian)
            v = uint16_t((v >> 8) | (v << 8));
        n = v < d->length ? v : d->length;
        p += 2;
    } else if (d->type == kStrCharNul) {
        n = uint32_t(::strnlen(reinterpret_cast<const char*>(p), d->length));
    }
    std::string text(reinterpret_cast<const char*>(p), n);
    if ((d->flags & kStrHost) && n > 0) {
        std::string native(n, ' ');
        _ZAR2CE2A(native.data(), text.data(), n);
        return native;
    }
    return text;
}

// The options of the option string, read from left to right; the characters that name no
// option go to `ignored` (blanks apart).
uint8_t parse_options(std::string_view s, std::string* ignored) {
    auto bit_of = [](char c) -> uint8_t {
        switch (c) {
        case 'T': return kDumpTrace;
        case 'F': return kDumpFiles;
        case 'H': return kDumpH;
        case 'B': return kDumpB;
        default: return 0;
        }
    };
    uint8_t options = kDumpTrace | kDumpFiles;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = char(std::toupper(uint8_t(s[i])));
        if (const uint8_t bit = bit_of(c)) {
            options |= bit;
        } else if (c == 'S') {
            options |= kDumpStop;
        } else if (c == 'C') {
            options &= uint8_t(~kDumpStop);
        } else if (c == 'N') {
            const uint8_t next = i + 1 < s.size() ? bit_of(char(std::toupper(uint8_t(s[i + 1])))) : 0;
            if (next) {
                options &= uint8_t(~next);
                ++i;
            }
        } else if (c != ' ') {
            ignored->push_back(s[i]);
        }
    }
    return options;
}

std::string decimal(int32_t v) { return std::to_string(v); }

// The page number as four characters: leading zeros, or the last four digits.
std::string page_text(int32_t page) {
    std::string t = decimal(page);
    if (t.size() < 4)
        t.insert(0, 4 - t.size(), '0');
    return t.substr(t.size() - 4);
}

// PUT statements on the dump's file.
class Printer {
public:
    // Begins a PUT statement with SKIP(skip) (skip > 0) or PAGE, as EDIT or LIST.
    void start(int32_t skip, bool page = false, bool list = false) {
        if (skip > 0 && passes_page_end(skip)) {
            heading();
            skip = 0;
        }
        s_ = StreamStatementBlock{};
        s_.statement_flags = list ? kStmtList : kStmtEdit;
        s_.option_flags = uint8_t((skip > 0 ? kOptSkip : 0) | (page ? kOptPage : 0));
        s_.count = skip;
        r_ = FileRequest{nullptr, &g_dump_file, &s_, 0};
        current_block(&g_dump_file)->slots[kSlotStreamStart](&r_);
    }
    void text(std::string_view t) {
        TextMoveRequest m{};
        m.action = (s_.statement_flags & kStmtList) ? 0 : kMoveNoTab;
        m.length = int32_t(t.size());
        m.text = t.data();
        KVABSMOA(&m, &s_);
    }
    void x(int16_t n) { control(0x60, n); }
    void column(int16_t n) { control(0x64, n); }
    void end() {
        s_.call_flags = kCallEnd;
        KVABSODA(&r_);
    }
    // A statement of one line: SKIP(skip), X(x) and the texts.
    void line(int32_t skip, int16_t indent, std::initializer_list<std::string_view> texts) {
        start(skip);
        if (indent > 0)
            x(indent);
        for (std::string_view t : texts)
            text(t);
        end();
    }
    // PUT SKIP(n).
    void skip(int32_t n) {
        start(n);
        end();
    }
    // The title of a page: the text, then "Page " and the number from column 72.
    void title(std::string_view t) {
        text(t);
        column(72);
        text("Page ");
        text(page_text(page_));
    }

private:
    void control(uint8_t code, int16_t width) {
        FormatItemHead item{code, 0, width};
        s_.target_type = &item;
        s_.call_flags = kCallControlItem;
        KVABSODA(&r_);
        s_.call_flags = 0;
        s_.target_type = nullptr;
    }
    bool passes_page_end(int32_t skip) const {
        const FileControlBlock* f = io::fcb_of(&g_dump_file);
        if (!io::is_print(*f) || (f->stream.flags & kStreamEndpageRaised))
            return false;
        const int32_t n = ((f->state & kStateFresh) && f->stream.column == 0) ? skip - 1 : skip;
        return n > 0 && f->stream.lineno + n > f->stream.pagesize;
    }
    // What the dump's ENDPAGE unit writes: the next page with its heading.
    void heading() {
        ++page_;
        start(0, true);
        title("* * * Dump * * *");
        end();
        skip(1);
    }

    StreamStatementBlock s_{};
    FileRequest r_{};
    int32_t page_ = 1;
};

// What the dump prints of one open file, taken under the list's lock.
struct FileView {
    std::string name;
    AttributeWord attributes;
    uint8_t organisation, environment, state;
    bool samekey;
    int32_t key_length, key_location, recsize, linesize, pagesize, pageno, lineno, count;
    uint32_t buffer_address;
    std::string buffer;
};

bool is_dump_name(const FileName& name) {
    int32_t n = name.length;
    while (n > 0 && name.text[n - 1] == ' ')
        --n;
    return n == 7 && std::memcmp(name.text, "PLIDUMP", 7) == 0;
}

std::vector<FileView> open_files() {
    std::vector<FileView> files;
    OpenFileListLock lock;
    for (OpenFileListEntry* e = KVAPPTCA.open_files; e; e = e->next) {
        if (is_dump_name(e->name))
            continue;
        FindRequest find{e->constant_copy, nullptr, 0};
        current_block(e->constant_copy)->slots[kSlotFindOpen](&find);
        if (find.answer != 1 || e->current == reinterpret_cast<FileBlockHead*>(e))
            continue;
        const auto* f = reinterpret_cast<const FileControlBlock*>(e->current);
        FileView v{};
        v.name.assign(e->name.text, size_t(e->name.length > 0 ? e->name.length : 0));
        v.attributes = f->attributes;
        v.organisation = f->organisation;
        v.environment = f->environment;
        v.state = f->state;
        v.recsize = f->recsize;
        if (has(f->attributes, attr::kStream)) {
            v.linesize = f->stream.linesize;
            v.pagesize = f->stream.pagesize;
            v.pageno = f->stream.pageno;
            v.lineno = f->stream.lineno;
            v.count = f->stream.count;
        } else {
            v.key_length = f->record.key_length;
            v.key_location = f->record.key_location;
            v.samekey = (f->record.record_flags2 & 0x80) != 0;
        }
        // A control block without a buffer dumps no bytes, whatever its length says.
        v.buffer_address = reinterpret_cast<uint32_t>(f->buffer);
        if (f->buffer)
            v.buffer.assign(reinterpret_cast<const char*>(f->buffer), f->buffer_size);
        files.push_back(std::move(v));
    }
    return files;
}

// A name as the dump prints it: stripped of blanks and cut to 64 characters.
std::string_view printed_name(std::string_view n) {
    while (!n.empty() && n.front() == ' ')
        n.remove_prefix(1);
    while (!n.empty() && n.back() == ' ')
        n.remove_suffix(1);
    return n.substr(0, kLongestName);
}

void file_attributes(Printer& p, const FileView& v) {
    const bool stream = v.attributes.has(0, 0x02);
    auto word = [&](std::string_view name) {
        p.start(0);
        p.x(1);
        p.text(name);
        p.end();
    };
    word(stream ? "STREAM" : "RECORD");
    word(v.attributes.has(1, 0x80) ? "INPUT" : v.attributes.has(1, 0x40) ? "OUTPUT" : "UPDATE");
    if (!stream)
        word(v.attributes.has(1, 0x02) ? "TRANSIENT" : v.attributes.has(1, 0x04) ? "DIRECT" : "SEQUENTIAL");
    if (v.attributes.has(2, 0x80))
        word("KEYED");
    else if (v.attributes.has(2, 0x40))
        word("PRINT");
    else if (v.attributes.has(2, 0x20))
        word("EXCLUSIVE");
    word(v.attributes.has(2, 0x04) ? "EXTERNAL" : "INTERNAL");
    if (!stream)
        word(v.attributes.has(2, 0x02) ? "UNBUFFERED" : "BUFFERED");
}

void value_item(Printer& p, std::string_view name, int32_t value) {
    p.start(0);
    p.x(1);
    p.text(name);
    p.text("(");
    p.text(decimal(value));
    p.text(")");
    p.end();
}

void environment_options(Printer& p, const FileView& v) {
    const bool stream = v.attributes.has(0, 0x02);
    const bool keyed = !stream && v.attributes.has(2, 0x80);
    p.line(1, 0, {"ENVIRONMENT("});
    auto option = [&](std::string_view name) {
        p.start(0);
        p.x(1);
        p.text(name);
        p.end();
    };
    switch (v.organisation) {
    case 0x80: case 0x00: option("CONSECUTIVE"); break;
    case 0x40: option("INDEXED"); break;
    case 0x20: option("RELATIVE"); break;
    case 0xE0: option("TRAX"); break;
    case 0x10: option("REGIONAL"); break;
    default: break;
    }
    if (v.environment & 0x80)
        option("GENKEY");
    if (v.environment & 0x40)
        option("GRAPHIC");
    if (!stream && !(v.environment & 0x20))
        option("SCALARVARYING");
    if (v.environment & 0x10)
        option("BKWD");
    if (v.environment & 0x08)
        option("CTLASA");
    if (keyed) {
        value_item(p, "KEYLENGTH", v.key_length);
        value_item(p, "KEYLOC", v.key_location + 1);
    }
    value_item(p, "RECSIZE", v.recsize);
    if (stream)
        value_item(p, "LINESIZE", v.linesize);
    if (stream && v.attributes.has(1, 0x40))
        value_item(p, "PAGESIZE", v.pagesize);
    p.start(0);
    p.x(1);
    p.text(")");
    p.end();
}

void builtin_values(Printer& p, const FileView& v) {
    const bool stream = v.attributes.has(0, 0x02);
    const bool print = stream && v.attributes.has(2, 0x40);
    p.line(1, 0, {"I/O Built-in functions: "});
    if (!stream && v.attributes.has(2, 0x80))
        value_item(p, "SAMEKEY", v.samekey ? 1 : 0);
    if (print)
        value_item(p, "PAGENO", v.pageno);
    if (stream)
        value_item(p, "COUNT", v.count);
    if (print)
        value_item(p, "LINENO", v.lineno);
    if (v.attributes.has(1, 0x80))
        value_item(p, "ENDFILE", (v.state & kStateEndOfFile) ? 1 : 0);
}

// The blank, the digits and the letters stand for themselves in the buffer's characters.
bool shown_as_itself(uint8_t b) {
    return b == ' ' || (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// Rows of 16 bytes: the address, the bytes in hexadecimal in groups of four, the characters.
void io_buffer(Printer& p, const FileView& v) {
    static const char kHex[] = "0123456789ABCDEF";
    p.line(1, 0, {"I/O Buffer:  "});
    for (size_t at = 0; at < v.buffer.size(); at += 16) {
        const size_t n = v.buffer.size() - at < 16 ? v.buffer.size() - at : 16;
        char address[9];
        std::snprintf(address, sizeof address, "%08X", unsigned(v.buffer_address + at));
        std::string hex, chars;
        for (size_t i = 0; i < n; ++i) {
            const auto b = uint8_t(v.buffer[at + i]);
            if (i > 0 && i % 4 == 0)
                hex.push_back(' ');
            hex.push_back(kHex[b >> 4]);
            hex.push_back(kHex[b & 15]);
            chars.push_back(shown_as_itself(b) ? char(b) : '.');
        }
        // COLUMN(14) keeps the first row on the heading's line and ends the line of every other;
        // that line end is a SKIP(1) of the row's statement, which passes the page's end as
        // every other line of the dump does.
        p.start(at == 0 ? 0 : 1);
        p.column(14);
        p.text(address);
        p.x(2);
        p.text(hex);
        p.column(61);
        p.text("'");
        p.text(chars);
        p.text("'");
        p.end();
    }
}

void file_information(Printer& p) {
    const std::vector<FileView> files = open_files();
    for (const FileView& v : files) {
        if (&v == &files.front())
            p.line(1, 36, {"* * * File Information * * *"});
        p.line(1, 20, {"Attributes of file ", printed_name(v.name)});
        p.skip(1);
        file_attributes(p, v);
        environment_options(p, v);
        builtin_values(p, v);
        io_buffer(p, v);
        p.skip(1);
    }
    if (!files.empty())
        p.line(1, 32, {"* * * End of File Information * * *"});
}

// The calling trace of the dump's caller, one line of the trace text to a line.
void calling_trace(Printer& p) {
    const uint16_t number = 0;
    const uint8_t flags = 0x20;
    void* text = nullptr;
    uint32_t length = 0;
    KVABESMA(&number, current_block(), nullptr, &flags, &text, &length);
    p.line(1, 38, {"* * * Calling trace * * *"});
    if (text) {
        uint16_t n;
        std::memcpy(&n, text, 2);
        std::string_view t(static_cast<const char*>(text) + 2, n);
        for (size_t end; (end = t.find("\r\n")) != std::string_view::npos; t.remove_prefix(end + 2)) {
            p.start(1, false, true);
            p.text(printed_name(t.substr(0, end)));
            p.end();
        }
    }
    p.line(1, 34, {"* * * End of calling trace * * *"});
    p.skip(1);
    if (text)
        _KVAPPGDB(0, &text);
}

std::string date_and_time_title() {
    velmar::DateTime now{};
    velmar::query_date_time(&now);
    char t[64];
    std::snprintf(t, sizeof t, "* * * PLIDUMP * * *  Date = %02u%02u%02u  Time = %02u%02u%02u%03u", now.year % 100u,
                  unsigned(now.month), unsigned(now.day), unsigned(now.hours), unsigned(now.minutes),
                  unsigned(now.seconds), unsigned(now.hundredths) * 10u);
    return t;
}

void dump(const void* options, const StringDescriptor* options_descriptor, const void* user,
          const StringDescriptor* user_descriptor) {
    const bool given = options && options_descriptor && int32_t(options_descriptor->length) >= 1;
    const std::string option_text = given ? argument_text(options, options_descriptor) : std::string(kDefaultOptions);
    std::string ignored;
    const uint8_t chosen = parse_options(option_text, &ignored);
    if (given && !ignored.empty())
        write_kva_message(kMessageIgnoredOptions, ignored.substr(0, kLongestName).c_str(), 1);

    auto mutex = reinterpret_cast<velmar::MutexHandle>(KVAPPTCA.dump_mutex);
    velmar::request_mutex(mutex, velmar::kIndefiniteWait);
    OpenOptions open_options{{{0x00, 0x00, 0x04, 0x09}}, {{0, 0, 0, 0}}, kDumpLinesize, 0, nullptr, nullptr, 0};
    FileRequest open{nullptr, &g_dump_file, &open_options, 0};
    current_block(&g_dump_file)->slots[kSlotOpenFile](&open);
    if (io::query_state(current_block(&g_dump_file)) == 0) {
        Printer p;
        p.start(1);
        p.title(date_and_time_title());
        p.end();
        p.skip(1);
        if (user && user_descriptor && int32_t(user_descriptor->length) >= 1) {
            p.line(1, 5, {"User identifier: ", argument_text(user, user_descriptor)});
            p.skip(2);
        }
        if (chosen & kDumpTrace)
            calling_trace(p);
        if (chosen & kDumpFiles)
            file_information(p);
        p.line(1, 38, {"* * * End of Dump * * *"});
        p.skip(1);
        if (io::fcb_of(&g_dump_file)->kind == kKindTerminal) {
            static const char kViewing[] = "Dump is available for viewing";
            const StringDescriptor d{2, kStrCharacter, 0, 0, sizeof kViewing - 1};
            _KVAPJDSA(kViewing, &d, nullptr, nullptr, 0);
        }
        FileRequest close{nullptr, &g_dump_file, nullptr, 0};
        current_block(&g_dump_file)->slots[kSlotCloseFile](&close);
    }
    velmar::release_mutex(mutex);
    if (chosen & kDumpStop) {
        int32_t rc = kStopReturnCode;
        ZARTREN(nullptr, &rc);
    }
}

}  // namespace
}  // namespace plrt::control

extern "C" void _KVAPDUMP(const void* options, const StringDescriptor* options_descriptor, const void* user,
                          const StringDescriptor* user_descriptor) {
    plrt::control::dump(options, options_descriptor, user, user_descriptor);
}
