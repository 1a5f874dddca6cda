// The steps the record transmitters of service files share: a service call's result, the
// record object in the buffer, the TRANSMIT statuses of a failed transmission, the end-of-file
// check of READ, and handing a read record to INTO or SET.
#include "io/service.h"

namespace plrt::io {

using namespace keldrv;

// Holds the work that does not depend on how a file's records are addressed, so that the relative
// and sequential transmitters treat errors and lengths alike. A record object is a 4-byte length
// that counts itself, a 2-byte code and the data, so 80 data bytes give a length of 86. Failures
// travel as a reply code in b->rc, which common_reply_status turns into a status when the caller's
// own table has no entry.
bool service_result(Statement& s, ServicePool* pool, int rc) {
    if (rc == 0)
        return true;
    // A reply without a code is stored as 0xffff, because zero would pass for success in
    // map_reply.
    s.b->rc = service_reply(pool->reply, kReplySize);
    if (s.b->rc == 0)
        s.b->rc = 0xffff;
    return false;
}

// The caller goes on with the cut length, so the record is still transmitted, with the status set.
uint32_t fit_record(Statement& s, uint32_t l) {
    if (l > uint32_t(s.f->recsize)) {
        set_status(s, kStRecordShorter);
        l = uint32_t(s.f->recsize);
    }
    return l;
}

void build_record_object(uint8_t* buffer, const void* data, uint32_t l) {
    put32(buffer, l + 6);
    put16(buffer + 4, kCpRecord);
    if (data != buffer + 6)
        std::memmove(buffer + 6, data, l);
}

uint8_t* record_object(uint8_t* buffer) { return buffer + (get16(buffer + 4) == kCpNumberedRecord ? 16 : 0); }

void common_reply_status(Statement& s, uint16_t cp) {
    Iocb* b = s.b;
    switch (cp) {
    case 0x1232:
    case 0x125a: b->status2 = kStFileInError; break;
    case 0x123b:
    case 0x121e:
    case 0x124a: b->status2 = kStKeyRange; break;
    case 0xf207:
    case 0x1245:
    case 0x1249:
    case 0x126f:
    case 0x1215:
    case 0x1233:
    case 0xf210:
        set_transmit_status(s);
        break;
    default: b->status2 = kStUnknown; break;
    }
}

bool read_past_end(Statement& s) {
    s.f->record_flags &= uint8_t(~kRecordSetBuffer);
    // A READ with KEY may go on after the end of the file, and clears the end-of-file mark.
    if ((s.f->state & kStateEndOfFile) && !s.option(kRoKey)) {
        set_status(s, kStEndFile);
        return true;
    }
    s.f->state &= uint8_t(~kStateEndOfFile);
    return false;
}

void read_object_into(Statement& s, const uint8_t* object) {
    Iocb* b = s.b;
    s.f->record_flags |= kRecordRead;
    uint32_t n = get32(object) - 6;
    if (n > b->record.length) {
        set_status(s, kStRecordLonger);
        n = b->record.length;
    }
    std::memcpy(b->record.address, object + 6, n);
    s.f->last_length = int32_t(n);
    store_prefix(s, n);
}

void read_object_set(Statement& s, uint8_t* object) {
    s.f->record_flags |= kRecordRead | kRecordSetBuffer;
    *static_cast<void**>(s.b->record.address) = object + 6;
    s.f->last_length = int32_t(get32(object) - 6);
    if (s.d->length_word)
        *s.d->length_word = s.f->last_length;
}

}  // namespace plrt::io
