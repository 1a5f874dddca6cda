// KVABRFCA: the record transmitter of keyed files of the record-file service. Each record holds
// its key of KEYLENGTH characters at KEYLOC; the service keeps the records in key order. The
// file's descending-key flag turns the service's next and previous round.
#include "io/service.h"

namespace plrt::io {
namespace {

using namespace keldrv;

// Lives for one statement and carries it out for the step loop in KVABRFCA. The methods steer the
// loop through s.state, the next step, and b->resume, the step map_reply goes to after a
// successful call. What must last between statements is kept in the pool and the file control
// block.
struct Keyed {
    Statement& s;
    FileControlBlock* f;
    ServicePool* pool;
    uint32_t kl;
    uint32_t kloc;
    bool called = false;

    explicit Keyed(Statement& st)
        : s(st), f(st.f), pool(service_pool(st.f)), kl(uint32_t(st.f->record.key_length)),
          kloc(uint32_t(st.f->record.key_location)) {}

    uint8_t* buffer() const { return f->buffer; }
    // Read through s.b at each use, because the object is built before the loop's opening steps
    // run.
    uint8_t* area() const { return s.b->key_area; }
    bool update() const { return has(f->attributes, attr::kUpdate); }
    // True when BACKWARDS and descending keys both hold or both do not: two reversals cancel out.
    bool forward() const { return ((f->environment & kEnvBkwd) != 0) == (pool->descending != 0); }

    // A service call's result: on failure the reply's code point is the statement's return code.
    bool ok(int rc) {
        called = true;
        return service_result(s, pool, rc);
    }
    // Skips the 6-byte object header. The open has checked that the key lies within RECSIZE, so
    // this stays inside the buffer.
    const uint8_t* record_key() const { return buffer() + 6 + kloc; }
    void save_key(const uint8_t* key) {
        std::memcpy(pool->saved_key, key, kl);
        pool->saved_length = kl;
    }
    // The order of a key against the saved one in the file's key order (<0 below).
    int against_saved(const uint8_t* key) const {
        if (!pool->saved_length)
            return 1;
        const int c = std::memcmp(key, pool->saved_key, kl);
        return pool->descending ? -c : c;
    }
    void build_object(const void* data, uint32_t l) {
        build_record_object(buffer(), data, l);
    }

    // Reads the record whose key equals the one in the key area into the buffer, so prepare_key
    // must have run first.
    bool position_key(uint32_t flags) {
        return ok(service<PositionKeyFn>(kSv_position_key)(f->handle, flags, area(), kKeyEqual, buffer(), f->buffer_size));
    }
    bool next(uint32_t flags) {
        uint32_t done = 0;
        auto fn = service<NextFn>(forward() ? kSv_next_key : kSv_previous_key);
        return ok(fn(f->handle, flags, buffer(), f->buffer_size, 1, &done));
    }

    // Step 5.
    void complete_locate_or_position() {
        if (f->record_flags & kRecordLocatePending) {
            f->record_flags &= uint8_t(~kRecordLocatePending);
            // The program has filled the buffer since the LOCATE and may have overwritten the key,
            // so the saved key is put back before the insert. This must come before the current
            // statement uses the buffer.
            std::memcpy(buffer() + 6 + kloc, pool->saved_key, kl);
            uint32_t done = 0;
            if (!ok(service<InsertKeyFn>(kSv_insert_key)(f->handle, kInsertRecord, buffer(), &done, 1))) {
                // A failed insert of the earlier record ends the current statement with that
                // error, before its own operation starts.
                s.b->resume = 24;
                s.state = 16;
            } else if (f->state & kStateClosing) {
                s.state = 24;
            }
            return;
        }
        if (!(f->state & kStateFresh))
            return;
        // Cleared before the positioning is tried, so a failure here is not repeated by the next
        // statement.
        f->state &= uint8_t(~kStateFresh);
        int rc = 0;
        bool positioned = false;
        if (has(f->attributes, attr::kSequential) && has(f->attributes, attr::kOutput)) {
            // SEQUENTIAL OUTPUT starts from the key that comes last in the file's order and saves
            // it, so new keys are checked against what the file already holds.
            auto fn = service<PositionFirstFn>(pool->descending ? kSv_position_first_key : kSv_position_last_key);
            rc = fn(f->handle, kReadKeyFirst, buffer(), f->buffer_size);
            positioned = true;
            if (rc == 0) {
                save_key(record_key());
                return;
            }
        } else if (((f->environment & kEnvBkwd) != 0) != (pool->descending != 0)) {
            rc = service<PositionEndFn>(kSv_position_end)(f->handle);
        }
        if (rc == 0)
            return;
        const uint16_t cp = service_reply(pool->reply, kReplySize);
        // An empty file is no error for output: without a saved key, the first key written is
        // accepted whatever it is.
        if (positioned && (cp == kRpRecordNotFound || cp == kRpEmptyFile)) {
            pool->saved_length = 0;
            return;
        }
        set_status(s, kStTransmitOther);
        s.b->resume = 24;
        s.state = 16;
    }

    // Step 6: the key value area of KEY and KEYFROM.
    bool prepare_key() {
        const KeyOperand& k = s.b->key;
        uint8_t* a = area();
        put32(a, kl + 6);
        put16(a + 4, kCpKey);
        uint32_t n = 0;
        const uint8_t* p = key_chars(k, n);
        if (n == 0) {
            set_status(s, kStKeyEmpty);
            return false;
        }
        // A short key is padded with blanks. For GENKEY on statements other than WRITE the object
        // is shortened instead: with KEYLENGTH 8, "AB" gives length 8 rather than 14, so only two
        // characters belong to the key.
        if (n < kl) {
            std::memcpy(a + 6, p, n);
            if (s.b->kind == kRecWrite || !(f->environment & kEnvGenkey)) {
                std::memset(a + 6 + n, ' ', kl - n);
            } else {
                put32(a, n + 6);  // a generic key
                std::memset(a + 6 + n, 0, kl - n);
            }
        } else {
            std::memcpy(a + 6, p, kl);
        }
        // A second copy in full KEYLENGTH, which WRITE and LOCATE put to use and step 22 saves as
        // the last key.
        std::memcpy(pool->key_word, a + 6, kl);
        return true;
    }

    uint32_t fit(uint32_t l) { return fit_record(s, l); }

    void write() {
        Iocb* b = s.b;
        prepare_operand(s);
        const uint32_t l = b->record.length;
        // An equal key passes here; a duplicate is left for the service to report, and map_reply
        // turns that into its status.
        if (has(f->attributes, attr::kSequential) && has(f->attributes, attr::kOutput) && against_saved(pool->key_word) < 0) {
            set_status(s, kStKeySequence);
            return;
        }
        if (l == 0) {
            set_status(s, kStRecordZero);
            return;
        }
        if (kl + kloc > l) {
            set_status(s, kStRecordKeyFit);
            return;
        }
        // Set before the record is cut, because transmit_service_record ends a statement with a
        // pending status unless it resumes at 22. A WRITE that raises RECORD but succeeds
        // therefore still saves its key.
        b->resume = 22;
        const uint32_t n = fit(l);
        // The key is stored in the program's own record variable, not just in the buffer. It also
        // fits the cut length, since it lies within both l and RECSIZE.
        std::memcpy(static_cast<uint8_t*>(b->record.address) + kloc, pool->key_word, kl);
        build_object(b->record.address, n);
        uint32_t done = 0;
        if (!ok(service<InsertKeyFn>(kSv_insert_key)(f->handle, kInsertRecord, buffer(), &done, 1)))
            b->resume = 24;
    }

    // Makes no service call: it hands out the buffer, and step 5 of the next statement or of the
    // close inserts the record.
    void locate() {
        Iocb* b = s.b;
        if (s.d->locate_byte)
            *s.d->locate_byte = 0x80;
        uint32_t l = b->record.length;
        // Takes off the 2-byte length prefix of a varying string: 82 becomes 80, and lengths below
        // 2 become 0.
        if (b->record.kind >= kOperandCharVaryingLe && (f->environment & kEnvScalarVarying))
            l = l >= 2 ? l - 2 : 0;
        const int order = against_saved(pool->key_word);
        if (pool->saved_length && order == 0)
            set_status(s, kStKeyDuplicate);
        else if (order < 0)
            set_status(s, kStKeySequence);
        else if (l == 0)
            set_status(s, kStRecordZero);
        else if (kl + kloc > l)
            set_status(s, kStRecordKeyFit);
        else if (l > uint32_t(f->recsize))
            set_status(s, kStRecordShorter);
        // A pending status leaves before the buffer is touched: no pointer is set and locate_byte
        // stays 0x80.
        if (b->flags & kIocbPending)
            return;
        put32(buffer(), uint32_t(f->recsize) + 6);
        put16(buffer() + 4, kCpRecord);
        std::memset(buffer() + 6, 0, uint32_t(f->recsize));
        *static_cast<void**>(b->record.address) = buffer() + 6;
        // Kept apart from the key word, which a later statement's step 6 overwrites; step 5
        // restores the record's key from here.
        save_key(pool->key_word);
        f->record_flags |= kRecordLocatePending;
        if (s.d->locate_byte)
            *s.d->locate_byte = 0;
    }

    void rewrite() {
        Iocb* b = s.b;
        if (s.option(kRoFrom)) {
            prepare_operand(s);
            // The key word keeps the record's own key while the buffer takes the new data.
            uint8_t* kept = pool->key_word;
            const bool keyed = s.option(kRoKey);
            if (keyed) {
                if (!position_key(update() ? 1 : 0))
                    return;
                // Replaces the prepared key by the one in the record just read. The two can
                // differ, for example when the prepared key was generic.
                std::memcpy(kept, record_key(), kl);
            }
            uint32_t l = b->record.length;
            if (l == 0) {
                set_status(s, kStRecordZero);
                return;
            }
            l = fit(l);
            build_object(b->record.address, l);
            // Restored only when the whole key lies inside the new length: with location 0 and key
            // length 8, a record of 5 bytes is left as given.
            if (keyed && kloc + kl <= l)
                std::memcpy(buffer() + 6 + kloc, kept, kl);
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, buffer()));
        } else if (f->record_flags & kRecordSetBuffer) {
            ok(service<ModifyFn>(kSv_modify)(f->handle, 0, buffer()));
        }
        f->record_flags &= uint8_t(~kRecordSetBuffer);
    }

    // With KEY, the record is found first and a failure there skips the delete; without KEY, the
    // delete applies to the file's current record.
    void remove() {
        if (s.option(kRoKey) && !position_key(0x21))
            return;
        ok(service<DeleteFn>(kSv_delete_record)(f->handle, 0));
    }

    void read() {
        Iocb* b = s.b;
        if (read_past_end(s))
            return;
        if (s.option(kRoInto) || s.option(kRoSet)) {
            if (s.option(kRoInto))
                prepare_operand(s);
            const bool done = s.option(kRoKey) ? position_key(update() ? 1 : 0) : next(update() ? 1 : 0);
            // On success the statement goes on to copy the record or to set the pointer. After a
            // failed call map_reply ends the statement whatever resume holds.
            if (done)
                b->resume = s.option(kRoInto) ? 20 : 21;
            return;
        }
        // With neither INTO nor SET, the address field carries the number of records to skip. Zero
        // or less skips none. Each key passed is saved, so if the third read fails, the second
        // record's key remains.
        const auto n = int32_t(reinterpret_cast<uintptr_t>(b->record.address));
        for (int32_t i = 0; i < n; ++i) {
            if (!next(0))
                return;
            save_key(record_key());
        }
    }

    // Step 19: the reply's code point to a status.
    void map_reply() {
        Iocb* b = s.b;
        s.state = b->resume;
        if (b->rc == 0)
            return;
        s.state = 24;
        b->flags |= kIocbPending;
        switch (uint16_t(b->rc)) {
        case 0x1208: b->status2 = kStKeyChanged; break;
        case 0x1209: b->status2 = kStKeyDuplicate; break;
        case 0x120b:
            if (b->options[1] & kRoKey) {
                b->status2 = kStKeyNotFound;
            } else {
                b->status2 = kStEndFile;
                f->state |= kStateEndOfFile;
            }
            break;
        case 0x1225: b->status2 = kStKeyNotFound; break;
        case 0x122d:
        case 0x1240: b->status2 = kStRecordKeyFit; break;
        case 0x120c:
        case 0x120f: b->status2 = kStService36; break;
        default: common_reply_status(s, uint16_t(b->rc)); break;
        }
    }

    void keyto() {
        const KeyOperand& k = s.b->key;
        if (!s.option(kRoKeyto) || !k.address)
            return;
        const uint32_t t = k.length > 0 ? uint32_t(k.length) : 0;
        // With KEYLENGTH 8, a KEYTO variable of 10 gets the key and two fill characters; one of 5
        // gets the first five. The fill is 0x40 for a variable flagged kKeyHost.
        const uint32_t n = kl < t ? kl : t;
        if (store_key_chars(k, record_key(), n) && t > n)
            std::memset(static_cast<uint8_t*>(k.address) + n, (k.flags & kKeyHost) ? 0x40 : ' ', t - n);
    }
};

}  // namespace

// Positions at the key in the control block's key area, or at the next one after it. Finding no
// such record still counts as success; other failures return false. BACKWARDS files only have the
// flag cleared.
bool service_reposition(FileControlBlock* f, Iocb* b) {
    f->record.record_flags2 &= uint8_t(~kRecordSamekey);
    if (f->environment & kEnvBkwd)
        return true;
    ServicePool* pool = service_pool(f);
    if (service<PositionKeyFn>(kSv_position_key)(f->handle, 0x21, b->key_area, kKeyEqualOrNext, f->buffer, f->buffer_size) == 0)
        return true;
    return service_reply(pool->reply, kReplySize) == kRpRecordNotFound;
}

}  // namespace plrt::io

using namespace plrt::io;

// A READ INTO passes through steps 5, 6, 7, 16, 19, 20, 23 and 24; a successful WRITE goes from 19
// through 22 to 24. The loop leaves only at 24, so end_statement runs for every outcome.
void KVABRFCA(void* request) {
    Statement s = begin_statement(request);
    FileControlBlock* f = s.f;
    Keyed k(s);
    while (s.state != 24) {
        if (opening_step(s, true))
            continue;
        Iocb* b = s.b;
        switch (s.state) {
        case 5:
            // The next step is set before the call, so that the method can replace it by 16 after
            // a failure or by 24 when the file is closing.
            s.state = 6;
            k.complete_locate_or_position();
            break;
        case 6:
            s.state = 7;
            if ((b->options[1] & (kRoKey | kRoKeyfrom)) && !k.prepare_key()) {
                b->resume = 24;
                s.state = 16;
            }
            break;
        case 7:
            transmit_service_record(s, k);
            break;
        case 16:
        case 17:
        case 18:
            s.state = 19;
            break;
        case 19:
            // Without a control block there is no result to map and no step to resume, so the
            // statement ends.
            if (!b) {
                s.state = 24;
                break;
            }
            k.map_reply();
            break;
        case 20:
            // The record's key is saved straight from the buffer, before its data go to the
            // program, and serves the order checks of later statements.
            k.save_key(k.record_key());
            read_object_into(s, f->buffer);
            s.state = 23;
            break;
        case 21:
            k.save_key(k.record_key());
            read_object_set(s, f->buffer);
            s.state = 23;
            break;
        case 22:
            k.save_key(k.pool->key_word);
            s.state = 24;
            break;
        case 23:
            k.keyto();
            s.state = 24;
            break;
        default:
            s.state = 24;
            break;
        }
    }
    end_statement(s);
}
