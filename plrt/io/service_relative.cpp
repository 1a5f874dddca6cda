// KVABRFAA: the record transmitter of relative files of the record-file service: records in
// numbered slots, addressed by a KEY of up to 10 decimal digits as numbered files are. WRITE and
// LOCATE without KEYFROM take the slot after the current record.
#include "io/service.h"

namespace plrt::io {
namespace {

using namespace keldrv;

// Carries out one record statement as a state machine: KVABRFAA steps s.state until it is 24, and
// this type does the work of the larger states. State 5 writes out a record that an earlier LOCATE
// left in the buffer, state 6 turns the key into a slot number, and state 7 starts the
// transmission. The operations leave the state to go on with in b->resume and a failed call's code
// in b->rc, from which map_reply makes the next state and the status. pool->current outlasts the
// statement; number belongs to this statement alone.
struct Relative {
    Statement& s;
    FileControlBlock* f;
    ServicePool* pool;
    int64_t number;             // the statement's record number

    explicit Relative(Statement& st) : s(st), f(st.f), pool(service_pool(st.f)), number(service_pool(st.f)->current) {}

    uint8_t* buffer() const { return f->buffer; }
    bool update() const { return has(f->attributes, attr::kUpdate); }
    bool forward() const { return !(f->environment & kEnvBkwd); }
    // The record object in the buffer: at its start, or behind the record-number wrapper.
    uint8_t* record() const { return record_object(buffer()); }

    bool ok(int rc) {
        return service_result(s, pool, rc);
    }
    // A number the service's 32-bit slots cannot hold lies beyond every slot.
    uint32_t slot(int64_t n) const { return n > 0 && n <= INT32_MAX ? uint32_t(n) : 0xFFFFFFFFu; }
    // Brings the record of slot number into the buffer. The room passed is buffer_size + 16
    // because a record can come behind the 16-byte wrapper that record_object steps over.
    bool position(uint32_t flags) {
        return ok(service<PositionNumberFn>(kSv_position_number)(f->handle, flags, slot(number), buffer(), f->buffer_size + 16));
    }
    void object(const void* data, uint32_t l) {
        build_record_object(buffer(), data, l);
    }
    // Sends whatever record object stands in the buffer, so number and the buffer must both be set
    // before the call.
    bool insert() {
        return ok(service<InsertNumberFn>(kSv_insert_number)(f->handle, kInsertRecord, buffer(), slot(number), 1));
    }
    uint32_t fit(uint32_t l) { return fit_record(s, l); }

    void write() {
        Iocb* b = s.b;
        prepare_operand(s);
        const uint32_t l = b->record.length;
        if (l == 0) {
            set_status(s, kStRecordZero);
            return;
        }
        // With the current record at 7 the new one goes to slot 8. With KEYFROM, state 6 has
        // already set number.
        if (!s.option(kRoKeyfrom))
            number = pool->current + 1;
        object(b->record.address, fit(l));
        // State 22 makes number the current record, so without KEYFROM a failed insert leaves
        // pool->current as it was.
        b->resume = insert() ? 22 : 24;
    }

    // Hands the program a pointer into the buffer and sends nothing; the insert waits for state 5
    // of the next call for this file.
    void locate() {
        Iocb* b = s.b;
        // Set first and cleared only at the end, so that a refused record leaves 0x80 behind.
        if (s.d->locate_byte)
            *s.d->locate_byte = 0x80;
        uint32_t l = b->record.length;
        // Two bytes come off a varying operand: 82 becomes 80. A length below 2 becomes 0 instead
        // of wrapping round and is refused next.
        if (b->record.kind >= kOperandCharVaryingLe && (f->environment & kEnvScalarVarying))
            l = l >= 2 ? l - 2 : 0;
        // A record that is too long is refused here, not cut as in write, because the program
        // fills it later through the pointer.
        if (l == 0 || l > uint32_t(f->recsize)) {
            set_status(s, l == 0 ? kStRecordZero : kStRecordShorter);
            return;
        }
        if (!s.option(kRoKeyfrom))
            number = pool->current + 1;
        put32(buffer(), l + 6);
        put16(buffer() + 4, kCpRecord);
        // Cleared so that bytes the program does not set are written as zeros and not as remains
        // of an earlier record.
        std::memset(buffer() + 6, 0, l);
        *static_cast<void**>(b->record.address) = buffer() + 6;
        // Moved before the insert is done, because state 5 takes the pending record's slot from
        // pool->current.
        pool->current = number;
        f->record_flags |= kRecordLocatePending;
        if (s.d->locate_byte)
            *s.d->locate_byte = 0;
    }

    void rewrite() {
        Iocb* b = s.b;
        if (s.option(kRoFrom)) {
            prepare_operand(s);
            if (s.option(kRoKey) && !position(update() ? 0x101 : 0))
                return;
            const uint32_t l = b->record.length;
            if (l == 0) {
                set_status(s, kStRecordZero);
                return;
            }
            // Built only after position, which reads the old record into this same buffer and
            // would overwrite the new one.
            object(b->record.address, fit(l));
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, buffer()));
        } else if (f->record_flags & kRecordSetBuffer) {
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, record()));
        }
        // A second REWRITE without FROM then makes no service call until another READ SET has set
        // the flag again.
        f->record_flags &= uint8_t(~kRecordSetBuffer);
    }

    // The delete call names no record: it acts on the file's position, which KEY must therefore
    // set first.
    void remove() {
        if (s.option(kRoKey) && !position(0x21))
            return;
        ok(service<DeleteFn>(kSv_delete_record)(f->handle, 0));
    }

    void read() {
        Iocb* b = s.b;
        if (read_past_end(s))
            return;
        const bool ignore = !s.option(kRoInto) && !s.option(kRoSet);
        if (s.option(kRoInto))
            prepare_operand(s);
        if (s.option(kRoKey) && !ignore) {
            if (position(update() ? 1 : 0)) {
                pool->current = number;
                b->resume = s.option(kRoInto) ? 20 : 21;
            }
            return;
        }
        auto next = service<NextFn>(forward() ? kSv_next_record : kSv_previous_record);
        // Without INTO and SET the operand's address field holds the count itself, not a pointer.
        // A count of zero or less makes no service call.
        const int32_t n = ignore ? int32_t(reinterpret_cast<uintptr_t>(b->record.address)) : 1;
        for (int32_t i = 0; i < n; ++i) {
            uint32_t done = 0;
            if (!ok(next(f->handle, kReadNumbered | (update() ? uint32_t(kReadUpdate) : 0u), buffer(), f->buffer_size + 16, 1,
                         &done)))
                return;
            // The number comes from the wrapper, at offset 12. It is stored in each round, so if
            // the third of three reads fails, the second record stays current.
            number = pool->current = get32(buffer() + 12);
        }
        if (!ignore)
            b->resume = s.option(kRoInto) ? 20 : 21;
    }

    void key_area() {
        uint8_t* a = pool->first.key_area;
        put32(a, 16);
        put16(a + 4, kCpKey);
        uint8_t text[kKeyText];
        key_text(number, (s.b->key.flags & kKeyHost) != 0, text);
        std::memcpy(a + 6, text, kKeyText);
    }

    void map_reply() {
        Iocb* b = s.b;
        key_area();
        s.state = b->resume;
        if (b->rc == 0)
            return;
        s.state = 24;
        b->flags |= kIocbPending;
        switch (uint16_t(b->rc)) {
        case 0x120a: b->status2 = kStKeyDuplicate; break;
        case 0x120b:
            // The flag lets read_past_end answer the next READ without KEY with no further service
            // call.
            b->status2 = kStEndFile;
            f->state |= kStateEndOfFile;
            break;
        case 0x1259: b->status2 = kStKeyNotFound; break;
        case 0x1224: b->status2 = kStKeyRange; break;
        case 0x120c:
        case 0x120f: b->status2 = kStService36; break;
        case 0x124e: b->status2 = kStService21; break;
        default: common_reply_status(s, uint16_t(b->rc)); break;
        }
    }
};

}  // namespace
}  // namespace plrt::io

using namespace plrt::io;

void KVABRFAA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    Relative r(s);
    while (s.state != 24) {
        if (opening_step(s, true)) {
            if (s.state == 5)
                r.number = r.pool->current;  // as it stands under the file's lock
            continue;
        }
        Iocb* b = s.b;
        switch (s.state) {
        case 5:
            s.state = 6;
            f->state &= uint8_t(~kStateFresh);
            if (f->record_flags & kRecordLocatePending) {
                // Cleared before the insert, so that a record that could not be written is not
                // tried again by the next statement.
                f->record_flags &= uint8_t(~kRecordLocatePending);
                // insert takes its slot from number, so the pending record's number is lent to it
                // and the statement's own is put back afterwards.
                const int64_t statement_number = r.number;
                r.number = r.pool->current;
                const bool done = r.insert();
                r.number = statement_number;
                if (!done) {
                    b->resume = 24;
                    s.state = 16;
                } else if (f->state & kStateClosing) {
                    s.state = 24;
                }
            }
            break;
        case 6:
            s.state = 7;
            if (b->options[1] & (kRoKey | kRoKeyfrom)) {
                int64_t number = 0;
                if (const uint8_t status = numbered_key(b->key, number)) {
                    set_status(s, status);
                    b->resume = 24;
                    s.state = 16;
                    break;
                }
                // The current record moves here, before the transmission, so it stays at the key
                // even if the transmission fails.
                r.number = r.pool->current = number;
            }
            break;
        case 7:
            transmit_service_record(s, r);
            break;
        // With kRoHigh40 the statement ends here and map_reply does not run.
        case 16:
            s.state = (s.d->options[0] & kRoHigh40) ? 24 : 18;
            break;
        case 17:
        case 18:
            s.state = 19;
            break;
        case 19:
            if (!b) {
                s.state = 24;
                break;
            }
            r.map_reply();
            break;
        case 20:
            read_object_into(s, r.record());
            s.state = 23;
            break;
        case 21:
            read_object_set(s, r.record());
            s.state = 23;
            break;
        case 22:
            r.pool->current = r.number;
            s.state = 23;
            break;
        case 23:
            // KEYTO gives pool->current, which is why a WRITE passes through state 22 first.
            if (s.option(kRoKeyto) && b->key.address)
                assign_key_text(b->key, r.pool->current);
            s.state = 24;
            break;
        default:
            s.state = 24;
            break;
        }
    }
    end_statement(s);
}
