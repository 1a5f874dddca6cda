// The closed-file template KVABOFC1 and its slot routines: what a statement on a file that is
// not open does (open it implicitly, or build the string file control block of GET/PUT STRING),
// FIND_OPEN over the open-file list, SET_STATE, QUERY_STATE and FILE_QUERY. The open-file list
// entries copy these slots and so serve as the template of a file that was closed.
#include "control/conditions.h"
#include "io/io.h"

namespace plrt::io {
namespace {

void slot_never_opened(void* answer) { *static_cast<uint32_t*>(answer) = 2; }

uint32_t answer_of(FileBlockHead* block) {
    uint32_t a = 0;
    block->slots[kSlotQueryState](&a);
    return a;
}

bool names_equal(const FileConstant* a, const FileConstant* b) {
    return a->name->length == b->name->length && !std::memcmp(a->name->text, b->name->text, size_t(a->name->length)) &&
           has(a->declared, attr::kExternal) == has(b->declared, attr::kExternal);
}

// FILE_QUERY kinds.
enum : uint32_t { kQueryEndFile = 1, kQueryOpen = 3, kQueryPageno = 4, kQueryCount = 5, kQueryLineno = 6, kQuerySamekey = 7 };

void slot_file_query(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    FileConstant* fc = r->file;
    FindRequest find{fc, nullptr, 0};
    current_block(fc)->slots[kSlotFindOpen](&find);
    if (find.answer == 1)
        fc->current_block_word = find.current_block_word;
    FileBlockHead* block = current_block(fc);
    const uint32_t state = answer_of(block);
    uint32_t* out = reinterpret_cast<uint32_t*>(&r->operand);
    if (state != 0) {
        switch (r->query_kind) {
        case kQueryOpen: case kQueryCount: case kQueryLineno: *out = 0; return;
        case kQuerySamekey:
            // A closed file: 0 for a RECORD file, the error for a STREAM file (by its declaration).
            if (has(fc->declared, attr::kRecord)) {
                *out = 0;
                return;
            }
            break;
        default: break;
        }
        raise_error(kErrorQueryNotApplicable, fc);
        return;
    }
    auto* f = reinterpret_cast<FileControlBlock*>(block);
    const bool record = has(f->attributes, attr::kRecord);
    switch (r->query_kind) {
    case kQueryEndFile: *out = (f->state & kStateEndOfFile) ? 1 : 0; return;
    case kQueryOpen: *out = 1; return;
    case kQueryPageno:
        if (is_print(*f)) {
            *out = uint32_t(f->stream.pageno);
            return;
        }
        break;
    case kQueryCount: *out = record ? 0 : uint32_t(f->stream.count); return;
    case kQueryLineno: *out = is_print(*f) ? uint32_t(f->stream.lineno) : 0; return;
    case kQuerySamekey:
        if (record) {
            *out = (f->record.record_flags2 & 0x80) ? 1 : 0;
            return;
        }
        break;
    default: {
        const int32_t* value = static_cast<const int32_t*>(r->operand);
        if (is_print(*f) && value && *value >= 0) {
            f->stream.pageno = *value;
            return;
        }
        break;
    }
    }
    raise_error(kErrorQueryNotApplicable, fc);
}

// The implicit (attributes, excluded) pairs, by statement: LOCATE, WRITE, REWRITE, DELETE, READ,
// kind 0x3C, GET, PUT.
const uint8_t kImplicitPairs[8][2][4] = {
    {{0x01, 0x48, 0x01, 0x00}, {0x7E, 0xB7, 0x7E, 0xFF}},
    {{0x01, 0x40, 0x00, 0x00}, {0x7E, 0x91, 0x7C, 0xFF}},
    {{0x01, 0x20, 0x00, 0x00}, {0x7E, 0xD3, 0x5C, 0xFF}},
    {{0x01, 0x20, 0x00, 0x00}, {0x7E, 0xD3, 0x7C, 0xFF}},
    {{0x01, 0x80, 0x00, 0x00}, {0x7E, 0x51, 0x7C, 0xFF}},
    {{0x01, 0x24, 0x20, 0x00}, {0x7E, 0xDB, 0x5C, 0xFF}},
    {{0x02, 0x80, 0x00, 0x00}, {0x0D, 0x7F, 0xFF, 0xFF}},
    {{0x02, 0x40, 0x00, 0x00}, {0x0D, 0xBF, 0xBF, 0xFF}},
};

// Opens the file implicitly with pair `index` (0-based); true when it is open afterwards.
bool implicit_open(FileConstant* fc, int index, bool update_rule) {
    OpenOptions options{};
    std::memcpy(options.attributes.b, kImplicitPairs[index][0], 4);
    std::memcpy(options.excluded.b, kImplicitPairs[index][1], 4);
    if (update_rule && has(fc->declared, attr::kUpdate)) {
        for (AttributeWord* w : {&options.attributes, &options.excluded}) {
            w->clear(0, 0x80);
            w->clear(1, 0xC0);
        }
    }
    FileRequest open{nullptr, fc, &options, 0};
    KVABOFC1.slots[kSlotOpenFile](&open);
    if (answer_of(current_block(fc)) != 0) {
        raise_error(kErrorImplicitOpenFailed, fc);
        return false;
    }
    return true;
}

// The string file control block of GET/PUT STRING.
void build_string_block(FileRequest* r, StreamStatementBlock* s) {
    auto* f = static_cast<FileControlBlock*>(get_storage(kStreamFcbSize));
    f->head.self = &f->head;
    f->size = kStreamFcbSize;
    f->stream.statement = s;
    f->attributes.set(0, 0x20);
    const bool get = (s->statement_flags & kStmtGet) != 0;
    set(f->attributes, get ? attr::kInput : attr::kOutput);
    const StringDescriptor* d = s->string_descriptor;
    auto* data = static_cast<uint8_t*>(s->string);
    int32_t length = int32_t(d->length);
    switch (d->type) {
    case kStrCharVarying: case kStrBitVarying: case kStrGraphicVarying:
        if (get) {
            length = (d->flags & kStrPrefixBigEndian) ? int32_t(data[0] << 8 | data[1])
                                                      : int32_t(*reinterpret_cast<int16_t*>(data));
        }
        data += 2;
        break;
    case kStrCharNul:
        if (get)
            length = int32_t(strnlen(reinterpret_cast<char*>(data), d->length));
        break;
    case kStrGraphicNul:
        if (get) {
            int32_t n = 0;
            while (uint32_t(n) < d->length && (data[2 * n] | data[2 * n + 1]))
                ++n;
            length = n;
        }
        break;
    default: break;
    }
    if (d->flags & kStrHost)
        f->charset = 0x40;
    f->buffer = data;
    f->left = length;
    f->stream.linesize = int16_t(length > 32767 ? 32767 : length);
    f->stream.line = data;
    if (get) {
        f->head.slots[kSlotStreamStart] = KVABSIIA;
        f->head.slots[kSlotGetItem] = KVABSDLM;
        f->stream.column = 1;
    } else {
        f->head.slots[kSlotStreamStart] = KVABSIOA;
        f->head.slots[kSlotPutItem] = KVABSDLM;
    }
    s->fcb = f;
    f->head.slots[kSlotStreamStart](r);
}

void slot_stream_start(void* request) {
    auto* r = static_cast<FileRequest*>(request);
    auto* s = static_cast<StreamStatementBlock*>(r->operand);
    if (s->statement_flags & kStmtString) {
        build_string_block(r, s);
        return;
    }
    if (!implicit_open(r->file, (s->statement_flags & kStmtGet) ? 6 : 7, false)) {
        // Compiled code goes on with the item calls through the statement's file control block,
        // so the start never returns without one. The ERROR ends the run in the final pass of
        // the PL/I procedure; when it comes back (no procedure took the final pass), the run
        // ends here as an unhandled ERROR ends it.
        plrt::control::end_run(plrt::control::kFinishError);
    }
    FileBlockHead* block = current_block(r->file);
    s->fcb = reinterpret_cast<FileControlBlock*>(block);
    block->slots[kSlotStreamStart](request);
}

void slot_record(void* request, int slot) {
    auto* r = static_cast<FileRequest*>(request);
    const uint8_t kind = static_cast<const uint8_t*>(r->operand)[0];
    int index = (kind - 0x28) / 4;
    if (index < 0 || index > 5)
        index = 4;
    if (!implicit_open(r->file, index, true))
        return;
    current_block(r->file)->slots[slot](request);
}

void slot_locate(void* r) { slot_record(r, kSlotLocateRecord); }
void slot_write(void* r) { slot_record(r, kSlotWriteRecord); }
void slot_rewrite(void* r) { slot_record(r, kSlotRewriteRecord); }
void slot_delete(void* r) { slot_record(r, kSlotDeleteRecord); }
void slot_read(void* r) { slot_record(r, kSlotReadRecord); }

}  // namespace

void slot_not_allowed(void* request) { raise_error(kErrorNotAllowed, static_cast<FileRequest*>(request)->file); }
void slot_no_operation(void*) {}
void slot_query_open(void* answer) { *static_cast<uint32_t*>(answer) = 0; }
void slot_query_closed(void* answer) { *static_cast<uint32_t*>(answer) = 1; }

void slot_set_state(void* request) {
    auto* r = static_cast<StateRequest*>(request);
    r->block->slots[kSlotQueryState] = r->closed ? slot_query_closed : slot_query_open;
}

void slot_find_open(void* request) {
    auto* r = static_cast<FindRequest*>(request);
    for (OpenFileListEntry* e = KVAPPTCA.open_files; e; e = e->next) {
        if (!names_equal(e->constant_copy, r->file))
            continue;
        r->current_block_word = e->constant_copy->current_block_word;
        r->answer = answer_of(e->current) == 0 ? 1 : 2;
        return;
    }
    r->current_block_word = nullptr;
    r->answer = 0;
}

uint32_t query_state(FileBlockHead* block) { return answer_of(block); }

}  // namespace plrt::io

using namespace plrt::io;

extern "C" {
FileBlockHead KVABOFC1 = {
    &KVABOFC1,
    0,
    &KVABOFC1,
    {
        slot_not_allowed, slot_no_operation, slot_file_query, slot_no_operation, open_statement, close_statement,
        slot_stream_start, slot_locate, slot_write, slot_rewrite, slot_delete, slot_read, slot_no_operation,
        slot_no_operation, slot_no_operation, slot_no_operation, slot_no_operation, nullptr, nullptr, nullptr,
        slot_find_open, slot_set_state, slot_never_opened, slot_no_operation, nullptr, nullptr,
    },
};
}
