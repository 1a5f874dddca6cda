// KVABRABA: the record transmitter of native numbered files (organisation REGIONAL): fixed
// records of RECSIZE bytes, record n (from 0) at byte n * RECSIZE of a file of fixed size,
// addressed by a KEY of up to 10 decimal digits. Offsets are 64-bit, so that no ten-digit
// record number can wrap onto a record inside the file.
#include "io/record.h"

#include "velmar/file.h"

namespace plrt::io {
namespace {


// The current record number: a 32-bit cell 14 bytes into the key area (not aligned).
int32_t current_number(FileControlBlock* f) {
    int32_t v;
    std::memcpy(&v, f->record.record_number_cell, 4);
    return v;
}
// Keeps only the low 32 bits of n. locate_step therefore refuses numbers above INT32_MAX: its
// record is written later, at the number read back from this cell.
void set_current_number(FileControlBlock* f, int64_t n) {
    const auto v = int32_t(n);
    std::memcpy(f->record.record_number_cell, &v, 4);
}

// Builds a length word that counts itself, then the ten key characters: 4 + 10 = 14 bytes, ending
// just where the record number cell begins. raise_statuses takes the 4 off again to show the key
// as ONKEY.
void set_key_area(Statement& s, int64_t number) {
    uint8_t* area = s.b->key_area;
    const uint32_t l = 4 + kKeyText;
    std::memcpy(area, &l, 4);
    uint8_t text[kKeyText];
    key_text(number, (s.b->key.flags & kKeyHost) != 0, text);
    std::memcpy(area + 4, text, kKeyText);
}

// Step 6: the key to a record number; false after a status.
bool convert_key(Statement& s) {
    FileControlBlock* f = s.f;
    int64_t number = 0;
    if (const uint8_t status = numbered_key(s.b->key, number)) {
        set_status(s, status);
        return false;
    }
    s.number = number;
    // Sequential output must rise. After record 7, key 7 is a duplicate, key 5 is out of sequence
    // and key 9 passes. A fresh file has no earlier number to compare with, so its first key skips
    // the test.
    if (!(f->state & kStateFresh) && has(f->attributes, attr::kSequential) && has(f->attributes, attr::kOutput)) {
        if (number == current_number(f)) {
            set_status(s, kStKeyDuplicate);
            return false;
        }
        if (number < current_number(f)) {
            set_status(s, kStKeySequence);
            return false;
        }
    }
    set_key_area(s, number);
    return true;
}

// Writes the buffer at the current position of the file.
void record_write(Statement& s) {
    FileControlBlock* f = s.f;
    int64_t at = 0;
    // A move of 0 from the current position changes nothing and yields the offset, so the range
    // test holds however the caller positioned the file.
    if (platform_failed(s, velmar::set_file_pointer(f->handle, 0, 1, &at)))
        return;
    // The whole record must fit, as the file never grows. With 100-byte records and a size of
    // 1000, offset 900 passes and offset 1000 is refused.
    if ((f->environment & kEnvBkwd) || at + f->recsize > s.b->file_size) {
        set_status(s, kStKeyRange);
        return;
    }
    uint32_t put = 0;
    if (platform_failed(s, velmar::write_file(f->handle, s.b->buffer, uint32_t(f->recsize), &put)))
        return;
    if (put != uint32_t(f->recsize))
        set_status(s, kStShortWrite);
}

// Makes no range test of its own: record_write checks the end before writing, and sequential_read
// notices it by getting no bytes. False means that the failure is already noted in the statement.
bool seek_record(Statement& s, int64_t number) {
    return !platform_failed(s, velmar::set_file_pointer(s.f->handle, number * s.f->recsize, 0, nullptr));
}

void positioned_write(Statement& s, int64_t number) {
    if (seek_record(s, number))
        record_write(s);
}

// Reads c records one after another into the same buffer, so only the last one remains; this is
// how records are skipped.
void sequential_read(Statement& s, int64_t c) {
    FileControlBlock* f = s.f;
    for (int64_t i = 0; i < c; ++i) {
        uint32_t got = 0;
        if (platform_failed(s, velmar::read_file(f->handle, s.b->buffer, uint32_t(f->recsize), &got)))
            return;
        if (got == 0) {
            // Tells a key beyond the file from a plain end of file. With 100-byte records and a
            // size of 1000, key 12 gives offset 1200 and thus kStKeyRange.
            if (s.keyed_offset > s.b->file_size) {
                set_status(s, kStKeyRange);
            } else {
                set_status(s, kStEndFile);
                f->state |= kStateEndOfFile;
            }
            return;
        }
        // A short last piece is given with zeros, never with the bytes of the record before it.
        if (got < uint32_t(f->recsize))
            std::memset(s.b->buffer + got, 0, uint32_t(f->recsize) - got);
        s.b->count = uint32_t(f->recsize);
    }
}

void read_one(Statement& s) {
    if (s.option(kRoKey)) {
        // Kept for sequential_read, which needs the offset asked for when the read brings nothing.
        s.keyed_offset = s.number * s.f->recsize;
        if (!seek_record(s, s.number))
            return;
    }
    sequential_read(s, 1);
}

void write_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    // The buffer is about to be overwritten, so a later REWRITE without FROM must no longer take
    // it for the record given by READ SET.
    f->record_flags &= uint8_t(~kRecordSetBuffer);
    prepare_operand(s);
    uint32_t l = b->record.length;
    const auto recsize = uint32_t(f->recsize);
    if (l == 0) {
        set_status(s, kStRecordZero);
        return;
    }
    // Lets state 22 store the record number after the write. KVABRABA and map_native_rc send the
    // statement to 24 instead when it has failed.
    b->resume = 22;
    if (l < recsize && ((f->environment & kEnvScalarVarying) || b->record.kind == kOperandFixed))
        set_status(s, kStRecordLonger);
    // Cutting the length keeps the copy inside the buffer and the subtraction below from wrapping.
    if (l > recsize) {
        set_status(s, kStRecordShorter);
        l = recsize;
    }
    std::memcpy(b->buffer, b->record.address, l);
    // An operand of 60 bytes in an 80-byte record gets 20 zero bytes; otherwise the tail of an
    // earlier record would go to the file.
    std::memset(b->buffer + l, 0, recsize - l);
    positioned_write(s, s.number);
}

// Hands the program the buffer to fill and writes nothing yet. The record goes out in state 5 of
// the next statement, or through complete_pending_locate. The locate byte stays 0x80 unless a
// buffer was really given.
void locate_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    f->record_flags &= uint8_t(~kRecordSetBuffer);
    if (s.d->locate_byte)
        *s.d->locate_byte = 0x80;
    uint32_t l = b->record.length;
    // prepare_operand is not used here because the operand address is that of the pointer to set,
    // not of data; only the length loses its two prefix bytes.
    if (b->record.kind >= kOperandCharVaryingLe && (f->environment & kEnvScalarVarying))
        l = l >= 2 ? l - 2 : 0;
    if (l == 0) {
        set_status(s, kStRecordZero);
        return;
    }
    // A record number the current-record cell cannot hold lies beyond any file.
    if (l > uint32_t(f->recsize) || s.number > INT32_MAX) {
        set_status(s, l > uint32_t(f->recsize) ? kStRecordShorter : kStKeyRange);
        return;
    }
    f->record_flags |= kRecordLocatePending;
    if (s.d->locate_byte)
        *s.d->locate_byte = 0;
    b->count = l;
    std::memset(b->buffer, 0, uint32_t(f->recsize));
    *static_cast<void**>(b->record.address) = b->buffer;
    // The later write has no key of its own and finds its place through this cell.
    set_current_number(f, int32_t(s.number));
    if (l < uint32_t(f->recsize) && ((f->environment & kEnvScalarVarying) || b->record.kind == kOperandFixed))
        set_status(s, kStRecordLonger);
}

void rewrite_step(Statement& s) {
    FileControlBlock* f = s.f;
    Iocb* b = s.b;
    const auto recsize = uint32_t(f->recsize);
    // After a read the file stands behind the record, so one record back is the start of the one
    // just read.
    auto back = [&] { return !platform_failed(s, velmar::set_file_pointer(f->handle, -int64_t(recsize), 1, nullptr)); };
    if (s.option(kRoFrom)) {
        prepare_operand(s);
        if (s.option(kRoKey) ? seek_record(s, s.number) : back()) {
            uint32_t l = b->record.length;
            if (l == 0)
                set_status(s, kStRecordZero);
            if (l > recsize) {
                l = recsize;
                if (b->record.kind == kOperandFixed)
                    set_status(s, kStRecordShorter);
            }
            std::memcpy(b->buffer, b->record.address, l);
            // A status that has set the pending flag holds the write back, so the file keeps its
            // old record.
            if (!(b->flags & kIocbPending))
                record_write(s);
        }
    } else if ((f->record_flags & kRecordSetBuffer) && back()) {
        // Without FROM the new contents are what the program changed in the buffer that READ SET
        // gave it. Without such a read nothing is written.
        record_write(s);
    }
    f->record_flags &= uint8_t(~kRecordSetBuffer);
}

void delete_step(Statement& s) {
    FileControlBlock* f = s.f;
    const int64_t number = s.option(kRoKey) ? s.number : current_number(f);
    if (seek_record(s, number)) {
        // A deleted record is zeros with its marker byte.
        std::memset(s.b->buffer, 0, uint32_t(f->recsize));
        // Must be the same marker position that prepare_native_record_file uses for the records of
        // a new file.
        s.b->buffer[(f->environment & kEnvScalarVarying) ? 0 : 2] = 0xFF;
        record_write(s);
    }
    f->record_flags &= uint8_t(~kRecordSetBuffer);
}

void keyto(Statement& s) {
    const KeyOperand& k = s.b->key;
    if (!s.option(kRoKeyto) || !k.address)
        return;
    int64_t at = 0;
    if (platform_failed(s, velmar::set_file_pointer(s.f->handle, 0, 1, &at)))
        return;
    // The position is behind the record just read: with 100-byte records, position 500 gives 500 /
    // 100 - 1 = 4.
    assign_key_text(k, at / s.f->recsize - 1);
}

}  // namespace
}  // namespace plrt::io

using namespace plrt::io;

// Runs a statement as a state machine: 1 to 3 check it and take a block, 5 writes a pending LOCATE
// record, 6 converts the key, 7 transmits, 16 to 19 map the return code, 20 to 23 finish, and 24
// ends. Conditions are raised only after the loop.
void KVABRABA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    while (s.state != 24) {
        if (opening_step(s, true))
            continue;
        Iocb* b = s.b;
        switch (s.state) {
        case 5:
            s.state = 6;
            // The located record is still in the buffer this statement will use, so it must be
            // written first.
            if (f->record_flags & kRecordLocatePending) {
                const int32_t current = current_number(f);
                positioned_write(s, current);
                f->record_flags &= uint8_t(~kRecordLocatePending);
                if (b->rc || (b->flags & kIocbPending)) {
                    b->resume = 24;
                    s.state = 16;
                } else {
                    set_current_number(f, current);
                    // While closing, the statement serves only to write the pending record; going
                    // on would run a LOCATE with an empty operand.
                    if (f->state & kStateClosing)
                        s.state = 24;
                }
            }
            break;
        case 6:
            s.state = 7;
            if ((b->options[1] & (kRoKey | kRoKeyfrom)) && !convert_key(s)) {
                b->resume = 24;
                s.state = 16;
            }
            f->state &= uint8_t(~kStateFresh);
            break;
        case 7:
            f->record_flags &= uint8_t(~kRecordRead);
            s.state = 16;
            switch (b->kind) {
            case kRecLocate: locate_step(s); break;
            case kRecWrite: write_step(s); break;
            case kRecRewrite: rewrite_step(s); break;
            case kRecDelete: delete_step(s); break;
            default:
                f->record_flags &= uint8_t(~kRecordSetBuffer);
                // End of file sticks: further reads without KEY fail without touching the file,
                // until a keyed read clears the state.
                if ((f->state & kStateEndOfFile) && !s.option(kRoKey)) {
                    set_status(s, kStEndFile);
                    break;
                }
                f->state &= uint8_t(~kStateEndOfFile);
                if (s.option(kRoInto)) {
                    prepare_operand(s);
                    read_one(s);
                    b->resume = 20;
                } else if (s.option(kRoSet)) {
                    read_one(s);
                    b->resume = 21;
                } else if (const auto n = int32_t(reinterpret_cast<uintptr_t>(b->record.address)); n > 0) {
                    // With neither INTO nor SET, the operand address itself carries the number of
                    // records to skip; zero or less reads nothing.
                    sequential_read(s, n);
                }
                break;
            }
            // Keeps a failed read from reaching state 20 or 21, which would hand out old buffer
            // contents.
            if (b->flags & kIocbPending)
                b->resume = 24;
            break;
        case 16:
            s.state = (s.d->options[0] & kRoHigh40) ? 24 : 18;
            break;
        case 17:
        case 18:
            s.state = 19;
            break;
        case 19:
            // A statement sent to state 17 by check_permission never took a block.
            if (!b) {
                s.state = 24;
                break;
            }
            if (b->options[1] & (kRoKey | kRoKeyfrom))
                set_key_area(s, s.number);
            map_native_rc(s);
            break;
        case 20: {
            f->record_flags |= kRecordRead;
            uint32_t n = b->count;
            if (n > b->record.length) {
                set_status(s, kStRecordLonger);
            } else if (n < b->record.length && b->record.kind == kOperandFixed) {
                set_status(s, kStRecordShorter);
            }
            // A 100-byte record read into an 80-byte operand gives 80 bytes and a status;
            // last_length still gets 100.
            n = n < b->record.length ? n : b->record.length;
            std::memcpy(b->record.address, b->buffer, n);
            f->last_length = int32_t(b->count);
            store_prefix(s, n);
            set_current_number(f, int32_t(s.number));
            s.state = 23;
            break;
        }
        case 21:
            // The program now works in the buffer itself, which allows a REWRITE without FROM
            // until another statement takes the buffer.
            f->record_flags |= kRecordRead | kRecordSetBuffer;
            *static_cast<void**>(b->record.address) = b->buffer;
            f->last_length = int32_t(b->count);
            set_current_number(f, int32_t(s.number));
            s.state = 23;
            break;
        case 22:
            set_current_number(f, int32_t(s.number));
            s.state = 24;
            break;
        case 23:
            keyto(s);
            s.state = 24;
            break;
        default:
            s.state = 24;
            break;
        }
    }
    end_statement(s);
}
