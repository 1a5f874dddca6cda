// The record side of a native file's open: the record transmitter, the permitted statements
// and options, the pool of the file's I/O control block with its lock and record buffer, and a
// new numbered file's records.
#include "io/record.h"

#include "velmar/file.h"

namespace plrt::io {
namespace {

// Room behind the buffer for the line control that ASA conversion puts in front of a record.
constexpr uint32_t kAsaMargin = 3;

void set_required(FileControlBlock* f, uint8_t write_options) {
    std::memset(f->required_options, 0, 2);
    f->required_write_options[0] = 0;
    f->required_write_options[1] = write_options;
}

}  // namespace

void prepare_native_record_file(OpenEntry& e, bool created, uint32_t record_count) {
    FileControlBlock* f = e.fcb;
    OpenBlock* ob = e.open_block;
    const AttributeWord& a = f->attributes;
    const bool regional = f->organisation == kOrgRegional;
    const bool sequential = has(a, attr::kSequential);

    f->permitted[0] = 0x00;
    f->permitted[1] = 0x7E;
    f->permitted_options[0] = 0xC0;
    f->permitted_options[1] = 0x7F;
    if (has(a, attr::kUpdate) && sequential)
        f->permitted[1] &= uint8_t(~kStmWrite);
    f->head.slots[kSlotRecordException] = KVABREEA;
    FileSlot transmitter = KVABRCAA;
    if (regional) {
        transmitter = KVABRABA;
        if (sequential) {
            if (has(a, attr::kOutput))
                set_required(f, kRoKeyfrom);
            f->permitted[1] &= uint8_t(~kStmDelete);
            f->permitted_options[1] &= uint8_t(~kRoKey);
        } else {
            set_required(f, has(a, attr::kOutput) ? kRoKeyfrom : kRoKey | kRoKeyfrom);
        }
    } else {
        f->permitted[1] &= uint8_t(~kStmDelete);
        f->record.record_flags2 |= kRecordTranslate;
        if (ob->option3 & kOpt3Ebcdic)
            f->charset |= 0x40;
        else if (ob->option3 & kOpt3Ascii)
            f->charset &= uint8_t(~0x40);
        else
            f->record.record_flags2 &= uint8_t(~kRecordTranslate);
    }
    for (int slot = kSlotLocateRecord; slot <= kSlotReadRecord; ++slot)
        f->head.slots[slot] = transmitter;

    const uint32_t buffer_size = stream_buffer_size(*f, f->recsize, 0);
    auto* pool = static_cast<RecordPool*>(get_storage(sizeof(RecordPool) + buffer_size + kAsaMargin));
    create_pool_lock(pool);
    f->record.iocb_pool = pool;
    f->record.iocb_free = &pool->first;
    f->buffer = reinterpret_cast<uint8_t*>(pool + 1);
    f->buffer_size = buffer_size;
    pool->first.buffer = f->buffer;
    if (!regional)
        return;
    pool->first.key_area = pool->key_area;
    f->record.record_number_cell = pool->key_area + 14;

    const auto recsize = uint32_t(f->recsize);
    if (created) {
        // A new numbered file holds its records from the start, each marked as deleted.
        uint8_t* dummy = f->buffer;
        std::memset(dummy, 0, recsize);
        dummy[(f->environment & kEnvScalarVarying) ? 0 : 2] = 0xFF;
        for (uint32_t i = 0; i < record_count; ++i) {
            uint32_t put = 0;
            if (velmar::write_file(f->handle, dummy, recsize, &put) != velmar::kNoError || put != recsize) {
                e.subcode = 5;
                return;
            }
        }
        pool->first.file_size = int64_t(record_count) * recsize;
        if (velmar::set_file_pointer(f->handle, 0, 0, nullptr) != velmar::kNoError)
            e.subcode = 51;
        return;
    }
    int64_t size = 0;
    if (velmar::set_file_pointer(f->handle, 0, 2, &size) != velmar::kNoError ||
        velmar::set_file_pointer(f->handle, 0, 0, nullptr) != velmar::kNoError) {
        e.subcode = 51;
        return;
    }
    pool->first.file_size = size;
}

}  // namespace plrt::io
