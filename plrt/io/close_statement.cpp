// CLOSE: the routine behind every CLOSE_FILE slot, for a CLOSE statement, for OPEN when a file
// it opened failed afterwards, and for termination, which closes every file of the open-file
// list. Ends pending output, writes the end-of-file byte of CRLFEOF files, closes the handle,
// frees the buffers and the file control block and puts the file into its closed state, in
// which its open-file list entry is its closed-file template.
#include <alloca.h>

#include "control/conditions.h"
#include "io/io.h"
#include "io/service.h"
#include "velmar/file.h"

namespace plrt::io {
namespace {

// A CloseEntry state of our own: the file was open and its close failed.
constexpr uint32_t kCloseFailed = 0x100;

struct CloseEntry {
    FileBlockHead* block;
    OpenFileListEntry* list_entry;
    FileConstant* file;
    uint32_t state;
};

OpenFileListEntry* list_entry_of(FileConstant* fc) {
    // The file constant's first word is the current-block word inside its list entry.
    return reinterpret_cast<OpenFileListEntry*>(reinterpret_cast<uint8_t*>(fc->current_block_word) -
                                                offsetof(OpenFileListEntry, current_block_word));
}

bool is_plidump(const OpenFileListEntry* e) {
    return e->name.length == 7 && !std::memcmp(e->name.text, "PLIDUMP", 7);
}

// Closes the file's handle and the rest of its open state; false when the platform's close
// of an output file failed although every write before it had succeeded (the file may then lack
// its last data), or when the record-file service could not store the file's last changes.
bool close_open_file(FileControlBlock* f, bool termination) {
    if (KVAPPTCA.pending_terminal == f)
        KVAPPTCA.pending_terminal = nullptr;
    f->state |= kStateClosing;
    if (termination)
        f->state |= kStateClosedByTermination;
    else
        f->state &= uint8_t(~kStateClosedByTermination);
    const bool record = has(f->attributes, attr::kRecord);
    if (!record && has(f->attributes, attr::kOutput) && f->stream.column != 0) {
        TextMoveRequest move{};
        move.action = kMoveEndLine;
        StreamStatementBlock scratch{};
        scratch.fcb = f;
        KVABSMOA(&move, &scratch);
    }
    // A located record is written before the file's end.
    if (record && f->kind == kKindNative)
        complete_pending_locate(f);
    // The buffered lines reach the file before its end byte and its handle's close.
    if (!record && f->kind == kKindNative && has(f->attributes, attr::kOutput))
        flush_output(f);
    if (f->kind == kKindNative && has(f->attributes, attr::kOutput) && f->record_format == 'T') {
        int64_t at;
        uint32_t put;
        static const uint8_t kEof = 0x1A;
        if (velmar::set_file_pointer(f->handle, 0, 2, &at) == velmar::kNoError)
            velmar::write_file(f->handle, &kEof, 1, &put);
    }
    bool closed = true;
    if (f->kind == kKindService) {
        if (record)
            complete_pending_locate(f);
        closed = service_close(f) || (f->state & kStateInError);
    }
    if (f->kind == kKindTerminal)
        terminal_close(f);
    if (f->kind == kKindNative && f->handle > 2)
        closed = velmar::close_file(f->handle) == velmar::kNoError || (f->state & kStateInError) ||
                 !has(f->attributes, attr::kOutput);
    if (!record) {
        free_storage(f->stream.work_area);
        f->stream.work_area = nullptr;
        if (f->stream.console_rest) {
            free_storage(f->stream.console_rest);
            f->stream.console_rest = nullptr;
        }
        // Under the list's lock: the dump copies an open file's buffer under it.
        OpenFileListLock lock;
        free_storage(f->buffer);
        f->buffer = nullptr;
    } else {
        close_pool_lock(f);
        free_storage(f->record.iocb_pool);
        f->record.iocb_pool = nullptr;
    }
    return closed;
}

}  // namespace

void close_statement(void* request) {
    auto* first = static_cast<FileRequest*>(request);
    const bool termination = first->operand != nullptr;
    uint32_t count = 0;
    for (FileRequest* r = first; r; r = r->link)
        ++count;
    auto* entries = static_cast<CloseEntry*>(alloca(count * sizeof(CloseEntry)));
    uint32_t used = 0;

    // Pass 1: entries.
    for (FileRequest* r = first; r; r = r->link) {
        FileConstant* fc = r->file;
        FileBlockHead* block = current_block(fc);
        FindRequest find{fc, nullptr, 0};
        block->slots[kSlotFindOpen](&find);
        uint32_t state;
        if (block == KVABOFC1.self && find.answer == 0) {
            state = query_state(block);
        } else {
            if (find.answer != 0)
                fc->current_block_word = find.current_block_word;
            block = current_block(fc);
            state = query_state(block);
        }
        if (state != 0 && !termination)
            continue;
        if (state == 2)
            continue;
        bool earlier = false;
        for (uint32_t i = 0; i < used; ++i)
            earlier |= entries[i].file == fc;
        if (earlier)
            continue;
        entries[used++] = CloseEntry{block, list_entry_of(fc), fc, state};
    }

    // Pass 2: closing.
    for (uint32_t i = 0; i < used; ++i)
        if (entries[i].state == 0 &&
            !close_open_file(reinterpret_cast<FileControlBlock*>(entries[i].block), termination))
            entries[i].state = kCloseFailed;

    // Pass 3: the closed state.
    for (uint32_t i = 0; i < used; ++i) {
        CloseEntry& e = entries[i];
        OpenFileListEntry* le = e.list_entry;
        {
            // The control block leaves the entry and is freed under the list's lock, which the
            // walks that read open files' control blocks (the dump) hold.
            OpenFileListLock lock;
            if (e.state == 0 || e.state == kCloseFailed) {
                auto* f = reinterpret_cast<FileControlBlock*>(e.block);
                le->copy.environment = f->event_block;
                le->current = reinterpret_cast<FileBlockHead*>(le);
                free_storage(f);
            }
            le->current = reinterpret_cast<FileBlockHead*>(le);
            le->current_block_word = reinterpret_cast<FileBlockHead*>(le);
        }
        if (termination && !is_plidump(le)) {
            // Unlinked from the list, but not freed: file constants of compiled code still lead
            // to the entry, which stays a valid closed-file template for the rest of the process.
            OpenFileListLock lock;
            for (OpenFileListEntry** p = &KVAPPTCA.open_files; *p; p = &(*p)->next)
                if (*p == le) {
                    *p = le->next;
                    break;
                }
            le->next = nullptr;
        }
    }

    // Pass 4: a close that failed is a transmission error of output, told once the files are in
    // their closed state (at the end of the run, which raises nothing, the run fails).
    for (uint32_t i = 0; i < used; ++i) {
        if (entries[i].state != kCloseFailed)
            continue;
        if (termination) {
            plrt::control::end_of_run_failure(kCondTransmit, kFamilyTransmit, kTransmitWrite, entries[i].file);
        } else {
            plrt::io::raise(kCondTransmit, kFamilyTransmit, kTransmitWrite, entries[i].file);
            raise_error(kErrorFileInError, entries[i].file);
        }
    }
}

void close_all_files(int termination) {
    // The requests are built from one look at the list under its lock: an OPEN on another
    // thread links its entry before or after, never between the count and the requests. List
    // entries are never freed, so the requests stay good after the lock is let go.
    OpenFileListEntry* first;
    uint32_t count = 0;
    FileRequest* requests;
    {
        OpenFileListLock lock;
        first = KVAPPTCA.open_files;
        for (OpenFileListEntry* e = first; e; e = e->next)
            ++count;
        if (count == 0)
            return;
        requests = static_cast<FileRequest*>(alloca(count * sizeof(FileRequest)));
        uint32_t i = 0;
        for (OpenFileListEntry* e = first; e && i < count; e = e->next, ++i)
            requests[i] = FileRequest{i + 1 < count ? &requests[i + 1] : nullptr, e->constant_copy,
                                      reinterpret_cast<void*>(uintptr_t(termination ? 1 : 0)), 0};
    }
    if (!termination) {
        // A CLOSE of all files: the termination flag is the first request's operand word.
        requests[0].operand = nullptr;
    }
    first->slots[kSlotCloseFile](&requests[0]);
}

}  // namespace plrt::io
