// The common part of every record statement: the record condition table, the steps every
// transmitter shares (permission, file check, I/O control block), operand preparation, the
// prefix after a read, the native return-code mapping, and the record exception routine
// KVABREEA.
#include "io/record.h"

#include "control/condition_block.h"
#include "velmar/file.h"

namespace plrt::io {

// Rows 1-49: condition code, ONCODE family, subcode, valid-value flags (0x80 ONFILE, 0x10
// ONKEY, 0x04 ONCOUNT, 0x02 ONLOC).
const ConditionRow kRecordConditions[kConditionRows] = {
    {18, 19, 32, 0x96}, {19, 20, 2, 0x96},  {19, 20, 1, 0x96},  {16, 17, 3, 0x96},  {16, 17, 1, 0x96},
    {16, 17, 2, 0x96},  {15, 16, 4, 0x96},  {15, 16, 2, 0x96},  {15, 16, 3, 0x96},  {15, 16, 5, 0x96},
    {15, 16, 1, 0x96},  {11, 237, 11, 0x82}, {11, 237, 14, 0x82}, {11, 207, 15, 0x02}, {11, 237, 7, 0x82},
    {11, 237, 11, 0x82}, {11, 237, 3, 0x82}, {11, 237, 11, 0x82}, {15, 16, 6, 0x96},  {11, 237, 11, 0x82},
    {11, 237, 11, 0x82}, {15, 16, 9, 0x96},  {11, 237, 11, 0x82}, {11, 237, 11, 0x82}, {15, 16, 5, 0x96},
    {11, 237, 11, 0x82}, {11, 237, 11, 0x82}, {19, 20, 4, 0x96},  {19, 20, 3, 0x96},  {19, 20, 6, 0x96},
    {19, 20, 5, 0x96},  {11, 237, 11, 0x82}, {16, 17, 35, 0x96}, {11, 237, 27, 0x82}, {11, 237, 28, 0x82},
    {11, 237, 54, 0x82}, {11, 237, 25, 0x82}, {15, 16, 8, 0x96},  {11, 237, 26, 0x82}, {11, 237, 29, 0x82},
    {11, 237, 46, 0x82}, {11, 237, 30, 0x82}, {11, 237, 62, 0x82}, {11, 237, 94, 0x82}, {11, 237, 31, 0x82},
    {11, 201, 0, 0x86},  {11, 237, 22, 0x82}, {16, 201, 2, 0x86},  {16, 201, 1, 0x86},
};

namespace {

// The pool of a RECORD file (a STREAM file's control block holds other words there).
RecordPool* pool_of(FileControlBlock* f) {
    // Null for other files, which makes lock and unlock do nothing for them.
    return has(f->attributes, attr::kRecord) ? static_cast<RecordPool*>(f->record.iocb_pool) : nullptr;
}

void lock(Statement& s) {
    if (!s.locked && pool_of(s.f)) {
        velmar::request_mutex(pool_of(s.f)->lock, velmar::kIndefiniteWait);
        s.locked = true;
    }
}

void unlock(Statement& s) {
    if (s.locked) {
        velmar::release_mutex(pool_of(s.f)->lock);
        s.locked = false;
    }
}

// Gives the statement's I/O control block back: off the head of the active chain, onto the free
// list.
void release_iocb(FileControlBlock* f) {
    // The head is this statement's own block, since take_iocb puts it there and the lock is held
    // until the end of the statement.
    auto* head = static_cast<Iocb*>(f->record.iocb_active);
    if (!head)
        return;
    f->record.iocb_active = head->next;
    head->next = static_cast<Iocb*>(f->record.iocb_free);
    f->record.iocb_free = head;
}

// What raising a condition needs once the lock is gone and the block is back on the free list. The
// key points to the local copy, or to the file's area if it is too long to copy.
struct Pending {
    uint8_t status;
    uint32_t length;
    const uint8_t* key;
};

constexpr uint32_t kOnkeyRoom = 256;

// The conditions of the statuses: collected under the file's lock, raised after it.
void raise_statuses(FileConstant* file, Statement& s) {
    FileControlBlock* f = s.f;
    // A current block means that the statuses belong to a statement; without one they are those of
    // the file, as raise_file_status leaves them.
    Iocb* b = pool_of(f) ? static_cast<Iocb*>(f->record.iocb_current) : nullptr;
    uint8_t bytes[2];
    if (!b) {
        bytes[0] = f->status1;
        bytes[1] = f->status2;
        // A file-level status is raised once: a later statement without a block must not raise
        // it again.
        f->status1 = f->status2 = 0;
    } else {
        bytes[0] = b->status1;
        bytes[1] = b->status2;
        // Cleared and given back before anything is raised, because an ON-unit may leave by GO TO
        // and never return here.
        b->status1 = b->status2 = 0;
        b->flags &= uint8_t(~kIocbPending);
        release_iocb(f);
    }
    Pending entries[2];
    uint8_t onkey[2][kOnkeyRoom];
    int count = 0;
    for (uint8_t status : bytes) {
        // Zero is no status, and a value above kConditionRows would index behind the table, whose
        // row for status n is n - 1.
        if (status == 0 || status > kConditionRows)
            continue;
        Pending& p = entries[count];
        p = {status, 0, onkey[count]};
        const ConditionRow& row = kRecordConditions[status - 1];
        if ((row.flags & 0x10) && !(f->state & kStateEndOfFile)) {
            const uint8_t org = f->organisation;
            // The length of the blank key shown when there is no key text; a key found in the area
            // replaces it below.
            uint32_t k = org == kOrgRegional || org == kOrgRelative ? 10
                         : org == kOrgConsecutive || org == kOrgConsecutive2 ? 4
                                                                              : uint32_t(f->record.key_length > 0 ? f->record.key_length : 0);
            const uint8_t* area = b ? b->key_area : nullptr;
            const uint8_t* text = nullptr;
            // After kStKeyEmpty the area may still hold the key of an earlier statement, so blanks
            // are shown.
            if (area && status != kStKeyEmpty) {
                uint32_t l;
                std::memcpy(&l, area, 4);
                if (org == kOrgConsecutive || org == kOrgConsecutive2) {
                    text = area;
                    k = 4;
                } else if (org == kOrgRegional) {
                    text = area + 4;
                    // The length word counts itself: 14 as stored by set_key_area gives 10
                    // characters. A word below 4 gives an empty key instead of wrapping.
                    k = l >= 4 ? l - 4 : 0;
                } else {
                    text = area + 6;
                    k = l >= 6 ? l - 6 : 0;
                }
            }
            // Blanks are built in the local buffer, so their number is limited to its size; real
            // text has the way out below.
            if (!text && k > kOnkeyRoom)
                k = kOnkeyRoom;
            p.length = k;
            // A missing key on a SEQUENTIAL keyed service file: the file goes on at the next key.
            if (status == kStKeyNotFound && b && org == kOrgIndexed && f->kind == kKindService &&
                has(f->attributes, attr::kSequential) && !service_reposition(f, b))
                p.status = kStReposition;
            if (text && k > kOnkeyRoom)
                p.key = text;  // a longer key is shown from the file's own area
            else if (text)
                std::memcpy(onkey[count], text, k);
            else
                std::memset(onkey[count], ' ', k);
        }
        ++count;
    }
    f->state &= uint8_t(~kStateClosing);
    // Released before signalling: an ON-unit may use the same file, or leave without returning,
    // and the mutex would then stay held.
    unlock(s);

    static const uint8_t kEmpty = 0;
    for (int i = 0; i < count; ++i) {
        // Looked up afresh because a repositioned file may have changed the status after the first
        // lookup.
        const ConditionRow& row = kRecordConditions[entries[i].status - 1];
        PliConditionBlock* cb = convert::current_condition_block();
        cb->code = row.code;
        cb->family = row.family;
        cb->subcode = row.subcode;
        cb->qualifier = file;
        // The number of conditions still to come: with two entries the first shows 1 and the
        // second 0.
        cb->oncount = uint32_t(count - 1 - i);
        PliOnString& key = convert::on_string(cb, convert::kOnKey);
        key.address = entries[i].length ? entries[i].key : &kEmpty;
        key.descriptor = StringDescriptor{2, kStrCharacter, 0, 0, entries[i].length};
        cb->valid_strings = row.flags & 0x90;
        cb->valid_values = uint8_t(((row.flags & 0x04) ? kValidOnCount : 0) | ((row.flags & 0x02) ? kValidOnLoc : 0));
        signal_condition_block(cb);
    }
}

}  // namespace

Statement begin_statement(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    Statement s{r, fcb_of(r->file), static_cast<RecordStatement*>(r->operand)};
    return s;
}

// raise_statuses gives back the block and the lock itself, hence the early return; doing both
// again would release another block. After a refusal in the opening steps there is neither block
// nor lock, and nothing happens.
void end_statement(Statement& s) {
    if (s.b && (s.b->flags & kIocbPending)) {
        raise_statuses(s.request->file, s);
        return;
    }
    if (s.b)
        release_iocb(s.f);
    unlock(s);
}

// Compares the statement's bits with those set when the file was opened. It runs before the lock
// is taken, so a refusal can leave at once with state 24.
int check_permission(Statement& s) {
    FileControlBlock* f = s.f;
    const uint16_t S = uint16_t(s.d->statements[0] << 8 | s.d->statements[1]);
    const uint16_t O = uint16_t(s.d->options[0] << 8 | s.d->options[1]);
    const uint16_t P = uint16_t(f->permitted[0] << 8 | f->permitted[1]);
    const uint16_t Q = uint16_t(f->permitted_options[0] << 8 | f->permitted_options[1]);
    const uint16_t RN = uint16_t(f->required_options[0] << 8 | f->required_options[1]);
    const uint16_t RO = uint16_t(f->required_write_options[0] << 8 | f->required_write_options[1]);
    // Refused if the statement kind is not permitted or if even one option is outside the
    // permitted set. With options 0xC07F permitted, 0x8000 passes and 0x2000 does not.
    bool refused = (S & P) == 0 || (O & ~Q) != 0;
    if (!refused && (RO | RN)) {
        // One of the required options is enough, not all of them. Output statements are measured
        // against the write set, the others against the general set; an empty set asks for
        // nothing.
        if (S & kStmOutput)
            refused = RO != 0 && (O & RO) == 0;
        else
            refused = RN != 0 && (O & RN) == 0;
    }
    if (refused) {
        f->head.slots[kSlotNotAllowed](s.request);
        return 24;
    }
    return s.d->kind == kRecKind40 ? 17 : 2;
}

// Does one of the shared steps and gives true, so that the transmitter looks at the new state
// before going on. False means that the state is the transmitter's own, and from then on a block
// has been taken, except on the way through state 17.
bool opening_step(Statement& s, bool delete_too) {
    switch (s.state) {
    case 1: s.state = check_permission(s); return true;
    case 2: s.state = check_file(s, delete_too); return true;
    case 3: s.state = take_iocb(s) ? 5 : 24; return true;
    default: return false;
    }
}

void raise_file_status(Statement& s, uint8_t status) {
    s.f->status2 = status;
    // Without a current block raise_statuses takes the status from the file. It also frees the
    // lock, so callers must end the statement afterwards.
    s.f->record.iocb_current = nullptr;
    raise_statuses(s.request->file, s);
}

int check_file(Statement& s, bool delete_too) {
    lock(s);
    s.f->record.iocb_current = nullptr;
    if (s.f->state & kStateInError) {
        raise_file_status(s, kStFileInError);
        return 24;
    }
    const bool rewrite = s.d->kind == kRecRewrite || (delete_too && s.d->kind == kRecDelete);
    // Without KEY the record meant is the last one read. The numbered transmitter clears
    // kRecordRead in state 7 of each statement, so one READ allows one REWRITE.
    if (rewrite && !s.option(kRoKey) && !(s.f->record_flags & kRecordRead)) {
        raise_file_status(s, kStNoRecordRead);
        return 24;
    }
    return 3;
}

// Moves a block from the free list to the head of the active chain, where release_iocb expects it,
// and resets what the previous statement left in it.
bool take_iocb(Statement& s) {
    lock(s);
    FileControlBlock* f = s.f;
    auto* b = static_cast<Iocb*>(f->record.iocb_free);
    if (!b) {
        raise_file_status(s, kStNoIocb);
        return false;
    }
    f->record.iocb_free = b->next;
    b->next = static_cast<Iocb*>(f->record.iocb_active);
    f->record.iocb_active = b;
    f->record.iocb_current = b;
    s.b = b;
    b->rc = 0;
    b->flags = 0;
    b->status1 = b->status2 = 0;
    b->kind = s.d->kind;
    std::memcpy(b->statements, s.d->statements, 2);
    std::memcpy(b->options, s.d->options, 2);
    // Copied, because prepare_operand changes address and length; the program's own statement
    // block stays as it was and can be used again.
    b->record = s.d->record ? *s.d->record : RecordOperand{};
    b->key = s.d->key ? *s.d->key : KeyOperand{};
    // The statement ends after its transmission unless a step asks for a finishing state.
    b->resume = 24;
    return true;
}

void prepare_operand(Statement& s) {
    Iocb* b = s.b;
    b->flags &= uint8_t(~kIocbPrefixSkipped);
    // Steps over the two-byte length prefix: an operand of 82 bytes becomes 80 bytes of data. The
    // flag tells store_prefix that a prefix lies in front of the address.
    if (b->record.kind >= kOperandCharVaryingLe && (s.f->environment & kEnvScalarVarying)) {
        b->record.address = static_cast<uint8_t*>(b->record.address) + 2;
        b->record.length = b->record.length >= 2 ? b->record.length - 2 : 0;
        b->flags |= kIocbPrefixSkipped;
    } else if (b->record.kind == kOperandNulTerminated && b->kind != kRecRead) {
        // Only the characters before the nul are the record; without a nul the full length counts.
        // A read is left out since its target still holds old data.
        const void* nul = std::memchr(b->record.address, 0, b->record.length);
        if (nul)
            b->record.length = uint32_t(static_cast<const uint8_t*>(nul) - static_cast<const uint8_t*>(b->record.address));
    }
}

// Expects the address as prepare_operand left it, behind the prefix. Bit strings count bits, so 10
// bytes store 80; a length of 300 is stored as 01 2C in big-endian order and 2C 01 otherwise.
void store_prefix(Statement& s, uint32_t n) {
    Iocb* b = s.b;
    auto* data = static_cast<uint8_t*>(b->record.address);
    if (b->flags & kIocbPrefixSkipped) {
        uint32_t v = n;
        bool big = false;
        switch (b->record.kind) {
        case kOperandBitVaryingLe: v = n * 8; break;
        case kOperandBitVaryingBe: v = n * 8; big = true; break;
        case kOperandCharVaryingBe: big = true; break;
        default: break;
        }
        data[-2] = big ? uint8_t(v >> 8) : uint8_t(v);
        data[-1] = big ? uint8_t(v) : uint8_t(v >> 8);
    } else if (b->record.kind == kOperandNulTerminated) {
        data[n] = 0;
    }
}

// After a failed output the file stays in error and check_file refuses later statements; a failed
// read leaves it usable.
void set_transmit_status(Statement& s) {
    if (s.is_read()) {
        s.b->status1 = kStTransmitRead;
        s.f->state &= uint8_t(~kStateInError);
    } else {
        s.b->status1 = kStTransmitOther;
        s.f->state |= kStateInError;
    }
}

void map_native_rc(Statement& s) {
    Iocb* b = s.b;
    // With no error the state chosen by the transmission step is next. Any return code overrides
    // it with 24, so no data is copied to the program after a failure.
    s.state = b->resume;
    if (b->rc == 0)
        return;
    s.state = 24;
    b->flags |= kIocbPending;
    switch (b->rc) {
    case 6:
        b->status2 = kStUnknown;
        break;
    case 33:
    case 131:
    case int(velmar::kFileSeekError):
        b->status2 = kStKeyRange;
        break;
    // The platform's read and write faults and a full disk are failures to transmit.
    case 135:
    case int(velmar::kFileReadFault):
    case int(velmar::kFileWriteFault):
    case int(velmar::kFileDiskFull):
        set_transmit_status(s);
        break;
    default:
        b->status2 = kStUnknown;
        break;
    }
}


// The key text of a record number: its decimal digits right-justified in 10 characters.
void key_text(int64_t number, bool host, uint8_t (&text)[kKeyText]) {
    // Uses the magnitude, so no sign appears. 42 becomes eight blanks and "42"; from an
    // eleven-digit number the low ten digits remain.
    uint64_t v = number < 0 ? uint64_t(-number) : uint64_t(number);
    std::memset(text, host ? 0x40 : ' ', kKeyText);
    int i = kKeyText - 1;
    // Tests at the end so that 0 still gives one digit.
    do {
        text[i--] = uint8_t((host ? 0xF0 : '0') + v % 10);
        v /= 10;
    } while (v && i >= 0);
}


// The characters of the key operand: their address and byte count.
const uint8_t* key_chars(const KeyOperand& k, uint32_t& n) {
    // A varying key takes its length from the prefix, a nul-terminated one from its nul, or its
    // full length if there is none. Graphic keys count two-byte characters, so the count is
    // doubled into bytes last.
    const auto* p = static_cast<const uint8_t*>(k.address);
    n = k.length > 0 ? uint32_t(k.length) : 0;
    if (k.flags & kKeyVarying) {
        n = (k.flags & kKeyBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
        p += 2;
    } else if (k.flags & kKeyNulTerminated) {
        if (const void* z = std::memchr(p, 0, n))
            n = uint32_t(static_cast<const uint8_t*>(z) - p);
    }
    if (k.flags & kKeyGraphic)
        n *= 2;
    return p;
}

// Gives 0 and the number, or a status. An empty key and an all-blank one are told apart: the first
// is kStKeyEmpty, the second kStKeyInvalid.
uint8_t numbered_key(const KeyOperand& k, int64_t& number) {
    const bool host = (k.flags & kKeyHost) != 0;
    const uint8_t blank = host ? 0x40 : ' ', zero = host ? 0xF0 : '0';
    uint32_t n;
    const uint8_t* p = key_chars(k, n);
    if (n == 0)
        return kStKeyEmpty;
    uint8_t field[kKeyText];
    std::memset(field, blank, kKeyText);
    // A short key is padded with blanks on the right; of a longer one the last ten characters
    // count, so "000000000012" is read as "0000000012", record 12.
    if (n <= kKeyText)
        std::memcpy(field, p, n);
    else
        std::memcpy(field, p + n - kKeyText, kKeyText);
    uint32_t i = 0;
    while (i < kKeyText && field[i] == blank)
        ++i;
    if (i == kKeyText)
        return kStKeyInvalid;
    number = 0;
    // Stops at a blank, so the padding behind a short key does no harm. Ten digits reach
    // 9999999999, which needs the 64-bit number.
    for (; i < kKeyText && field[i] != blank; ++i) {
        if (field[i] < zero || field[i] > zero + 9)
            return kStKeyInvalid;
        number = number * 10 + (field[i] - zero);
    }
    return 0;
}

void assign_key_text(const KeyOperand& k, int64_t number) {
    uint8_t text[kKeyText];
    key_text(number, (k.flags & kKeyHost) != 0, text);
    const uint32_t t = k.length > 0 ? uint32_t(k.length) : 0;
    const uint32_t n = t < kKeyText ? t : kKeyText;
    // A short target gets the rightmost characters: with length 4, number 123 gives a blank and
    // "123", and 12345 gives "2345".
    store_key_chars(k, text + (kKeyText - n), n);
}

// Copies n characters and marks their end by prefix or nul. True is given only for a fixed target,
// which has no such mark and keeps its old characters behind n.
bool store_key_chars(const KeyOperand& k, const uint8_t* chars, uint32_t n) {
    auto* target = static_cast<uint8_t*>(k.address);
    if (k.flags & kKeyVarying) {
        std::memcpy(target + 2, chars, n);
        if (k.flags & kKeyBigEndian) {
            target[0] = uint8_t(n >> 8);
            target[1] = uint8_t(n);
        } else {
            target[0] = uint8_t(n);
            target[1] = uint8_t(n >> 8);
        }
        return false;
    }
    std::memcpy(target, chars, n);
    if (k.flags & kKeyNulTerminated) {
        target[n] = 0;
        return false;
    }
    return true;
}

void create_pool_lock(RecordPool* pool) { velmar::create_mutex(&pool->lock, false); }

void close_pool_lock(FileControlBlock* f) {
    if (RecordPool* p = pool_of(f); p && p->lock) {
        velmar::close_mutex(p->lock);
        // Cleared so that a second call finds nothing to close.
        p->lock = nullptr;
    }
}

void complete_pending_locate(FileControlBlock* f) {
    if (!(f->record_flags & kRecordLocatePending))
        return;
    // Builds a LOCATE without a record operand just to enter the transmitter, whose first own step
    // writes the pending record. KEYFROM is set for a KEYED file because check_permission may
    // require it.
    RecordStatement d{};
    d.kind = kRecLocate;
    d.statements[1] = kStmLocate;
    if (has(f->attributes, attr::kKeyed))
        d.options[1] = kRoKeyfrom;
    FileRequest r{nullptr, f->file, &d, 0};
    f->head.slots[kSlotLocateRecord](&r);
}

}  // namespace plrt::io

using namespace plrt::io;

// The record exception routine of every open record file.
void KVABREEA(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    Statement s{r, fcb_of(r->file), nullptr};
    // raise_statuses works on fields shared by the file's statements and releases the lock itself,
    // so it is taken here and not given back.
    lock(s);
    raise_statuses(r->file, s);
}
