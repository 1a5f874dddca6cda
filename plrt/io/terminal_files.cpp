// Terminal files of a windowed (Glasswork) program: a file on a console device shows its output
// lines in a terminal window and takes its input lines from the program-input dialog. The open
// KVABOPPA sizes the file and has the director thread make its window; the stream transmitter
// KVABSWTA and the record transmitter KVABRWTA send each line, and each request for a typed
// line, to the director through the file's own terminal request block. Nothing here touches a
// window: the director thread owns them all.
#include <algorithm>

#include "io/director.h"
#include "io/input.h"
#include "io/record.h"
#include "io/terminal_window.h"

using namespace plrt;
using namespace plrt::io;

namespace {

// Terminal settings in PLITRML (signed 16-bit words by byte offset).
constexpr int kInputRecsize = 2, kOutputRecsize = 4, kRingLines = 6;
constexpr int32_t kLargestBuffer = 32767, kLargestRing = 32767;
// The first-record flag of the record flags: set by OPEN, cleared once a line was shown.
constexpr uint8_t kRecordFirst = 0x08;
constexpr uint16_t kButtonCancel = 2;

int16_t setting(int byte_offset) {
    const int16_t* s = KVAPPTCA.terminal_defaults ? KVAPPTCA.terminal_defaults : PLITRML;
    return s[byte_offset / 2];
}

TerminalRequest* request_of(FileControlBlock* f) {
    return static_cast<TerminalRequest*>(has(f->attributes, attr::kRecord) ? f->record.terminal_request
                                                                            : f->stream.terminal_request);
}

TerminalRequest* fresh_request(FileControlBlock* f) {
    TerminalRequest* r = request_of(f);
    std::memset(r, 0, sizeof *r);
    r->kind = 1;
    return r;
}

// One line into the file's terminal window.
void send_line(FileControlBlock* f, const uint8_t* text, uint32_t length) {
    TerminalRequest* r = fresh_request(f);
    StringDescriptor d{2, kStrCharacter, 0, 0, length};
    r->text = reinterpret_cast<uint32_t>(text);
    r->descriptor = reinterpret_cast<uint32_t>(&d);
    KVABWDIR(kDirAddLine, r, uint32_t(f->handle));
}

// The blank lines of an ASA control character (ASCII): ' ' and '+' none, '0' one, '1' two
// (none for the file's first record), any other two.
void send_control_lines(FileControlBlock* f, uint8_t control) {
    int n = 2;
    if (control == ' ' || control == '+')
        n = 0;
    else if (control == '0')
        n = 1;
    else if (control == '1' && (f->record_flags & kRecordFirst))
        n = 0;
    static const uint8_t kBlank = ' ';
    for (int i = 0; i < n; ++i)
        send_line(f, &kBlank, 1);
}

// Asks the director for a typed line into `buffer` (at most `capacity` characters); false when
// the user cancelled. The length typed goes to *length.
bool request_line(FileControlBlock* f, uint8_t* buffer, uint32_t capacity, uint32_t* length) {
    TerminalRequest* r = fresh_request(f);
    StringDescriptor d{2, kStrCharacter, 0, uint8_t(is_host(*f) ? kStrHost : 0), capacity};
    r->flags = kRequestReplyWanted;
    r->reply = reinterpret_cast<uint32_t>(buffer);
    r->reply_descriptor = reinterpret_cast<uint32_t>(&d);
    KVABWDIR(kDirInputDialog, r, uint32_t(f->handle));
    *length = std::min<uint32_t>(r->dialog.length, capacity);
    return r->dialog.button != kButtonCancel;
}

// The ring and the request block, freed by CLOSE; an open that failed frees the buffers it
// made as well (CLOSE frees those of an open file).
void free_terminal_storage(FileControlBlock* f, bool record, bool buffers) {
    free_storage(f->line_ring);
    f->line_ring = nullptr;
    void*& request = record ? f->record.terminal_request : f->stream.terminal_request;
    free_storage(request);
    request = nullptr;
    if (!buffers)
        return;
    if (record) {
        if (f->record.iocb_pool) {
            close_pool_lock(f);
            free_storage(f->record.iocb_pool);
            f->record.iocb_pool = nullptr;
        }
        f->buffer = nullptr;
    } else {
        free_storage(f->stream.work_area);
        f->stream.work_area = nullptr;
    }
}

// The record's data and length by the operand's kind.
const uint8_t* record_data(const RecordOperand& op, int32_t* length) {
    const auto* p = static_cast<const uint8_t*>(op.address);
    switch (op.kind) {
    case kOperandCharVaryingLe: case kOperandBitVaryingLe: case kOperandCharVaryingBe: case kOperandBitVaryingBe: {
        const bool big = op.kind == kOperandCharVaryingBe || op.kind == kOperandBitVaryingBe;
        int32_t n = big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        if (op.kind == kOperandBitVaryingLe || op.kind == kOperandBitVaryingBe)
            n = (n + 7) / 8;
        // Never more than the operand holds behind its prefix.
        *length = std::min<int32_t>(n, op.length >= 2 ? int32_t(op.length - 2) : 0);
        return p + 2;
    }
    case kOperandNulTerminated: {
        const void* nul = std::memchr(p, 0, op.length);
        *length = nul ? int32_t(static_cast<const uint8_t*>(nul) - p) : int32_t(op.length);
        return p;
    }
    default:
        *length = int32_t(op.length);
        return p;
    }
}

bool varying_kind(uint8_t kind) { return kind >= kOperandCharVaryingLe && kind <= kOperandBitVaryingBe; }

// WRITE: the record, cut to RECSIZE, with its ASA control character turned into blank lines.
void write_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    int32_t length = 0;
    const uint8_t* data = record_data(b->record, &length);
    const bool asa = (f->environment & kEnvCtlasa) != 0;
    const bool text = f->record_format == 'U' || f->record_format == 'T';
    if ((length <= 0 && !(text && length == 0)) || (asa && length == 1)) {
        set_status(s, kStRecordZero);
        return;
    }
    if (length > f->recsize) {
        length = f->recsize;
        set_status(s, kStRecordShorter);
    }
    uint8_t* line = b->buffer;
    copy_bytes(line, data, size_t(length));
    if (is_host(*f))
        _ZAR2CE2A(line, line, uint32_t(length));
    if (asa && length > 0) {
        send_control_lines(f, line[0]);
        ++line;
        --length;
    }
    send_line(f, line, uint32_t(length));
    f->record_flags &= uint8_t(~(kRecordRead | kRecordSetBuffer));
}

// READ: a typed line into the operand, cut to its capacity.
void read_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    f->record_flags &= uint8_t(~(kRecordRead | kRecordSetBuffer));
    if (f->state & kStateEndOfFile) {
        set_status(s, kStEndFile);
        return;
    }
    int32_t capacity = int32_t(b->record.length);
    if (varying_kind(b->record.kind))
        capacity -= 2;
    else if (b->record.kind == kOperandNulTerminated)
        capacity -= 1;          // room for its NUL
    if (capacity <= 0) {
        set_status(s, kStRecordZero);
        return;
    }
    uint32_t typed = 0;
    if (!request_line(f, b->buffer, uint32_t(f->recsize), &typed)) {
        f->state |= kStateEndOfFile;
        set_status(s, kStEndFile);
        return;
    }
    uint32_t n = typed;
    if (n > uint32_t(capacity)) {
        n = uint32_t(capacity);
        set_status(s, kStRecordLonger);
    }
    const uint8_t blank = convert::blank_of(is_host(*f));
    auto* target = static_cast<uint8_t*>(b->record.address);
    if (varying_kind(b->record.kind)) {
        uint8_t* chars = target + 2;
        if (n == 0)
            chars[n++] = blank;
        else
            copy_bytes(chars, b->buffer, n);
        const bool big = b->record.kind == kOperandCharVaryingBe || b->record.kind == kOperandBitVaryingBe;
        uint32_t v = n;
        if (b->record.kind == kOperandBitVaryingLe || b->record.kind == kOperandBitVaryingBe)
            v = n * 8;
        target[0] = big ? uint8_t(v >> 8) : uint8_t(v);
        target[1] = big ? uint8_t(v) : uint8_t(v >> 8);
    } else if (b->record.kind == kOperandNulTerminated) {
        copy_bytes(target, b->buffer, n);
        target[n] = 0;
    } else {
        copy_bytes(target, b->buffer, n);
        std::memset(target + n, blank, b->record.length - n);
    }
    f->record_flags |= kRecordRead;
    f->last_length = int32_t(n);
}

}  // namespace

namespace plrt::io {

void terminal_open(OpenEntry& e) {
    FileControlBlock* f = e.fcb;
    OpenBlock* ob = e.open_block;
    const AttributeWord& a = f->attributes;
    const bool record = has(a, attr::kRecord);
    const bool input = has(a, attr::kInput), output = has(a, attr::kOutput);
    const uint8_t device = ob->device;

    // 1. What a terminal cannot be.
    if (f->organisation != kOrgConsecutive && f->organisation != kOrgConsecutive2) {
        e.subcode = 34;
        return;
    }
    if ((input && device >= kDevStdout) || (output && device < kDevStdout && device != kDevCon)) {
        e.subcode = 2;
        return;
    }
    if (record && (has(a, attr::kUpdate) || has(a, attr::kKeyed) || has(a, attr::kExclusive) ||
                   !has(a, attr::kSequential))) {
        e.subcode = 34;
        return;
    }

    // 2. The device.
    f->device_class = 0x42;
    f->device_code = device;
    if (device >= kDevCon)
        f->line_flags |= kLineTerminal;
    f->state |= kStateFresh;
    if (!(ob->option2 & kOpt2AsaY))
        f->line_flags |= kLineConvertAsa;

    // 3. Sizes.
    if (f->recsize == 0)
        f->recsize = ob->recsize;
    const bool print = !record && is_print(*f);
    if (record || input) {
        if (f->recsize <= 0)
            f->recsize = setting(input ? kInputRecsize : kOutputRecsize);
        if (!record)
            f->stream.linesize = int16_t(std::min(f->recsize, kLargestBuffer));
    } else {
        const int32_t control = print ? 1 : 0;
        int32_t linesize = f->stream.linesize;
        if (linesize == 0)
            linesize = f->recsize > 0 ? f->recsize - control : print ? tabs()[kTabsLinesize] : setting(kOutputRecsize);
        f->stream.linesize = int16_t(std::clamp(linesize, -1, kLargestBuffer));
        f->recsize = linesize + control;
    }
    f->record_format = ob->record_format == 'F' && !print ? 'F' : 'U';
    const int32_t least = print || (f->environment & kEnvCtlasa) ? 2 : 1;
    if (f->recsize < least || f->recsize > kLargestBuffer || (!record && f->stream.linesize < 1)) {
        e.subcode = record ? 7 : 6;
        return;
    }
    const auto size = uint32_t(f->recsize);
    f->buffer_size = size;

    if (record) {
        // 4. The record statements: WRITE and READ, FROM and INTO.
        f->permitted[0] = 0x00;
        f->permitted[1] = 0x22;
        f->permitted_options[0] = 0x40;
        f->permitted_options[1] = 0x03;
        FileSlot not_allowed = f->head.slots[kSlotNotAllowed];
        f->head.slots[kSlotRecordException] = KVABREEA;
        f->head.slots[kSlotWriteRecord] = KVABRWTA;
        f->head.slots[kSlotReadRecord] = KVABRWTA;
        for (int slot : {kSlotLocateRecord, kSlotRewriteRecord, kSlotDeleteRecord, kSlotUnlockRecord, kSlotRecord14})
            f->head.slots[slot] = not_allowed;
        auto* pool = static_cast<RecordPool*>(get_storage(sizeof(RecordPool) + size));
        create_pool_lock(pool);
        f->record.iocb_pool = pool;
        f->record.iocb_free = &pool->first;
        f->buffer = reinterpret_cast<uint8_t*>(pool + 1);
        pool->first.buffer = f->buffer;
    } else {
        // 5. The stream buffer (one more for the comma that ends a typed line), the input
        // scanner's work area, the output's page values.
        f->buffer = static_cast<uint8_t*>(get_storage(input ? size + 1 : size));
        f->stream.line = f->buffer;
        if (input) {
            f->stream.work_size = size + 56;
            f->stream.work_area = static_cast<uint8_t*>(get_storage(f->stream.work_size));
            f->stream.normaliser_state = f->stream.work_area + size;
        } else {
            f->stream.tab_table = tabs();
            f->stream.pageno = 1;
            f->stream.lineno = 1;
            f->left = f->stream.linesize;
        }
        f->stream.transmitter = KVABSWTA;
        if (ob->option3 & kOpt3Ebcdic)
            f->charset |= 0x40;
    }

    // 6. The line ring of the window. A window scrolls through at most 32767 lines (its scroll
    // range is 16 bits), and a larger ring's size would pass what 32 bits count: a larger line
    // count from the definition gets the largest ring.
    const int32_t capacity = ob->termlbuf >= 2 ? std::min(ob->termlbuf, kLargestRing) : setting(kRingLines);
    const int32_t width = record ? f->recsize : f->stream.linesize;
    auto* ring = static_cast<LineRing*>(get_storage(line_ring_bytes(capacity, width)));
    line_ring_init(ring, capacity, width);
    f->line_ring = ring;

    // 7. The window, made by the director.
    auto* r = static_cast<TerminalRequest*>(get_storage(sizeof(TerminalRequest)));
    (record ? f->record.terminal_request : f->stream.terminal_request) = r;
    r->kind = 1;
    r->text = reinterpret_cast<uint32_t>(f);
    r->descriptor = reinterpret_cast<uint32_t>(e.file->name);
    r->reply = reinterpret_cast<uint32_t>(ring);
    r->reply_descriptor = 1;     // failed, unless the director made the window
    KVABWDIR(kDirCreateTerminal, r, 0);
    if (r->reply_descriptor != 0 || !r->terminal_window) {
        free_terminal_storage(f, record, true);
        e.subcode = 45;
        return;
    }
    f->handle = int32_t(r->terminal_window);
    f->kind = kKindTerminal;
    e.flags |= kEntryOpened;
}

void terminal_close(FileControlBlock* f) {
    const bool record = has(f->attributes, attr::kRecord);
    if (TerminalRequest* r = request_of(f)) {
        std::memset(r, 0, sizeof *r);
        r->kind = 1;
        r->terminal_window = uint32_t(f->handle);
        KVABWDIR(kDirCloseTerminal, r, 0);
    }
    free_terminal_storage(f, record, false);
}

}  // namespace plrt::io

extern "C" void KVABSWTA(FileControlBlock* f) {
    if (has(f->attributes, attr::kInput)) {
        if (f->state & kStateEndOfFile)
            return;
        // The line a terminal file left open ends before the input dialog shows.
        FileControlBlock* pending = KVAPPTCA.pending_terminal;
        if (pending && pending != f && pending->stream.column != 0 && f->device_code >= kDevCon) {
            TextMoveRequest move{};
            move.action = kMoveEndLine;
            StreamStatementBlock scratch{};
            scratch.fcb = pending;
            KVABSMOA(&move, &scratch);
            KVAPPTCA.pending_terminal = nullptr;
        }
        uint8_t* b = f->buffer;
        uint32_t n = 0;
        if (!request_line(f, b, uint32_t(f->recsize), &n)) {
            f->state |= kStateEndOfFile;
            return;
        }
        const bool host = is_host(*f);
        const uint8_t blank = convert::blank_of(host);
        const uint8_t minus = host ? convert::HostChars::minus : convert::NativeChars::minus;
        const uint8_t comma = host ? 0x6B : ',', semicolon = host ? 0x5E : ';';
        f->stream.line = b;
        f->stream.column = 1;
        if (n == 0)
            b[n++] = blank;
        const StreamStatementBlock* s = f->stream.statement;
        if (b[n - 1] == minus) {
            KVAPPTCA.prompt_flags |= kPromptContinued;
            if (--n == 0)
                b[n++] = blank;
        } else {
            KVAPPTCA.prompt_flags &= uint8_t(~kPromptContinued);
            if (!(s && (s->statement_flags & kStmtEdit)) && b[n - 1] != comma &&
                !(s && (s->statement_flags & kStmtData) && b[n - 1] == semicolon))
                b[n++] = comma;
        }
        f->stream.linesize = int16_t(n);
        f->left = int32_t(n);
        return;
    }

    // The line holds native text also on a file of the host character set: stream output
    // places native text on terminal lines.
    uint8_t* text = f->stream.line;
    const auto length = uint32_t(std::max(f->stream.column, 0));
    if (is_print(*f))
        send_control_lines(f, f->buffer[0]);
    send_line(f, text, length);
    f->last_length = f->stream.column;
    f->stream.column = 0;
    f->record_flags &= uint8_t(~kRecordFirst);
    if (is_print(*f))
        f->buffer[0] = ' ';
    else
        text[0] = ' ';
    if (f->device_code >= kDevCon)
        KVAPPTCA.pending_terminal = f;
}

extern "C" void KVABRWTA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    while (s.state != 24) {
        if (opening_step(s, false))
            continue;
        switch (s.state) {
        case 7:
            f->record_flags &= uint8_t(~kRecordRead);
            if (s.b->kind == kRecWrite)
                write_step(s);
            else
                read_step(s);
            s.state = 16;
            break;
        case 16:
            f->record_flags &= uint8_t(~kRecordFirst);
            s.state = 19;
            break;
        default:
            // The steps that only pass on; a status ends the statement.
            s.state = s.state < 7 ? 7 : 24;
            break;
        }
    }
    end_statement(s);
}
