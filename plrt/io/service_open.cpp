// The open of record-file service files: binding the service KELDRV (once per process), the
// file's attributes against the OPEN, creating a new file, opening it and preparing its file
// control block with the record transmitter of its class.
#include "io/service.h"

#include "velmar/file.h"
#include "velmar/module.h"

namespace plrt::io {

// Entries are filled one by one while binding. What permits calls through the table is kBound, set
// after the last entry is stored, not a non-null slot.
void* g_service[keldrv::kEntryCount];

// The first 6 bytes are cleared before the call, so a reply call that writes nothing gives 0 and
// not a code point left in a reused buffer. The buffer must hold at least 6 bytes, since the code
// point is read at offset 4.
uint16_t service_reply(uint8_t* buffer, uint32_t length) {
    std::memset(buffer, 0, 6);
    service<keldrv::ReplyFn>(kSv_reply)(buffer, length, 1);
    return keldrv::get16(buffer + 4);
}

namespace {

using namespace keldrv;

// Bits of KVAPPTCA.service_flags. Binding sets one or the other, and release_record_service clears
// both.
constexpr uint8_t kBound = 0x40, kBindingFailed = 0x80;

// Built from the same list as ServiceEntry, so index i here names the entry that belongs in
// g_service[i]. A different order would bind calls to the wrong functions.
const char* const kEntryNames[kEntryCount] = {
#define KELDRV_NAME(name, operation) #name,
    KELDRV_ENTRIES(KELDRV_NAME)
#undef KELDRV_NAME
};

bool consecutive(uint8_t org) { return org == kOrgConsecutive || org == kOrgConsecutive2; }

// Phase 1: the binding. False when the open cannot go on: a subcode, or the file handed to the
// native open.
bool bind(OpenEntry& e) {
    const uint8_t org = e.fcb->organisation;
    if (KVAPPTCA.service_flags & kBound)
        return true;
    // A consecutive file can still be tried by the native open, so it gets a new kind and no
    // subcode. Other organisations end with subcode 51. Both return false, which stops
    // service_open at once.
    auto fall_back = [&] {
        if (consecutive(org))
            e.kind = kFileNative;
        else
            e.subcode = 51;
        return false;
    };
    // A failed entry lookup is remembered for the process: later opens go straight to the fallback
    // without loading the module again.
    if (KVAPPTCA.service_flags & kBindingFailed)
        return fall_back();
    velmar::ModuleHandle module = 0;
    if (velmar::load_module("KELDRV", &module) != velmar::kModuleOk) {
        e.subcode = 51;  // not remembered: a later OPEN loads again
        return false;
    }
    // Stored before the lookups, so that release_record_service can free the module even when an
    // entry turns out to be missing.
    KVAPPTCA.service_module = module;
    for (int i = 0; i < kEntryCount; ++i) {
        void* address = nullptr;
        if (velmar::query_entry(module, kEntryNames[i], &address) != velmar::kModuleOk || !address) {
            KVAPPTCA.service_flags |= kBindingFailed;
            return fall_back();
        }
        g_service[i] = address;
    }
    KVAPPTCA.service_flags |= kBound;
    return true;
}

// The attributes of the file, by index: the value (a service object) and its length.
struct Attributes {
    // The pointers lead into the query's result buffer and nothing is copied, so they are valid
    // only while service_open holds that buffer.
    const uint8_t* value[kAttributeCount] = {};
    uint32_t length[kAttributeCount] = {};

    bool present(int i) const { return length[i] != 0; }
    // Data follow a 6-byte header, so a value counts only when the length reaches past it. An
    // absent or short attribute reads as 0 here and in the word readers, so callers that must tell
    // 0 from absent test present first.
    uint8_t byte(int i) const { return length[i] > 6 ? value[i][6] : 0; }
    uint16_t word16(int i) const { return length[i] >= 8 ? get16(value[i] + 6) : 0; }
    uint32_t word32(int i) const { return length[i] >= 10 ? get32(value[i] + 6) : 0; }
    bool any() const {
        for (uint32_t l : length)
            if (l)
                return true;
        return false;
    }
};

// The result is a row of 2-byte lengths, each followed by that many bytes, in the order of the
// attribute names asked for. With a length of 8 at offset 0, the value starts at 2 and the next
// length is at 10. A length of 0 takes two bytes and marks the attribute absent.
void parse(const uint8_t* result, Attributes& a) {
    uint32_t at = 0;
    for (int i = 0; i < kAttributeCount && at + 2 <= kAttributeResultSize; ++i) {
        const uint16_t n = get16(result + at);
        // An entry that would run past the result ends the walk; it and those after it keep length
        // 0 and count as absent.
        if (at + 2 + n > kAttributeResultSize)
            break;
        a.value[i] = result + at + 2;
        a.length[i] = n;
        at += 2 + n;
    }
}

// Two nested objects: the outer header fills offsets 0 to 5, and the inner one, 16 bytes long,
// runs from 6 to 21. The order word at 12, the key length at 16 and the location at 18 are where
// service_open reads them back from an existing file. New files get ascending keys.
void build_key_definition(uint8_t (&d)[kKeyDefinitionSize], uint16_t key_length, uint32_t key_location) {
    put32(d, kKeyDefinitionSize);
    put16(d + 4, kCpKeyDefinition);
    put32(d + 6, 16);
    put16(d + 10, 0x140f);
    put16(d + 12, kKeyAscending);
    put16(d + 14, 0x44);
    put16(d + 16, key_length);
    put32(d + 18, key_location);
}

// The file control block of an open service RECORD file: permissions, transmitter, pool.
void prepare_record_file(OpenEntry& e, uint16_t file_class, bool descending) {
    FileControlBlock* f = e.fcb;
    const AttributeWord& a = f->attributes;
    const bool keyed_class = file_class != kClassSequential && file_class != kClassRelative;
    f->kind = kKindService;
    // Tells the transmitter that no statement has run yet; the keyed one positions the file at its
    // first statement and then clears this.
    f->state |= kStateFresh;
    f->record_flags |= 0x08;
    f->permitted[0] = 0x00;
    f->permitted[1] = kStmWrite | kStmRewrite | kStmDelete | kStmLocate | kStmRead | kStmUnlock;
    f->permitted_options[0] = kRoHigh40 | kRoHigh80;
    f->permitted_options[1] = 0x7F;
    if (file_class == kClassSequential) {
        f->permitted_options[1] &= uint8_t(~kRoKeyfrom);
        if (has(a, attr::kKeyed))
            f->permitted[1] &= uint8_t(~kStmLocate);
    }
    std::memset(f->required_options, 0, 4);
    if (keyed_class && has(a, attr::kSequential) && !has(a, attr::kInput))
        f->required_write_options[1] = kRoKeyfrom;
    if (has(a, attr::kDirect)) {
        f->required_options[1] = kRoKey;
        if (keyed_class && !has(a, attr::kInput))
            f->required_write_options[1] = kRoKeyfrom;
    }
    f->head.slots[kSlotRecordException] = KVABREEA;
    // The LOCATE to READ slots share one transmitter, chosen by the file's class and not by the
    // declared organisation. Which operation to run is decided later from the control block's
    // kind.
    for (int slot = kSlotLocateRecord; slot <= kSlotReadRecord; ++slot)
        f->head.slots[slot] = keyed_class ? KVABRFCA : file_class == kClassSequential ? KVABRFBA : KVABRFAA;

    // A sequential file's key is the 4-byte identifier of a record, a relative file's the 10
    // characters of a record number.
    const uint32_t kl = keyed_class ? uint32_t(f->record.key_length > 0 ? f->record.key_length : 0)
                        : file_class == kClassSequential ? 4 : 10;
    const uint32_t buffer_size = uint32_t(f->recsize) + 6;
    // One allocation holds everything. With RECSIZE 80 and KEYLENGTH 8 the areas behind the pool
    // take 86 + 16 + 280 + 14 + 8 + 8 = 412 bytes. The terms must match the steps of p below.
    const uint32_t size = sizeof(ServicePool) + buffer_size + 16 + kReplySize + (kl + 6) + kl + kl;
    auto* pool = static_cast<ServicePool*>(get_storage(size));
    // The cast works because the lock has the same offset in both pool types, which the header
    // asserts.
    create_pool_lock(reinterpret_cast<RecordPool*>(pool));
    uint8_t* p = reinterpret_cast<uint8_t*>(pool + 1);
    f->buffer = p;
    f->buffer_size = buffer_size;
    // The 16 extra bytes are not part of buffer_size. They are room for a read that returns the
    // record number along with the record, as phase 10 does.
    p += buffer_size + 16;
    pool->reply = p;
    p += kReplySize;
    pool->first.key_area = p;
    p += kl + 6;
    pool->key_word = p;
    pool->saved_key = p + kl;
    pool->descending = descending;
    pool->first.buffer = f->buffer;
    f->record.iocb_pool = pool;
    f->record.iocb_free = &pool->first;
}

// The file control block of an open service STREAM file: its lines are records of the stream
// buffer, whose data start after the record object's 6-byte header.
void prepare_stream_file(OpenEntry& e) {
    FileControlBlock* f = e.fcb;
    f->kind = kKindService;
    f->state |= kStateFresh;
    f->record_flags |= 0x08;
    f->buffer_size = uint32_t(f->recsize) + 6;
    f->buffer = static_cast<uint8_t*>(get_storage(f->buffer_size + 4));  // room for line control
    f->stream.line = f->buffer + 6;
    f->stream.tab_table = tabs();
    if (has(f->attributes, attr::kInput)) {
        // The input area of the GET side, as a native stream input file has it.
        f->stream.transmitter = KVABSTIA;
        f->stream.work_size = uint32_t(f->recsize) + 56;
        f->stream.work_area = static_cast<uint8_t*>(get_storage(f->stream.work_size));
        // The normaliser's state takes the 56 bytes of the work area that follow the RECSIZE bytes
        // for data.
        f->stream.normaliser_state = f->stream.work_area + f->recsize;
        return;
    }
    f->stream.transmitter = KVABSTOA;
    f->left = f->stream.linesize;
}

}  // namespace

// The phases depend on their order: the organisation decides the class, the class decides which
// key and size rules apply, and creation needs the settled sizes. A phase that fails sets
// e.subcode and returns. Only phase 10 sets one after the file is open.
void service_open(OpenEntry& e) {
    FileControlBlock* f = e.fcb;
    OpenBlock* ob = e.open_block;
    const AttributeWord& a = f->attributes;
    const bool input = has(a, attr::kInput), output = has(a, attr::kOutput);
    if (!bind(e))
        return;
    const char* name = ob->file_name_buffer;

    // Phase 3: the file's attributes.
    uint8_t* result = static_cast<uint8_t*>(get_storage(kAttributeResultSize));
    // Frees the result on each of the many returns below. The attributes point into it, so it must
    // live until the end of the open.
    struct Release {
        uint8_t* p;
        ~Release() { free_storage(p); }
    } release{result};
    AttributeRequest request{kAttributeNames, result, kAttributeResultSize};
    const int q = service<QueryAttributesFn>(kSv_query_attributes)(name, 1, &request, 12);
    // Return codes 0 and 4 both mean that the file exists; for other codes the reply decides
    // whether it is missing or the query failed.
    bool exists = q == 0 || q == 4;
    Attributes at;
    if (exists) {
        parse(result, at);
        // With kOpt1AmthdDdm the open goes on although nothing is known of the file. It then ends
        // with subcode 51 in phase 4 for kOrgTrax, or with 130 in phase 5, where each capability
        // counts as lacking.
        if (!at.any() && !(ob->option1 & kOpt1AmthdDdm)) {
            // Not a service file: a consecutive file is the native open's; a keyed or relative
            // file cannot be read as one.
            if (consecutive(f->organisation))
                e.kind = kFileNative;
            else
                e.subcode = 51;
            return;
        }
    } else {
        uint8_t reply[kReplySize];
        const uint16_t cp = service_reply(reply, sizeof reply);
        if (cp != kRpNotFound) {
            e.subcode = 51;
            return;
        }
        // A missing file is made by OUTPUT, and by UPDATE when the definition gives its record size.
        if (!output && !(has(a, attr::kUpdate) && (ob->definition_flags & kDefFound) && (ob->option1 & kOpt1Recsize))) {
            e.subcode = 4;
            return;
        }
    }

    // Phase 4: the organisation of a file that takes it from the file.
    uint8_t& org = f->organisation;
    // org is a reference, so the organisation found here is stored in the file control block for
    // later use. A missing file has no class attribute, so a kOrgTrax open cannot create one and
    // ends with 51.
    if (org == kOrgTrax) {
        if (!at.present(kAttrClass)) {
            e.subcode = 51;
            return;
        }
        const uint16_t k = at.word16(kAttrClass);
        org = k == kClassSequential ? kOrgConsecutive2 : k == kClassRelative ? kOrgRelative : kOrgIndexed;
    }

    // Phase 5: capabilities and the class.
    uint16_t file_class = consecutive(org) ? kClassSequential : org == kOrgIndexed ? kClassKeyed : kClassRelative;
    if (exists) {
        // An absent capability counts as refused. INPUT needs get, OUTPUT needs insert, and UPDATE
        // needs insert, get, modify and delete together.
        auto capable = [&](int i) { return at.present(i) && at.byte(i) == 0xF1; };
        bool ok = true;
        if (input)
            ok = capable(kAttrGetCap);
        else if (output)
            ok = capable(kAttrInsertCap);
        else
            ok = capable(kAttrInsertCap) && capable(kAttrGetCap) && capable(kAttrModifyCap) && capable(kAttrDeleteCap);
        if (!ok) {
            e.subcode = 130;
            return;
        }
        if (!at.present(kAttrClass)) {
            e.subcode = 51;
            return;
        }
        // An existing file's own class replaces the one derived from the organisation; the fit
        // check below compares the two.
        file_class = at.word16(kAttrClass);
    }
    // A consecutive INPUT file without KEYED may read a relative or keyed file as a plain sequence
    // of records.
    const bool loose = input && !has(a, attr::kKeyed) && consecutive(org);
    const bool key_given = (f->environment & (kEnvKeylength | kEnvKeyloc)) != 0;
    bool fits;
    // The first matching branch decides. STREAM needs a sequential file. KEYLENGTH or KEYLOC rules
    // out sequential and relative record files. DIRECT on an existing keyed file also needs the
    // duplicates capability to be present with 0xF0; a new file is exempt.
    if (has(a, attr::kStream))
        fits = file_class == kClassSequential;
    else if (file_class == kClassSequential)
        fits = consecutive(org) && !has(a, attr::kDirect) && !key_given;
    else if (file_class == kClassRelative)
        fits = (org == kOrgRelative || loose) && !key_given;
    else
        fits = (org == kOrgIndexed || loose) &&
               (!has(a, attr::kDirect) || (at.present(kAttrDuplicatesCap) && at.byte(kAttrDuplicatesCap) == 0xF0) || !exists);
    if (!fits) {
        e.subcode = 34;
        return;
    }
    // Other class values are folded into kClassKeyed, so the later comparisons with it cover them
    // too.
    if (file_class != kClassSequential && file_class != kClassRelative)
        file_class = kClassKeyed;

    // Phase 6: the key definition.
    bool descending = false;
    if (at.present(kAttrKeyDefinition)) {
        // The order word occupies offsets 12 and 13, hence the length of at least 14. A new file
        // has no such attribute, so descending stays false, in agreement with the definition built
        // for it.
        descending = at.length[kAttrKeyDefinition] >= 14 && get16(at.value[kAttrKeyDefinition] + 12) == kKeyDescending;
        if (has(a, attr::kKeyed) && at.length[kAttrKeyDefinition] != kKeyDefinitionSize) {
            e.subcode = 51;
            return;
        }
    }

    // Phase 7: record format and sizes.
    f->record_format = ob->record_format ? ob->record_format
                       : at.word16(kAttrLengthClass) == kLengthFixed ? uint8_t('F')
                                                                      : uint8_t('U');
    const int32_t l = exists ? int32_t(at.word32(kAttrRecordLength)) : 0;
    if (f->recsize <= 0 && !exists)
        f->recsize = ob->recsize;
    if (has(a, attr::kStream) && output) {
        // The line's overhead: the ASA character, and the line control it may become.
        const bool print = is_print(*f);
        const bool asa = (print || (f->environment & kEnvCtlasa)) && !(ob->option2 & kOpt2AsaY);
        if (asa)
            f->line_flags |= kLineConvertAsa;
        // The bytes a line needs beyond LINESIZE: 4 for PRINT with ASA conversion, 1 for PRINT
        // without, 3 for conversion alone, else 0. A PRINT file of LINESIZE 120 with conversion
        // gets RECSIZE 124.
        const int32_t k = print ? (asa ? 4 : 1) : asa ? 3 : 0;
        int32_t linesize = f->stream.linesize;
        // The record length of an existing file overrides the stated LINESIZE. Adding k again
        // below gives back l, so the later comparison of l with RECSIZE holds.
        if (exists && l != 0)
            linesize = l - k;
        else if (linesize == 0)
            linesize = f->recsize > 0 ? f->recsize - k : print ? tabs()[kTabsLinesize] : 0;
        // Zero means that no size was found anywhere and gives 3; other bad values give 6. A
        // record length of 2 with an overhead of 4 makes -2 and so 6. The upper limit also keeps
        // the int16_t cast below exact.
        if (linesize < 1 || linesize > 32000) {
            e.subcode = linesize == 0 ? 3 : 6;
            return;
        }
        f->stream.linesize = int16_t(linesize);
        f->recsize = linesize + k;
    }
    if (f->recsize <= 0 && l == 0) {
        e.subcode = 3;
        return;
    }
    if (f->recsize <= 0)
        f->recsize = l;
    // A RECSIZE taken from the file passes trivially; a stated one must agree exactly. A file that
    // reports length 0 is not compared.
    if (exists && l > 0 && l != f->recsize) {
        e.subcode = 43;
        return;
    }
    // The handler called in phase 9 sees the settled size through its event data.
    if (auto* event = f->event_block)
        static_cast<FileEventData*>(static_cast<FileEventBlock*>(event)->data)->recsize = f->recsize;
    // Counted with the 6-byte object header, this allows RECSIZE 1 to 32761, the largest giving
    // 32767.
    if (f->recsize + 6 < 7 || f->recsize + 6 > 32767) {
        e.subcode = 7;
        return;
    }
    if (file_class == kClassKeyed) {
        if (!exists) {
            // A value already in the environment wins; the OPEN's own value fills the gap and is
            // then marked as given.
            if (!(f->environment & kEnvKeylength) && (ob->option1 & kOpt1Keylength)) {
                f->record.key_length = int16_t(ob->keylength);
                f->environment |= kEnvKeylength;
            }
            if (!(f->environment & kEnvKeyloc) && (ob->option1 & kOpt1Keyloc)) {
                f->record.key_location = ob->keyloc;
                f->environment |= kEnvKeyloc;
            }
            if (!(f->environment & kEnvKeylength) || f->record.key_length <= 0) {
                e.subcode = 35;
                return;
            }
            if (!(f->environment & kEnvScalarVarying) && f->record.key_location < 2) {
                e.subcode = 38;
                return;
            }
        } else {
            if (!at.present(kAttrKeyDefinition) || at.length[kAttrKeyDefinition] < kKeyDefinitionSize) {
                e.subcode = 35;
                return;
            }
            const uint8_t* d = at.value[kAttrKeyDefinition];
            const auto kl = int16_t(get16(d + 16));
            const auto kloc = int32_t(get32(d + 18));
            // Values the program states must match the file's; those left out are taken from the
            // file.
            if (((f->environment & kEnvKeylength) && f->record.key_length != kl) ||
                ((f->environment & kEnvKeyloc) && f->record.key_location != kloc)) {
                e.subcode = 43;
                return;
            }
            f->record.key_length = kl;
            f->record.key_location = kloc;
        }
        // The whole key must lie inside the record: with RECSIZE 80 and length 8, location 72 is
        // the last that fits. The keyed transmitter reads and writes keys in the buffer on the
        // strength of this check.
        if (f->record.key_location < 0 || f->record.key_location + f->record.key_length > f->recsize) {
            e.subcode = 35;
            return;
        }
    }

    // Phase 8: a new file.
    if (!exists) {
        uint8_t keydef[kKeyDefinitionSize];
        build_key_definition(keydef, uint16_t(f->record.key_length), uint32_t(f->record.key_location));
        // A relative file is made with RECCOUNT records, or 50 when none is given; -1 is passed
        // for the other classes.
        const int32_t count = file_class == kClassRelative ? (ob->reccount > 0 ? ob->reccount : 50) : -1;
        auto create = [&] {
            return service<CreateFn>(kSv_create)(name, 0x74, f->recsize, f->record_format == 'F' ? kLengthFixed : kLengthVariable,
                                                 file_class == kClassKeyed ? keydef : nullptr, 0, count, 0x1459,
                                                 file_class == kClassRelative ? 0x1460 : 0x2a, count > 0 ? count : 0, 0,
                                                 file_class, 0);
        };
        int rc = create();
        // When the process has run out of file handles, 20 more are requested and the create is
        // tried once more.
        if (rc == 8) {
            uint8_t reply[kReplySize];
            if (service_reply(reply, sizeof reply) == kRpTooManyFiles) {
                velmar::set_relative_max_files(20, nullptr);
                rc = create();
            }
        }
        if (rc != 0) {
            e.subcode = 51;
            return;
        }
    }

    // Phase 9: the file-event handler, then the open.
    bool opened_by_handler = false;
    if (auto* event = static_cast<FileEventBlock*>(f->event_block)) {
        event->event = kFileEventServiceOpen;
        event->return_code = 0;
        // Cleared beforehand, so a handler that leaves the answer alone is taken not to have
        // opened the file. Any non-zero byte means that it did, and the service's open is skipped.
        std::memset(event->answer, 0, sizeof event->answer);
        call_file_event_handler(event);
        if (event->return_code != 0) {
            e.subcode = 45;
            return;
        }
        opened_by_handler = (event->answer[0] | event->answer[1] | event->answer[2] | event->answer[3]) != 0;
    }
    if (!opened_by_handler) {
        const uint32_t access = input ? kAccessInput : output ? kAccessOutput : kAccessUpdate;
        const uint32_t share = (ob->option3 & kOpt3ShareAll) ? 3 : (ob->option3 & kOpt3ShareRead) ? 2 : 1;
        int32_t handle = 0;
        auto open = [&] { return service<OpenFn>(kSv_open)(name, &handle, 0x1405, access, share, 0, 0); };
        int rc = open();
        if (rc != 0) {
            uint8_t reply[kReplySize];
            uint16_t cp = service_reply(reply, sizeof reply);
            if (cp == kRpTooManyFiles) {
                velmar::set_relative_max_files(20, nullptr);
                rc = open();
                // A failed retry drops the first code point, so it ends with 45; 108 comes only
                // from a first attempt that reported a missing file or path.
                cp = rc ? uint16_t(0) : cp;
            }
            if (rc != 0) {
                e.subcode = cp == kRpFileNotFound || cp == kRpPathNotFound ? 108 : 45;
                return;
            }
        }
        f->handle = handle;
    }
    // Set before phase 10, so a subcode from there belongs to a file that is already open.
    e.flags |= kEntryOpened;
    if (has(a, attr::kStream))
        prepare_stream_file(e);
    else
        prepare_record_file(e, file_class, descending);

    // Phase 10: where an existing SEQUENTIAL file starts.
    // An existing relative file written sequentially goes on after its last record.
    if (exists && file_class == kClassRelative && has(a, attr::kSequential) && output) {
        auto* pool = static_cast<ServicePool*>(f->record.iocb_pool);
        // The number of the last record is read from offset 12 of the numbered reply. An empty
        // file is accepted and leaves current unchanged; another failure gives 51.
        if (service<ReadLastFn>(kSv_read_last)(f->handle, kReadNumbered | 0x20, f->buffer, f->buffer_size + 16) == 0)
            pool->current = get32(f->buffer + 12);
        else if (service_reply(pool->reply, kReplySize) != kRpRecordNotFound)
            e.subcode = 51;
    }
    // The file starts at its end when exactly one of BACKWARDS and descending keys holds; with
    // both or neither, the start is already right. An empty file has no end to go to, and that
    // reply is not an error.
    if (exists && has(a, attr::kSequential) && ((f->environment & kEnvBkwd) != 0) != descending &&
        service<PositionEndFn>(kSv_position_end)(f->handle) != 0) {
        uint8_t reply[kReplySize];
        if (service_reply(reply, sizeof reply) != kRpRecordNotFound)
            e.subcode = (f->environment & kEnvBkwd) ? 204 : 51;
    }
}

// Without a module this does nothing, so it can be called twice. Clearing both flags lets a later
// OPEN bind afresh, even after a remembered failure. The entries become null, so no service file
// may be used or closed after this.
void release_record_service() {
    if (!KVAPPTCA.service_module)
        return;
    velmar::free_module(KVAPPTCA.service_module);
    KVAPPTCA.service_module = 0;
    KVAPPTCA.service_flags &= uint8_t(~(kBound | kBindingFailed));
    std::memset(g_service, 0, sizeof g_service);
}

// A non-zero return code or answer byte from the handler makes this return true without calling
// the service; otherwise the service's own result decides.
bool service_close(FileControlBlock* f) {
    if (auto* event = static_cast<FileEventBlock*>(f->event_block)) {
        event->event = kFileEventServiceClose;
        event->return_code = 0;
        std::memset(event->answer, 0, sizeof event->answer);
        call_file_event_handler(event);
        if (event->return_code != 0 || (event->answer[0] | event->answer[1] | event->answer[2] | event->answer[3]))
            return true;
    }
    return service<keldrv::CloseFn>(kSv_close)(f->handle) == 0;
}

}  // namespace plrt::io
