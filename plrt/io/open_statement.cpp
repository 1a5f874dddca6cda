// OPEN: the routine behind every OPEN_FILE slot, for an OPEN statement, the implicit OPEN of a
// closed file and PLIDUMP. It opens the files of the request chain in passes, so that every file
// is resolved before any is opened and every failure is raised after all files were tried:
// merge the attributes, resolve the name and definition, build the file control block, let the
// open routine of the file's kind open it, install it in the open-file list, narrow its record
// statements, and raise UNDEFINEDFILE for each file that failed.
#include <alloca.h>

#include "io/io.h"
#include "io/service.h"
#include "velmar/file.h"

namespace plrt::io {
namespace {

// Stands for the environment of a file that has none, so later code reads organisation, options
// and valued options without a null test. The object is shared and const, so pass 2 compares with
// its address before it writes saved bytes back.
const EnvironmentBlock kNoEnvironment{};

bool is_direct(const AttributeWord& a) { return has(a, attr::kDirect); }

// ANDing can only clear bits, so masks may be applied in any order and none brings back a
// statement that an earlier one removed.
void and_mask(uint8_t* target, const uint8_t (&mask)[4]) {
    for (int i = 0; i < 4; ++i)
        target[i] &= mask[i];
}

// Pass 2: merged attributes and the organisation checks; a failure leaves its subcode.
void merge_attributes(OpenEntry& e, const OpenOptions& options) {
    const FileConstant* fc = e.file;
    // An attribute of the OPEN that the file constant excludes is a conflict: subcode 1, and the
    // entry gets neither merged attributes nor an organisation check.
    for (int i = 0; i < 4; ++i)
        if (fc->excluded.b[i] & options.attributes.b[i]) {
            e.subcode = 1;
            return;
        }
    AttributeWord a;
    for (int i = 0; i < 4; ++i)
        a.b[i] = fc->declared.b[i] | options.attributes.b[i];
    static const uint8_t kDirectImplied[4] = {0x01, 0x80, 0x82, 0x00};
    static const uint8_t kOtherImplied[4] = {0x02, 0x88, 0x01, 0x00};
    // The choice uses the merged word, so DIRECT counts whether it came from the file constant or
    // from the OPEN options.
    const uint8_t* implied = is_direct(a) ? kDirectImplied : kOtherImplied;
    // Implied attributes are added only where neither side excludes them; explicit ones are never
    // removed. Example for byte 1 without DIRECT: implied 0x88 with 0x08 excluded gives 0x88 &
    // 0xF7 = 0x80.
    for (int i = 0; i < 4; ++i)
        a.b[i] |= implied[i] & static_cast<uint8_t>(~(options.excluded.b[i] | fc->excluded.b[i]));
    // Set after the exclusion masks, so a STREAM file has both attributes even where a mask kept
    // them out above.
    if (has(a, attr::kStream)) {
        set(a, attr::kSequential);
        set(a, attr::kBuffered);
    }
    // Stored before the organisation checks, so an entry that fails with 34 still carries its
    // merged attributes.
    e.attributes = a;

    const uint8_t org = e.environment->organisation;
    const bool consecutive = org == kOrgConsecutive || org == kOrgConsecutive2;
    if (consecutive && has(a, attr::kTransient))
        e.subcode = 34;
    else if ((org == kOrgRelative || org == kOrgRegional || org == kOrgIndexed || org == kOrgTrax) &&
             (has(a, attr::kStream) || has(a, attr::kTransient) || has(a, attr::kPrint)))
        e.subcode = 34;
    else if ((e.environment->options[6] & 0x08) &&
             (is_direct(a) || has(a, attr::kTransient) || (has(a, attr::kOutput) && has(a, attr::kSequential))))
        e.subcode = 34;
}

FileEventData* event_data(const OpenEntry& e) {
    return e.event_block ? static_cast<FileEventData*>(e.event_block->data) : nullptr;
}

// Must follow merge_attributes, whose result it copies, and needs e.environment to be set. Does
// nothing when the entry has no event block.
void fill_event_data(OpenEntry& e) {
    FileEventData* d = event_data(e);
    if (!d)
        return;
    d->block = e.event_block;
    d->attributes = e.attributes;
    d->organisation = e.environment->organisation;
    // Names longer than the field are cut to it.
    const int16_t n = e.file->name->length < 34 ? e.file->name->length : 34;
    d->name_length = n;
    std::memcpy(d->name, e.file->name->text, size_t(n > 0 ? n : 0));
    const uint8_t* o = e.environment->options;  // environment bytes 1-7
    uint8_t bits = 0;
    if (o[1] & 0x20) bits |= 0x80;   // GENKEY
    if (o[0] & 0x01) bits |= 0x40;   // GRAPHIC
    if (o[3] & 0x08) bits |= 0x20;
    if (o[6] & 0x08) bits |= 0x10;   // BKWD
    if (o[0] & 0x04) bits |= 0x08;   // CTLASA
    if (o[2] & 0x80) bits |= 0x04;
    if (o[2] & 0x08) bits |= 0x02;
    if (o[2] & 0x10) bits |= 0x01;
    d->environment_options = bits;
    for (int32_t i = 0; i < e.environment->count; ++i) {
        const ValuedOption& v = e.environment->valued[i];
        if (v.code == 4) d->keylength = v.value;
        // Turns the option's position, counted from 1, into an offset counted from 0: a value of 1
        // becomes 0. build_control_block subtracts 1 in the same way for the environment's value,
        // so it takes keyloc from here unchanged when it is an answer.
        if (v.code == 8) d->keyloc = v.value - 1;
        if (v.code == 12) d->recsize = v.value;
    }
}

// Makes two separate allocations that point at each other. They live on while a list entry holds
// the block in copy.environment; for a failed OPEN that no entry holds, pass 5 frees both.
FileEventBlock* new_event_block() {
    auto* b = static_cast<FileEventBlock*>(get_storage(sizeof(FileEventBlock)));
    auto* d = static_cast<FileEventData*>(get_storage(sizeof(FileEventData)));
    b->size = sizeof(FileEventBlock);
    b->event = 16;
    std::memcpy(b->caller, "KVA", 4);
    b->data = d;
    d->size = kFileEventDataSize;
    d->block = b;
    // These pointers lead into the structure itself, so a byte copy of it elsewhere would still
    // refer to this one.
    d->file_name_buffer = d->file_name;
    d->definition = &d->definition_length;
    return b;
}

// Pass 3: the file control block, before the open routine of the kind runs.
void build_control_block(OpenEntry& e, const OpenOptions& options) {
    const bool record = has(e.attributes, attr::kRecord);
    const uint32_t size = record ? kRecordFcbSize : kStreamFcbSize;
    auto* f = static_cast<FileControlBlock*>(get_storage(size));
    // Recorded at once, so that pass 4 can free the block even when a check further down sets a
    // subcode and no open routine runs.
    e.fcb = f;
    f->head.self = &f->head;
    f->size = size;
    f->attributes = e.attributes;
    f->file = e.file;
    f->kind = e.kind == kFileNative ? kKindNative : e.kind == kFileService ? kKindService : kKindTerminal;
    std::memcpy(f->head.slots, e.template_block->slots, sizeof f->head.slots);
    // Read from the table just copied, so a statement that does not suit the file goes to the
    // routine its template block names for that case.
    FileSlot not_allowed = f->head.slots[kSlotNotAllowed];
    if (record) {
        f->head.slots[kSlotStreamStart] = not_allowed;
    } else {
        for (int s = kSlotLocateRecord; s <= kSlotReadRecord; ++s)
            f->head.slots[s] = not_allowed;
        if (has(e.attributes, attr::kInput)) {
            f->head.slots[kSlotStreamStart] = KVABSIIA;
            f->head.slots[kSlotGetItem] = KVABSDLM;
        } else {
            f->head.slots[kSlotStreamStart] = KVABSIOA;
            f->head.slots[kSlotPutItem] = KVABSDLM;
        }
    }
    const EnvironmentBlock* env = e.environment;
    f->organisation = env->organisation;
    // A code that occurs twice takes its last value. The key options count only for record files,
    // since they fill the record part of the block; code 12 counts for both kinds.
    for (int32_t i = 0; i < env->count; ++i) {
        const ValuedOption& v = env->valued[i];
        if (v.code == 4 && record) {
            f->environment |= kEnvKeylength;
            f->record.key_length = int16_t(v.value);
        } else if (v.code == 8 && record) {
            f->environment |= kEnvKeyloc;
            f->record.key_location = v.value - 1;
        } else if (v.code == 12) {
            f->recsize = v.value;
        }
    }
    const uint8_t* o = env->options;
    FileEventData* d = event_data(e);
    const uint8_t* answer = e.event_block ? e.event_block->answer : nullptr;
    // One nonzero byte among the four marks an answer. Without one, the event data's fields are
    // ignored and the environment and OPEN options stand.
    const bool answered = answer && (answer[0] | answer[1] | answer[2] | answer[3]);
    if (record) {
        // The sense is inverted: the flag goes on when the option bit is off.
        if (!(o[3] & 0x08))
            f->environment |= kEnvScalarVarying;
        if ((env->organisation == kOrgConsecutive || env->organisation == kOrgConsecutive2) &&
            has(e.attributes, attr::kOutput) && (o[0] & 0x04))
            f->environment |= kEnvCtlasa;
        if (has(e.attributes, attr::kSequential) && !has(e.attributes, attr::kOutput) && (o[1] & 0x20))
            f->environment |= kEnvGenkey;
        // merge_attributes has already refused some combinations with this option; here whatever
        // is not SEQUENTIAL, or is OUTPUT, fails too. The GENKEY flag must be settled above,
        // because the two options together also give 34.
        if (o[6] & 0x08) {
            if (!has(e.attributes, attr::kSequential) || has(e.attributes, attr::kOutput))
                e.subcode = 34;
            f->environment |= kEnvBkwd;
            if (f->environment & kEnvGenkey)
                e.subcode = 34;
        }
        if (e.event_block) {
            f->event_block = e.event_block;
            // Applied after the environment's values, so an answer overrides them. Each bit
            // releases one value; a value whose bit is off is left as it was.
            if (answered) {
                if (answer[3] & 0x08) f->recsize = d->recsize;
                if (answer[3] & 0x40) { f->environment |= kEnvKeylength; f->record.key_length = int16_t(d->keylength); }
                if (answer[3] & 0x80) { f->environment |= kEnvKeyloc; f->record.key_location = d->keyloc; }
            }
        }
        return;
    }
    if (o[0] & 0x01)
        f->environment |= kEnvGraphic;
    if (has(e.attributes, attr::kOutput)) {
        f->stream.tab_table = tabs();
        // Must come before the is_print test, which looks at the control block. Only the block's
        // copy of the attributes changes, not the entry's.
        if (e.attributes.has(0, 0x40))
            set(f->attributes, attr::kPrint);
        if (is_print(*f)) {
            // Without PAGESIZE on the OPEN, the value comes from the tab table. The test below
            // covers both sources, so a page size of 0 gives subcode 6 wherever it came from.
            f->stream.pagesize = has(options.attributes, attr::kPagesizeGiven) ? int16_t(options.pagesize)
                                                                                : tabs()[kTabsPagesize];
            if (f->stream.pagesize < 1)
                e.subcode = 6;
        }
        // Zero means that no LINESIZE was given, so only a given value is checked: an explicit 0
        // fails with 6, while a missing one passes.
        f->stream.linesize = has(options.attributes, attr::kLinesizeGiven) ? int16_t(options.linesize) : 0;
        if (has(options.attributes, attr::kLinesizeGiven) && f->stream.linesize <= 0)
            e.subcode = 6;
    }
    if (e.event_block) {
        f->event_block = e.event_block;
        // Answers come last and replace the OPEN's sizes, for input as well as output. An answered
        // line size must be at least 2 and a page size at least 1. A good answer does not clear a
        // subcode set earlier.
        if (answered) {
            if (answer[2] & 0x02)
                f->charset = (d->answer_bits & 0x01) ? 0x40 : 0;
            if (answer[3] & 0x08)
                f->recsize = d->recsize;
            if (answer[3] & 0x10) {
                f->stream.linesize = d->linesize;
                if (d->linesize < 2)
                    e.subcode = 6;
            }
            if (answer[3] & 0x20) {
                f->stream.pagesize = d->pagesize;
                if (d->pagesize < 1)
                    e.subcode = 6;
            }
        }
    }
}

// The permitted-statement masks of pass 4 (offsets 116-119).
void narrow_record_statements(FileControlBlock* f) {
    // Starts from the bits already in f->permitted and only takes away. From all ones, a KEYED
    // SEQUENTIAL BUFFERED INPUT file that is neither EXCLUSIVE nor backward ends as 00 20 00 5E;
    // without KEYED the last byte is 0x5E & 0x0F = 0x0E. The first and third bytes end as zero for
    // every file.
    const AttributeWord& a = f->attributes;
    uint8_t* m = f->permitted;
    auto pick = [&](bool c, const uint8_t (&yes)[4], const uint8_t (&no)[4]) { and_mask(m, c ? yes : no); };
    pick(has(a, attr::kDirect), {0x00, 0x6E, 0xC0, 0x37}, {0x00, 0x3E, 0x40, 0x7F});
    if (has(a, attr::kInput))
        and_mask(m, {0x00, 0x60, 0xC0, 0x5E});
    else if (has(a, attr::kOutput))
        and_mask(m, {0x00, 0x12, 0x40, 0x75});
    else
        and_mask(m, {0x00, 0x6E, 0xC0, 0x7F});
    pick(has(a, attr::kExclusive), {0x00, 0x7E, 0xC0, 0x7F}, {0x00, 0x3E, 0x40, 0x7F});
    pick(has(a, attr::kBuffered), {0x00, 0x7E, 0x80, 0x7F}, {0x00, 0x6E, 0xC0, 0x7B});
    pick((f->environment & kEnvBkwd) != 0, {0x00, 0x6C, 0xC0, 0x7F}, {0x00, 0x7E, 0xC0, 0x7F});
    and_mask(m, {0x00, 0x3E, 0x00, 0x7F});
    pick(has(a, attr::kKeyed), {0x00, 0x7E, 0xC0, 0x7F}, {0x00, 0x3E, 0x40, 0x0F});
}

// Builds an entry with its own copy of the file constant and its name, the text taking n bytes
// beyond the base size. Until a control block is installed, the entry serves as the file's block
// itself: current and current_block_word point back to it, with slots from KVABOFC1.
OpenFileListEntry* new_list_entry(OpenEntry& e) {
    const int16_t n = e.file->name->length > 0 ? e.file->name->length : 0;
    auto* entry = static_cast<OpenFileListEntry*>(get_storage(kListEntryBaseSize + uint32_t(n)));
    entry->self = entry;
    entry->current = reinterpret_cast<FileBlockHead*>(entry);
    std::memcpy(entry->slots, KVABOFC1.slots, sizeof entry->slots);
    entry->slots[kSlotQueryState] = slot_query_closed;
    entry->constant_copy = &entry->copy;
    // The whole copy must come first, since the next lines redirect some of its pointers into the
    // entry. Its environment member then holds the event block, not an environment; pass 1 reads
    // it back that way.
    entry->copy = *e.file;
    entry->copy.current_block_word = &entry->current_block_word;
    entry->copy.name = &entry->name;
    entry->copy.environment = e.event_block;
    entry->current_block_word = reinterpret_cast<FileBlockHead*>(entry);
    entry->name.length = n;
    std::memcpy(entry->name.text, e.file->name->text, size_t(n));
    // Taken only once the entry is complete, so the lock covers just the linking and no one
    // holding it sees a half-filled entry.
    OpenFileListLock lock;
    entry->next = KVAPPTCA.open_files;
    KVAPPTCA.open_files = entry;
    return entry;
}

// Valid only for a block that is itself a list entry, as in state 1; the cast checks nothing.
OpenFileListEntry* entry_of_template(FileBlockHead* block) { return reinterpret_cast<OpenFileListEntry*>(block); }

}  // namespace

// Takes a chain of FileRequest joined by link. Each file to open gets an OpenEntry on this
// function's stack, which carries its progress from pass to pass. A nonzero subcode keeps an entry
// out of the remaining opening steps but not out of the cleanup in pass 4 or the raising in pass
// 5.
void open_statement(void* request) {
    // Pass 0: preparation.
    const bool handler = file_event_handler_exists();
    const uint32_t max_path = velmar::query_max_path_length();
    uint32_t count = 0;
    for (auto* r = static_cast<FileRequest*>(request); r; r = r->link)
        ++count;
    // Sized for the whole chain, though requests for open or repeated files use no entry. The
    // memory is raw, so each entry is cleared when it is taken.
    auto* entries = static_cast<OpenEntry*>(alloca(count * sizeof(OpenEntry)));
    uint32_t used = 0;

    // Pass 1: entries.
    for (auto* r = static_cast<FileRequest*>(request); r; r = r->link) {
        FileConstant* fc = r->file;
        FindRequest find{fc, nullptr, 0};
        current_block(fc)->slots[kSlotFindOpen](&find);
        const uint32_t own_state = query_state(current_block(fc));
        // Answer 1 needs no opening. If the file's own state is not 0, its constant is pointed at
        // the block word that was found, and so shares that opening.
        if (find.answer == 1) {
            if (own_state != 0)
                fc->current_block_word = find.current_block_word;
            continue;
        }
        bool earlier = false;
        // The same file constant twice in one chain gets one entry, with the options of its first
        // request. The search above cannot catch this, because nothing is opened until pass 3.
        for (uint32_t i = 0; i < used; ++i)
            earlier |= entries[i].file == fc;
        if (earlier)
            continue;
        OpenEntry& e = entries[used++];
        std::memset(&e, 0, sizeof e);
        e.file = fc;
        e.request = r;
        // Answer 2 yields a list entry to use again: state 1 makes pass 4 reinstall into it
        // instead of adding another. Its event block is reused too, and the event goes back to 16
        // because a failed OPEN leaves 17 there.
        if (find.answer == 2) {
            OpenFileListEntry* le = entry_of_template(*find.current_block_word);
            e.template_block = reinterpret_cast<FileBlockHead*>(le);
            e.state = 1;
            e.event_block = static_cast<FileEventBlock*>(le->copy.environment);
            if (e.event_block)
                e.event_block->event = 16;
        } else {
            e.template_block = current_block(fc);
            e.state = own_state;
            if (handler)
                e.event_block = new_event_block();
        }
    }

    // Pass 2: attributes and names.
    const OpenOptions kNoOptions{};
    for (uint32_t i = 0; i < used; ++i) {
        OpenEntry& e = entries[i];
        const OpenOptions& options = e.request->operand ? *static_cast<const OpenOptions*>(e.request->operand) : kNoOptions;
        e.environment = e.file->environment ? static_cast<const EnvironmentBlock*>(e.file->environment) : &kNoEnvironment;
        // State 2 saves the first eight environment bytes in the event data; other states put the
        // saved bytes back. This must happen before merge_attributes, which reads the organisation
        // and options.
        if (FileEventData* d = event_data(e)) {
            auto* env = const_cast<EnvironmentBlock*>(e.environment);
            if (e.state == 2)
                std::memcpy(d->saved_environment, env, 8);
            else if (env != &kNoEnvironment)
                std::memcpy(env, d->saved_environment, 8);
        }
        merge_attributes(e, options);
        if (e.subcode)
            continue;
        fill_event_data(e);
        // Stack storage of the function, not of the loop body, so the block is still there when
        // pass 3 opens the file. It is released when open_statement returns, and each file adds
        // its own share to the stack.
        e.open_block = static_cast<OpenBlock*>(alloca(max_path + sizeof(OpenBlock)));
        std::memset(e.open_block, 0, max_path + sizeof(OpenBlock));
        e.open_block->path_capacity = int32_t(max_path);
        e.open_block->file_name = e.open_block->file_name_buffer;
        resolve_name(e);
    }

    // Pass 3: build and open.
    for (uint32_t i = 0; i < used; ++i) {
        OpenEntry& e = entries[i];
        if (e.subcode)
            continue;
        const OpenOptions& options = e.request->operand ? *static_cast<const OpenOptions*>(e.request->operand) : kNoOptions;
        build_control_block(e, options);
        if (e.subcode)
            continue;
        if (e.kind == kFileTerminal) {
            terminal_open(e);
            continue;
        }
        if (e.kind == kFileService) {
            service_open(e);
            // service_open may change the entry's kind to native; such an entry goes on to
            // native_open unless it failed.
            if (e.kind != kFileNative || e.subcode)
                continue;
        }
        native_open(e);
    }

    // Pass 4: installing.
    for (uint32_t i = 0; i < used; ++i) {
        OpenEntry& e = entries[i];
        FileControlBlock* f = e.fcb;
        // The flag decides here, not the subcode, since an entry can be opened and still have
        // failed. An unopened entry has a control block only if pass 3 reached it.
        if (!(e.flags & kEntryOpened)) {
            if (f) {
                free_storage(f->buffer);
                free_storage(f);
                e.fcb = nullptr;
            }
            continue;
        }
        OpenFileListEntry* le = e.state == 1 ? entry_of_template(e.template_block) : new_list_entry(e);
        le->copy.environment = e.event_block;
        // The file constant reaches its block through the word in the list entry, so every
        // constant pointing at that word sees the new block at once.
        f->head.link = le;
        le->current = &f->head;
        e.file->current_block_word = &le->current_block_word;
        le->current_block_word = &f->head;
        // Opened but failed: the block is linked first and then closed through its own close slot.
        // The subcode stays for pass 5.
        if (e.subcode) {
            FileRequest close{nullptr, e.file, nullptr, 0};
            f->head.slots[kSlotCloseFile](&close);
            continue;
        }
        if (has(f->attributes, attr::kRecord) && !has(f->attributes, attr::kStream))
            narrow_record_statements(f);
        f->record_flags |= 0x08;
        f->state |= kStateFresh;
        // The line of a PRINT file begins with a carriage-control character, '1' being a new page
        // in the ASA convention. Moving the pointer past it makes column 0 the first text
        // position.
        if (!has(f->attributes, attr::kRecord) && is_print(*f)) {
            *f->stream.line++ = '1';
            f->stream.pageno = 1;
            f->stream.lineno = 1;
        }
        StateRequest open_state{&f->head, 0};
        f->head.slots[kSlotSetState](&open_state);
    }

    // Pass 5: failures, in chain order.
    for (uint32_t i = 0; i < used; ++i) {
        OpenEntry& e = entries[i];
        if (!e.subcode)
            continue;
        // The handler hears of the failure before the condition is raised, while the block still
        // exists.
        if (e.event_block) {
            e.event_block->event = 17;
            call_file_event_handler(e.event_block);
            // A block the file's list entry keeps serves the file's next OPEN (with the
            // environment saved in it); only a block of no entry goes with the failure.
            bool kept = false;
            for (OpenFileListEntry* le = KVAPPTCA.open_files; le; le = le->next)
                kept |= le->copy.environment == e.event_block;
            if (!kept) {
                // The data goes first, as its address is held in the block.
                free_storage(e.event_block->data);
                free_storage(e.event_block);
            }
            e.event_block = nullptr;
        }
        // Last step for the entry, because an ON-unit for UNDEFINEDFILE may leave by GOTO and not
        // return here.
        plrt::io::raise(kCondUndefinedFile, kFamilyUndefinedFile, e.subcode, e.file);
    }
}

}  // namespace plrt::io
