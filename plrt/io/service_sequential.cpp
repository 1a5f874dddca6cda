// KVABRFBA: the record transmitter of sequential files of the record-file service (consecutive
// files whose definition names AMTHD(DDM)). Records follow each other in the order they were
// written; each has a 32-bit identifier, its record number, which KEYED files take as their KEY
// (its first 4 bytes) and give as KEYTO.
#include "io/service.h"

namespace plrt::io {
namespace {

using namespace keldrv;

// Carries out one record statement on a file that grows only at its end, with KVABRFBA stepping
// s.state until it is 24. New records go out through the insert-at-end call, so a record's number
// is known only afterwards, from the call's feedback or from the wrapper around a record read. A
// KEY travels through pool->key_word: state 6 stores it there and read_by_identifier takes it from
// there. Calls that pass through ok set called, and state 18 uses that to decide whether map_reply
// has a reply to look at or b->resume is taken as it stands.
struct Sequential {
    Statement& s;
    FileControlBlock* f;
    ServicePool* pool;
    bool called = false;
    // The insert fills this in; the record number is its last four bytes, from offset 6.
    uint8_t feedback[10] = {};
    uint32_t number = 0;        // the record number the statement read or wrote

    explicit Sequential(Statement& st) : s(st), f(st.f), pool(service_pool(st.f)) {}

    uint8_t* buffer() const { return f->buffer; }
    bool keyed() const { return has(f->attributes, attr::kKeyed); }
    bool update() const { return has(f->attributes, attr::kUpdate); }
    bool wrapped = false;       // the read asked for the record-number wrapper
    // The record object in the buffer: at its start, or behind the record-number wrapper.
    uint8_t* record() const { return record_object(buffer()); }

    bool ok(int rc) {
        called = true;
        return service_result(s, pool, rc);
    }
    uint32_t key_word() const { return get32(pool->key_word); }

    // pool->key_word must hold the identifier by now, which state 6 sees to for statements with
    // KEY.
    bool read_by_identifier(uint32_t flags) {
        wrapped = false;
        return ok(service<PositionNumberFn>(kSv_position_number)(f->handle, flags, key_word(), buffer(), f->buffer_size + 16));
    }

    void object(const void* data, uint32_t l) {
        build_record_object(buffer(), data, l);
    }

    // Line control in front of a record of a file with ASA control active.
    uint32_t asa(uint32_t l) {
        // The test for zero also keeps l - 1 below from wrapping round.
        if (!((f->environment & kEnvCtlasa) && (f->line_flags & kLineConvertAsa)) || l == 0)
            return l;
        uint8_t* d = buffer() + 6;
        const uint8_t c = d[0];
        // The carriage return alone for '+' prints over the line before, and the form feed for '1'
        // starts a page. The lengths of these arrays are repeated in p below and must change with
        // them.
        static const uint8_t kBlank[] = {'\r', '\n'}, kZero[] = {'\r', '\n', '\n'}, kPlus[] = {'\r'}, kOne[] = {0x0c},
                             kOther[] = {'\r', '\n', '\n', '\n'};
        const uint8_t* prefix = c == ' ' ? kBlank : c == '0' ? kZero : c == '+' ? kPlus : c == '1' ? kOne : kOther;
        const uint32_t p = c == ' ' ? 2 : c == '0' ? 3 : c == '+' || c == '1' ? 1 : 4;
        // The text moves before the prefix is copied, which would otherwise overwrite it. The
        // record "0ABC" has l = 4 and p = 3: ABC moves from d + 1 to d + 3 and the result is 6. A
        // record can grow by 3 bytes, for which the buffer needs room.
        std::memmove(d + p, d + 1, l - 1);
        std::memcpy(d, prefix, p);
        return l - 1 + p;
    }

    void write() {
        Iocb* b = s.b;
        prepare_operand(s);
        uint32_t l = b->record.length;
        if (l == 0) {
            set_status(s, kStRecordZero);
            return;
        }
        l = fit_record(s, l);
        // Set for success beforehand and changed to 24 if the insert fails.
        b->resume = 22;
        object(b->record.address, l);
        // The length is written a second time because asa may have changed it: a record that grows
        // from 4 to 6 bytes has 12 here in place of 10.
        put32(buffer(), asa(l) + 6);
        // Only KEYED files ask for the record number; KEYTO and the key shown afterwards depend on
        // it.
        if (!ok(service<InsertEndFn>(kSv_insert_end)(f->handle, kInsertRecord | (keyed() ? uint32_t(kInsertNumberFeedback) : 0u),
                                                       buffer(), 1, feedback, sizeof feedback)))
            b->resume = 24;
        else
            number = get32(feedback + 6);
    }

    void locate() {
        Iocb* b = s.b;
        if (s.d->locate_byte)
            *s.d->locate_byte = 0x80;
        // As in the relative files, the two prefix bytes of a varying operand do not count, and a
        // length below 2 ends as an empty record.
        uint32_t l = b->record.length;
        if (b->record.kind >= kOperandCharVaryingLe && (f->environment & kEnvScalarVarying))
            l = l >= 2 ? l - 2 : 0;
        if (l == 0 || l > uint32_t(f->recsize)) {
            set_status(s, l == 0 ? kStRecordZero : kStRecordShorter);
            return;
        }
        put32(buffer(), l + 6);
        put16(buffer() + 4, kCpRecord);
        *static_cast<void**>(b->record.address) = buffer() + 6;
        // State 5 of the next call for this file does the insert. Until then the buffer belongs to
        // the program, which fills it through the pointer.
        f->record_flags |= kRecordLocatePending;
        if (s.d->locate_byte)
            *s.d->locate_byte = 0;
    }

    void rewrite() {
        Iocb* b = s.b;
        if (s.option(kRoFrom)) {
            prepare_operand(s);
            // The modify call names no record, so with KEY the record is read first to set the
            // position. A failure returns before anything is changed.
            if (s.option(kRoKey) && !read_by_identifier(update() ? 1 : 0))
                return;
            const uint32_t l = b->record.length;
            if (l == 0) {
                set_status(s, kStRecordZero);
                return;
            }
            // Must follow the read by identifier, which uses the same buffer.
            object(b->record.address, fit_record(s, l));
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, buffer()));
        } else if (f->record_flags & kRecordSetBuffer) {
            // record() steps over the wrapper that a READ of a KEYED file leaves in front of the
            // object.
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, record()));
        }
        f->record_flags &= uint8_t(~kRecordSetBuffer);
    }

    void remove() {
        if (s.option(kRoKey)) {
            // Reading the record sets the position that the delete call then acts on.
            if (!read_by_identifier(update() ? 1 : 0))
                return;
            ok(service<DeleteFn>(kSv_delete_record)(f->handle, update() ? 1 : 0));
            return;
        }
        ok(service<DeleteFn>(kSv_delete_record)(f->handle, 0));
    }

    bool forward() const { return !(f->environment & kEnvBkwd); }

    void read() {
        Iocb* b = s.b;
        if (read_past_end(s))
            return;
        const bool ignore = !s.option(kRoInto) && !s.option(kRoSet);
        if (s.option(kRoKey)) {
            if (read_by_identifier(update() ? 1 : 0)) {
                number = key_word();
                // With KEY and neither INTO nor SET the record is only positioned on, and the
                // statement ends with nothing handed over.
                b->resume = s.option(kRoInto) ? 20 : s.option(kRoSet) ? 21 : 24;
            }
            return;
        }
        // Records that are only skipped are not read for update.
        uint32_t flags = (update() && !ignore ? uint32_t(kReadUpdate) : 0u) | (ignore ? uint32_t(kReadIgnore) : 0u);
        // The wrapper carries the record's number at offset 12, which is where KEYTO gets it from
        // after a sequential READ.
        if (keyed())
            flags |= kReadNumbered;
        auto next = service<NextFn>(forward() ? kSv_next_record : kSv_previous_record);
        // For IGNORE the address field is the count: IGNORE(3) goes round the loop three times,
        // and a failed call ends it early.
        const int32_t n = ignore ? int32_t(reinterpret_cast<uintptr_t>(b->record.address)) : 1;
        if (n <= 0) {
            if (f->state & kStateEndOfFile)
                set_status(s, kStEndFile);
            return;
        }
        for (int32_t i = 0; i < n; ++i) {
            uint32_t done = 0;
            wrapped = keyed();
            if (!ok(next(f->handle, flags, buffer(), f->buffer_size + 16, 1, &done)))
                return;
            if (wrapped)
                number = get32(buffer() + 12);
        }
        if (!ignore)
            b->resume = s.option(kRoInto) ? 20 : 21;
    }

    // A reply code overrides b->resume: whatever the operation had planned, the statement then
    // ends in state 24 with a pending status.
    void map_reply() {
        Iocb* b = s.b;
        s.state = b->resume;
        if (b->rc == 0) {
            // KEYED files show the record's number as the key of what follows.
            if (keyed() && !s.option(kRoKey)) {
                // The key is kept in the pool because this object is gone when the statement ends.
                put32(pool->key_word, number);
                b->key_area = pool->key_word;
            }
            return;
        }
        s.state = 24;
        b->flags |= kIocbPending;
        switch (uint16_t(b->rc)) {
        case 0x120b:
            b->status2 = kStEndFile;
            f->state |= kStateEndOfFile;
            break;
        // Without KEY the program named no record, so a record that is not found points to the
        // file and not to a key.
        case 0x1259: b->status2 = s.option(kRoKey) ? kStKeyNotFound : kStFileInError; break;
        case 0x120c:
        case 0x120f: b->status2 = kStService47; break;
        case 0x124e: b->status2 = kStService21; break;
        default: common_reply_status(s, uint16_t(b->rc)); break;
        }
    }

    void keyto() {
        const KeyOperand& k = s.b->key;
        if (!s.option(kRoKeyto) || !k.address)
            return;
        uint8_t text[4];
        put32(text, number);
        // A target of 6 bytes gets the 4 bytes of the number and 2 blanks, one of 2 bytes gets
        // only the first 2, and a length of zero or less gets nothing.
        const uint32_t t = k.length > 0 ? uint32_t(k.length) : 0;
        const uint32_t n = t < 4 ? t : 4;
        auto* target = static_cast<uint8_t*>(k.address);
        std::memcpy(target, text, n);
        if (t > n)
            std::memset(target + n, ' ', t - n);
    }
};

}  // namespace
}  // namespace plrt::io

using namespace plrt::io;

void KVABRFBA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    Sequential q(s);
    while (s.state != 24) {
        if (opening_step(s, true)) {
            // Cleared so that a key from an earlier statement is not taken for this one's; state 6
            // or map_reply sets it again.
            if (s.state == 5)
                s.b->key_area = nullptr;
            continue;
        }
        Iocb* b = s.b;
        switch (s.state) {
        case 5:
            s.state = 6;
            f->state &= uint8_t(~kStateFresh);
            if (f->record_flags & kRecordLocatePending) {
                // Cleared before the insert, so that a failed record is not sent again by the next
                // statement.
                f->record_flags &= uint8_t(~kRecordLocatePending);
                if (!q.ok(service<InsertEndFn>(kSv_insert_end)(f->handle, kInsertRecord | (q.keyed() ? uint32_t(kInsertNumberFeedback) : 0u),
                                                                f->buffer, 1, q.feedback, sizeof q.feedback))) {
                    // The statement's own operation is skipped: state 16 leads on to map_reply,
                    // which reports the lost record.
                    b->resume = 24;
                    s.state = 16;
                } else if (f->state & kStateClosing) {
                    s.state = 24;
                }
            }
            break;
        case 6:
            s.state = 7;
            if (b->options[1] & kRoKey) {
                uint32_t n = b->key.length > 0 ? uint32_t(b->key.length) : 0;
                const auto* p = static_cast<const uint8_t*>(b->key.address);
                if (b->key.flags & kKeyVarying) {
                    // The prefix gives the length in either byte order: 00 04 read big-endian and
                    // 04 00 read little-endian both mean 4.
                    n = (b->key.flags & kKeyBigEndian) ? uint32_t(p[0] << 8 | p[1]) : uint32_t(p[0] | p[1] << 8);
                    p += 2;
                }
                // An identifier needs four bytes. A longer key is accepted, and what follows the
                // fourth byte is not looked at.
                if (n < 4) {
                    set_status(s, kStKeyEmpty);
                    b->resume = 24;
                    s.state = 16;
                    break;
                }
                std::memcpy(q.pool->key_word, p, 4);
                b->key_area = q.pool->key_word;
            }
            break;
        case 7:
            transmit_service_record(s, q);
            break;
        case 16:
        case 17:
            s.state = 18;
            break;
        case 18:
            // Without a service call b->rc holds no reply of this statement, so map_reply is
            // passed over.
            s.state = q.called ? 19 : (b ? b->resume : 24);
            break;
        case 19:
            if (!b) {
                s.state = 24;
                break;
            }
            q.map_reply();
            break;
        case 20:
            read_object_into(s, q.record());
            s.state = 23;
            break;
        case 21:
            read_object_set(s, q.record());
            s.state = 23;
            break;
        case 22:
            s.state = 23;
            break;
        case 23:
            q.keyto();
            s.state = 24;
            break;
        default:
            s.state = 24;
            break;
        }
    }
    end_statement(s);
}
