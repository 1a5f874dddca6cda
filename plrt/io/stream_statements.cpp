// The stream statement routines: the PUT and GET starts (KVABSIOA, KVABSIIA), the per-item
// routine KVABSDLM with its stepping of EDIT format lists, the two item dispatchers and the
// ends of a PUT, a GET and a GET/PUT STRING. Compiled code calls STREAM_START once, PUT_ITEM or
// GET_ITEM once per item, and the item slot once more with the end-of-statement flag.
#include "control/condition_block.h"
#include "io/data.h"
#include "io/edit.h"
#include "io/input.h"

using namespace plrt;
using namespace plrt::io;

namespace {

// Runs GET and PUT statements around a shared StreamStatementBlock, which the request's operand
// points to. A start routine ties the block to its file or string, KVABSDLM picks the driver for
// each item from the statement flags, and the call with kCallEnd finishes the statement. Two
// things reach beyond one statement: KVAPPTCA.pending_terminal remembers a terminal whose output
// line may still be open, and f->stream.copy_start marks where the input not yet copied for COPY
// begins. KVABSCPA writes the text from that mark up to the current position.
StreamStatementBlock* statement_of(void* request) {
    return static_cast<StreamStatementBlock*>(static_cast<FileRequest*>(request)->operand);
}

// Ends the current line of a file through the output text mover.
void end_line_of(FileControlBlock* f) { end_current_line(f); }

// The work of the item dispatchers KVABSODA and KVABSIDA and of the end of a PUT (KVABSIOT),
// which KVABSDLM does without calling the entries.
[[gnu::always_inline]] inline void end_output(void* request) {
    StreamStatementBlock* s = statement_of(request);
    // The line is left open here; a later PUT to another print file, or a GET, ends it if its
    // column is not 0.
    if (s->fcb && is_terminal(*s->fcb))
        KVAPPTCA.pending_terminal = s->fcb;
}

[[gnu::always_inline]] inline void output_item(void* request) {
    StreamStatementBlock* s = statement_of(request);
    // For DATA the closing routine must run first, because KVABSIST frees the control block of a
    // STRING statement.
    if (s->call_flags & kCallEnd) {
        if (s->statement_flags & kStmtData)
            KVABSDOT(request);
        if (s->statement_flags & kStmtString)
            KVABSIST(request);
        else
            end_output(request);
        return;
    }
    if (s->statement_flags & kStmtList) {
        KVABSLOA(request);
        return;
    }
    if (s->statement_flags & kStmtData) {
        KVABSDOA(request);
        return;
    }
    if (s->statement_flags & kStmtEdit) {
        // The format item is the target for PUT and the source for GET. Codes 0x60 to 0x70 move
        // the position without taking a data item; other codes go to the EDIT driver.
        const auto* item = static_cast<const FormatItemHead*>(s->target_type);
        switch (item->code) {
        case 0x60: case 0x64: KVABSXCB(request); return;
        case 0x68: case 0x6C: case 0x70: KVABSPLA(request); return;
        default: KVABSEDB(request); return;
        }
    }
    // A statement that is neither LIST, DATA nor EDIT.
    raise_error(kErrorNotAllowed, static_cast<FileRequest*>(request)->file);
}

// The counterpart of output_item: the flags are tested in the same order, and the end of a GET
// from a file goes through KVABSIIT, which finishes the COPY.
void input_item(void* request) {
    StreamStatementBlock* s = statement_of(request);
    if (s->call_flags & kCallEnd) {
        if (s->statement_flags & kStmtString)
            KVABSIST(request);
        else
            KVABSIIT(request);
        return;
    }
    if (s->statement_flags & kStmtList) {
        KVABSLIA(request);
        return;
    }
    if (s->statement_flags & kStmtData) {
        KVABSDIA(request);
        return;
    }
    if (s->statement_flags & kStmtEdit) {
        const auto* item = static_cast<const FormatItemHead*>(s->source_type);
        switch (item->code) {
        case 0x68: case 0x6C: case 0x70: KVABSPLA(request); return;
        case 0x60: case 0x64: KVABSXCA(request); return;
        default: KVABSEDA(request); return;
        }
    }
    // A statement that is neither LIST, DATA nor EDIT.
    raise_error(kErrorNotAllowed, static_cast<FileRequest*>(request)->file);
}

// The file of a COPY option is opened for output when it is still closed, and must be a
// STREAM OUTPUT file that has not failed; false (after the ERROR) when it cannot take the copy.
bool prepare_copy_file(FileConstant* copy) {
    // A state other than 0 means that the file is not open.
    if (query_state(current_block(copy)) != 0) {
        // STREAM OUTPUT, the pair of an implicit open for PUT.
        OpenOptions options{{{0x02, 0x40, 0x00, 0x00}}, {{0x0D, 0xBF, 0xBF, 0xFF}}, 0, 0, nullptr, nullptr, 0};
        FileRequest open{nullptr, copy, &options, 0};
        current_block(copy)->slots[kSlotOpenFile](&open);
        // Asked again because the open call gives no result here.
        if (query_state(current_block(copy)) != 0) {
            raise_error(kErrorImplicitOpenFailed, copy);
            return false;
        }
    }
    // Read only now, after the open, and then checked for files that were open before as well.
    FileControlBlock* c = fcb_of(copy);
    if (!has(c->attributes, attr::kStream) || !has(c->attributes, attr::kOutput)) {
        raise_error(kErrorNotAllowed, copy);
        return false;
    }
    if (c->state & kStateInError) {
        raise_error(kErrorFileInError, copy);
        return false;
    }
    return true;
}

}  // namespace

extern "C" {

// Also called by KVABSCPA with a scratch block, so it must manage without items or options. For
// STRING the control block already stands in s->fcb; for a file it is looked up and stored there
// for the item routines.
void KVABSIOA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    const bool string = (s->statement_flags & kStmtString) != 0;
    FileControlBlock* f = string ? s->fcb : fcb_of(r->file);
    if (!string) {
        s->fcb = f;
        if (s->statement_flags & kStmtGet)
            f->head.slots[kSlotNotAllowed](request);
        if (f->state & kStateInError)
            raise_error(kErrorFileInError, r->file);
    }
    s->call_flags = 0;
    s->call_flags2 = 0;
    s->pending = 0;
    s->items = 0;
    s->format_frame = nullptr;
    f->stream.statement = s;
    f->stream.count = 0;
    if (!string) {
        if (is_print(*f)) {
            // The first PUT to a new print file starts page 1. The '1' goes into the byte in front
            // of the line, its control character, and so asks for a new page.
            if (f->state & kStateFresh) {
                f->stream.pageno = 1;
                if (!is_terminal(*f) || tabs()[kTabsTerminalDepth] != 0)
                    f->stream.lineno = 1;
                f->stream.line[-1] = '1';
            }
            FileControlBlock* pending = KVAPPTCA.pending_terminal;
            // Another terminal's open line is ended first, so that its text and this file's output
            // do not run together.
            if (pending && pending != f && pending->stream.column != 0) {
                end_line_of(pending);
                // A terminal window showed the pending line already; a console file has written
                // it just now and must not lose its next line.
                if (pending->device_class == 0x42)
                    KVAPPTCA.prompt_flags |= kPromptSkipNextWrite;
                KVAPPTCA.pending_terminal = nullptr;
            }
            // PAGE comes before LINE, because the line number counts on the new page.
            if (s->option_flags & kOptPage)
                KVABSPLA(request);
            if (s->option_flags & kOptLine)
                KVABSPLA(request);
        } else if (s->option_flags & (kOptPage | kOptLine)) {
            raise_error(kErrorNotPrintFile, r->file);
        }
        if (s->option_flags & kOptSkip)
            KVABSPLA(request);
    }
    s->active = 1;
}

// Checks for end of file, sets up COPY, closes an open terminal line and carries out SKIP, in this
// order, before the first item is read.
void KVABSIIA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    s->call_flags = 0;
    const bool string = (s->statement_flags & kStmtString) != 0;
    FileControlBlock* f = string ? s->fcb : fcb_of(r->file);
    s->fcb = f;
    s->active = 1;
    if (!(s->statement_flags & kStmtGet))
        f->head.slots[kSlotNotAllowed](request);
    // EDIT goes on here: its end of file is found while the items are stepped through, as KVABSXCA
    // does.
    if ((f->state & kStateEndOfFile) && !(s->statement_flags & kStmtEdit)) {
        s->active = 0;
        plrt::io::raise(kCondEndFile, kFamilyEndFile, 64, r->file);
        return;
    }
    s->items = 0;
    s->pending = 0;
    s->format_frame = nullptr;
    f->stream.statement = s;
    f->stream.count = 0;
    if (string)
        return;
    // Once set, copying stays on with this file until KVABSIIT ends the GET, so a nested start
    // keeps the first copy file.
    if (!(f->stream.flags & kStreamCopyActive) && (s->statement_flags & kStmtCopy)) {
        f->stream.flags |= kStreamCopyActive;
        f->stream.copy_file = s->copy_file;
    }
    if (f->stream.flags & kStreamCopyActive) {
        FileConstant* copy = f->stream.copy_file;
        const bool both_terminals = is_terminal(*f) && query_state(current_block(copy)) == 0 && is_terminal(*fcb_of(copy));
        if (!both_terminals) {
            // A file that cannot take the copy only switches copying off; the GET itself goes on.
            if (!prepare_copy_file(copy)) {
                f->stream.flags &= uint8_t(~kStreamCopyActive);
            } else {
                FileControlBlock* c = fcb_of(copy);
                c->stream.statement = nullptr;
                c->stream.count = 0;
                // Columns count from 1, so column 1 is the first byte of the line.
                uint8_t* position = f->stream.line + f->stream.column - 1;
                // Input that was passed over but not yet copied is written first. Otherwise the
                // mark is set to where this GET begins.
                if (f->stream.copy_start && f->stream.copy_start != position)
                    KVABSCPA(f);
                else
                    f->stream.copy_start = position;
            }
        } else if (!f->stream.copy_start) {
            // Two terminals: the copy starts where the input stands now.
            f->stream.copy_start = f->stream.line + f->stream.column - 1;
        }
    }
    FileControlBlock* pending = KVAPPTCA.pending_terminal;
    // Output such as a prompt gets its line end before the terminal is read.
    if (is_terminal(*f) && pending && pending->stream.column != 0)
        end_line_of(pending);
    if (s->option_flags & kOptSkip) {
        // SKIP(n) through print control, with a scratch SKIP item as the current input item.
        FormatItemHead skip{0x68, 0, int16_t(s->count)};
        // The item lives on this stack frame, so the caller's pointer must be put back before the
        // return.
        const void* item = s->source_type;
        s->source_type = &skip;
        KVABSPLA(request);
        s->source_type = item;
        // Cleared because the skip is done; left set, it could be carried out again.
        s->option_flags &= uint8_t(~kOptSkip);
    }
    KVAPPTCA.prompt_flags &= uint8_t(~kPromptGiven);
}

void KVABSDLM(void* request) {
    StreamStatementBlock* s = statement_of(request);
    const bool get = (s->statement_flags & kStmtGet) != 0;
    // The end call and statements with LIST or DATA need no format list and go to the dispatchers
    // below.
    if (!(s->call_flags & kCallEnd) && (s->statement_flags & kStmtEdit) && !(s->statement_flags & (kStmtList | kStmtData))) {
        // A computed or expanded format item lives here while its data item is transmitted.
        alignas(4) uint8_t resolved[edit::kResolvedItemSize];
        if (!edit::step_format(request, s, resolved))
            return;
        // Stepping stops at a data format item: straight to the EDIT driver, unless the list
        // holds a control item where a data item belongs.
        const auto* item = static_cast<const FormatItemHead*>(get ? s->source_type : s->target_type);
        // The dispatchers know the control codes, while the EDIT drivers take data items only.
        if (item->code >= 0x60 && item->code <= 0x70)
            (get ? input_item : output_item)(request);
        else
            (get ? KVABSEDA : KVABSEDB)(request);
        return;
    }
    if (get)
        input_item(request);
    else
        output_item(request);
    // Done last, after the dispatcher has finished the statement, and only for EDIT, which is what
    // steps through format lists.
    if ((s->call_flags & kCallEnd) && (s->statement_flags & kStmtEdit))
        edit::release_frames(s);
}

void KVABSODA(void* request) { output_item(request); }

void KVABSIDA(void* request) { input_item(request); }

void KVABSIOT(void* request) { end_output(request); }

void KVABSIIT(void* request) {
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    if (f && (f->stream.flags & kStreamCopyActive)) {
        // Writes the last piece of input that the GET has consumed, before copying is switched off
        // for both the file and the statement.
        KVABSCPA(f);
        f->stream.flags &= uint8_t(~kStreamCopyActive);
        s->statement_flags &= uint8_t(~kStmtCopy);
    }
    FileControlBlock* pending = KVAPPTCA.pending_terminal;
    if (pending && pending->stream.column != 0) {
        TextMoveRequest move{};
        move.fill = kMoveEndLine;
        // The text mover finds its file through a statement block. This GET's own block names the
        // input file, so a scratch one names the terminal.
        StreamStatementBlock scratch{};
        scratch.fcb = pending;
        KVABSMOA(&move, &scratch);
    }
}

// Completes the target of a PUT STRING and frees the control block that stood in for a file. A GET
// STRING has nothing to complete and goes straight to the free.
void KVABSIST(void* request) {
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    s->statement_flags &= uint8_t(~kStmtString);
    const StringDescriptor* d = s->string_descriptor;
    if (!(s->statement_flags & kStmtGet)) {
        // The column is the count of bytes written so far, and so also the offset of the first
        // free byte.
        const int32_t column = f->stream.column;
        auto* data = static_cast<uint8_t*>(s->string);
        switch (d->type) {
        case kStrCharacter:
            // A fixed string is filled up with blanks: with a linesize of 10 and 7 bytes written,
            // 3 blanks follow.
            std::memset(data + column, convert::blank_of((d->flags & kStrHost) != 0), size_t(f->stream.linesize - column));
            break;
        case kStrCharNul:
            data[column] = 0;
            break;
        case kStrGraphicNul:
            data[column] = data[column + 1] = 0;
            break;
        default:
            // The length goes into the first two bytes: 300 is stored as 01 2C big-endian and as
            // 2C 01 otherwise.
            if (d->flags & kStrPrefixBigEndian) {
                data[0] = uint8_t(column >> 8);
                data[1] = uint8_t(column);
            } else {
                data[0] = uint8_t(column);
                data[1] = uint8_t(column >> 8);
            }
            break;
        }
    }
    free_storage(f);
    // Cleared so that nothing reaches the freed block through the statement.
    s->fcb = nullptr;
}

}  // extern "C"

extern "C" {

// Writes the input between copy_start and the current position to the COPY file as a line of its
// own, by running a small PUT with a scratch statement.
void KVABSCPA(FileControlBlock* f) {
    uint8_t* position = f->stream.line + f->stream.column - 1;
    uint8_t* from = f->stream.copy_start;
    if (!from || f->stream.copy_file == nullptr)
        return;
    // Nothing was read since the last copy. The exception is column 1 with nothing left, an empty
    // input line, which still gives a line end in the copy.
    if (position == from && !(f->stream.column == 1 && f->left == 0))
        return;
    FileConstant* copy = f->stream.copy_file;
    if (query_state(current_block(copy)) != 0)
        return;
    StreamStatementBlock scratch{};
    scratch.statement_flags = 0;
    FileRequest put{nullptr, copy, &scratch, 0};
    // Sets scratch.fcb, which the lines below use.
    KVABSIOA(&put);
    FileControlBlock* c = scratch.fcb;
    // The copy starts on a new line if the file has one open.
    if (c->stream.column != 0 && !(c->state & kStateFresh))
        end_line_of(c);
    const int32_t n = int32_t(position - from);
    // Such a distance cannot lie within one buffer, so the mark does not belong to the current
    // line and no text is copied. With a buffer of 80 bytes and column 5 the largest n is 84.
    if (n <= 0 || n > f->stream.column - 1 + int32_t(f->buffer_size)) {
        if (f->status2 != 1)
            end_line_of(c);
    } else {
        TextMoveRequest move{};
        move.action = kMoveNoTab;
        move.length = n;
        move.text = from;
        KVABSMOA(&move, &scratch);
        end_line_of(c);
        // Moved up so that the next call does not copy the same text again.
        f->stream.copy_start = position;
    }
    end_output(&put);
}

// Carries out the two input items that only move the position: 0x60 passes over width characters,
// and 0x64 goes to a column of the line, which a STRING does not have.
void KVABSXCA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    StreamStatementBlock* s = statement_of(request);
    FileControlBlock* f = s->fcb;
    const auto* item = static_cast<const FormatItemHead*>(s->source_type);
    if (item->code == 0x64 && (s->statement_flags & kStmtString)) {
        raise_error(kErrorPrintControlOnString);
        return;
    }
    TextMoveRequest move{};
    if (item->code == 0x60) {
        if (item->width < 1)
            return;
        move.fill = kFillInSkip;
        move.count = item->width;
        KVABSMIA(&move, s);
    } else {
        // A column below 1 counts as 1.
        const int32_t n = item->width < 1 ? 1 : item->width;
        // Already there: either the column matches, or nothing has been read yet and column 1 is
        // wanted. Only the fresh mark is cleared.
        if (f->stream.column == n || ((f->state & kStateFresh) && n == 1)) {
            f->state &= uint8_t(~kStateFresh);
            return;
        }
        move.fill = kFillInColumn;
        move.count = n;
        KVABSMIA(&move, s);
    }
    // kMoveInEndOfFile from the mover gives ERROR, while an end of file seen only in the file's
    // state gives ENDFILE and ends the statement's active mark.
    if (move.action & kMoveInEndOfFile) {
        raise_error(kErrorDataEnded);
    } else if (f->state & kStateEndOfFile) {
        s->active = 0;
        plrt::io::raise(kCondEndFile, kFamilyEndFile, 32, r->file);
    }
    f->state &= uint8_t(~kStateFresh);
}

// Hands out the pending conversion code once. For input from a stream file the code is raised by
// 1, or by 2 when status1 is 2 or 3, so 10 becomes 11 or 12, and the file is noted as the
// condition's qualifier.
void KVABSCVA(uint8_t* subcode) {
    PliConditionBlock* b = plrt::convert::current_condition_block();
    const StreamStatementBlock* s = KVAPPTCA.current_statement;
    if ((b->conversion_context & kConvStreamInput) && s && !(s->statement_flags & kStmtString) && s->fcb) {
        b->valid_strings |= kValidOnFile;
        b->qualifier = s->fcb->file;
        const uint8_t kind = s->fcb->status1;
        b->pending_conversion = uint8_t(b->pending_conversion + ((kind == 2 || kind == 3) ? 2 : 1));
    }
    *subcode = b->pending_conversion;
    // Reset after it is handed out, so that a later conversion does not get this code again.
    b->pending_conversion = 0xFF;
}

}  // extern "C"
