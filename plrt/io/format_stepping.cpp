// The stepping of EDIT format lists: from the statement's current position to its next data
// format item, through iteration groups (a count of 0 or less skips the group with its nested
// groups), remote formats (R), computed widths, fraction digits, scale factors and counts (value
// thunks of compiled code), and the expansion of a C item into its two parts. The control items
// met on the way (X, COLUMN, SKIP, LINE, PAGE) are performed at once. A list that ends in its
// base frame starts again from its beginning.
//
// Compiled format lists always hold a data format item and close every group; a list that holds
// none would make stepping go round for ever, and a remote format that names itself would push
// frames without end: both raise ERROR instead (kErrorNoDataFormat, kErrorFormatDepth) and the
// data item is not transmitted.
#include "io/edit.h"

using namespace plrt;
using namespace plrt::io;
using namespace plrt::io::edit;

namespace {

struct FormatFrame {
    FormatFrame* link;
    void** list_start;
    void** current;
    void** restart;
    uint32_t environment;
    int32_t repetitions;
    uint8_t flags;             // 0x80 base, 0x40 iteration group, 0x20 remote format
    uint8_t reserved[3];
};
static_assert(sizeof(FormatFrame) == 28);
enum : uint8_t { kFrameBase = 0x80, kFrameGroup = 0x40, kFrameRemote = 0x20 };

struct FormatEntry {
    int16_t length;
    uint8_t kind;
    uint8_t flags;
    uint8_t body[];
};
enum : uint8_t { kEntryData = 1, kEntryControl = 2, kEntryGroup = 3, kEntryRemote = 4, kEntryEnd = 5 };
enum : uint8_t { kEntryConstant = 0x80, kEntryDPlusOne = 0x40 };

// A format list entry whose group or remote format nesting goes deeper than this is refused.
inline constexpr int kMaxFrames = 256;

inline constexpr ErrorCode kErrorNoDataFormat{247, 1};  // a format list without a data format item
inline constexpr ErrorCode kErrorFormatDepth{247, 2};   // remote formats or groups nested too deep

struct Thunk {
    uint32_t routine;
    uint32_t environment;
};

int32_t call_value_thunk(uint32_t environment, int16_t offset) {
    const auto* t = reinterpret_cast<const Thunk*>(environment + int32_t(offset));
    return reinterpret_cast<int32_t (*)(uint32_t)>(t->routine)(t->environment);
}

// The value at +4 of a group entry: its count, constant or computed.
int32_t group_count(const FormatEntry* e, uint32_t environment) {
    int32_t v;
    if (e->flags & kEntryConstant) {
        std::memcpy(&v, e->body, 4);
        return v;
    }
    int16_t offset;
    std::memcpy(&offset, e->body, 2);
    return call_value_thunk(environment, offset);
}

// Resolves a data or control entry into the item the drivers receive: a constant entry's item
// in place, a computed one copied into `scratch` with its computed parts filled in, and a C
// item expanded there into its head and two flagged copies of its part item.
const uint8_t* resolve_item(const FormatEntry* e, uint32_t environment, uint8_t* scratch) {
    const uint8_t* item = e->body;
    if (!(e->flags & kEntryConstant)) {
        int16_t offsets[3];
        std::memcpy(offsets, e->body, 6);
        const uint32_t n = e->length > 4 ? uint32_t(e->length - 4) : 0;
        if (n > kResolvedItemSize)
            return e->body + 6;  // too long for a computed item: used as it stands
        std::memcpy(scratch, e->body + 6, n);
        // The part item of a C item carries the computed parts.
        uint8_t* target = scratch[0] == kItemComplex ? scratch + 4 : scratch;
        if (offsets[0] != -1)
            set_width(target, call_value_thunk(environment, offsets[0]));
        if (offsets[1] != -1) {
            const int32_t d = call_value_thunk(environment, offsets[1]);
            target[4] = uint8_t(d);
            if (e->flags & kEntryDPlusOne)
                target[5] = uint8_t(d + 1);
        }
        if (offsets[2] != -1) {
            const int32_t scale = call_value_thunk(environment, offsets[2]);
            target[5] = uint8_t((target[1] & kItemIsE) ? scale : scale + 128);
        }
        item = scratch;
    }
    if (item[0] == kItemComplex) {
        uint8_t part[12 + 256];
        const uint32_t plen = part_length(item + 4);
        std::memcpy(part, item + 4, plen);
        const uint32_t second = second_part_offset(part);
        scratch[0] = item[0];
        scratch[1] = item[1];
        set_width(scratch, 2 * width_of(part));
        part[1] |= kItemPart;
        std::memcpy(scratch + 4, part, plen);
        std::memcpy(scratch + second, part, plen);
        item = scratch;
    }
    return item;
}

FormatFrame* install_base(StreamStatementBlock* s) {
    auto* base = reinterpret_cast<FormatFrame*>(s->base_frame);
    std::memset(base, 0, sizeof *base);
    base->list_start = base->current = base->restart = static_cast<void**>(s->format_list);
    base->environment = s->format_environment;
    base->flags = kFrameBase;
    s->format_frame = base;
    return base;
}

FormatFrame* push_frame(StreamStatementBlock* s, FormatFrame* outer, void** start, uint32_t environment, uint8_t flags) {
    int depth = 0;
    for (FormatFrame* f = outer; f; f = f->link)
        ++depth;
    if (depth >= kMaxFrames) {
        raise_error(kErrorFormatDepth, s->fcb ? s->fcb->file : nullptr);
        return nullptr;
    }
    auto* inner = static_cast<FormatFrame*>(get_storage(sizeof(FormatFrame)));
    inner->link = outer;
    inner->list_start = outer->list_start;
    inner->environment = environment;
    inner->current = inner->restart = start;
    inner->flags = flags;
    s->format_frame = inner;
    return inner;
}

// An input X(n) whose n characters all stand in the current line: the position moves on here,
// as the control item's routine would move it, without the calls down to the input mover. False
// (nothing done) for anything else: another item, no width, a line still to read, the input's
// end, or a skip past the line's end.
bool skip_in_line(StreamStatementBlock* s, const uint8_t* item) {
    FileControlBlock* f = s->fcb;
    const int32_t n = width_of(item);
    if (item[0] != kItemX || n < 1 || !f || (f->state & (kStateEndOfFile | kStateFresh)) || n > f->left)
        return false;
    f->stream.column += n;
    f->left -= n;
    return true;
}

}  // namespace

void plrt::io::edit::release_frames(StreamStatementBlock* s) {
    auto* base = reinterpret_cast<FormatFrame*>(s->base_frame);
    auto* f = static_cast<FormatFrame*>(s->format_frame);
    while (f && f != base) {
        FormatFrame* outer = f->link;
        free_storage(f);
        f = outer;
    }
    if (s->format_frame)
        s->format_frame = base;
}

bool plrt::io::edit::step_format(void* request, StreamStatementBlock* s, uint8_t* scratch) {
    const bool get = (s->statement_flags & kStmtGet) != 0;
    auto* frame = static_cast<FormatFrame*>(s->format_frame);
    if (!frame) {
        frame = install_base(s);
    } else if (reinterpret_cast<FormatFrame*>(s->base_frame)->list_start != static_cast<void**>(s->format_list)) {
        release_frames(s);
        frame = install_base(s);
    }
    int base_restarts = 0;
    for (;;) {
        auto* entry = static_cast<const FormatEntry*>(*frame->current);
        switch (entry->kind) {
        case kEntryData:
        case kEntryControl: {
            // A constant item other than C is used where it stands.
            const uint8_t* item = (entry->flags & kEntryConstant) && entry->body[0] != kItemComplex
                                      ? entry->body
                                      : resolve_item(entry, frame->environment, scratch);
            if (get)
                s->source_type = item;
            else
                s->target_type = item;
            ++frame->current;
            if (entry->kind == kEntryData)
                return true;
            if (get && skip_in_line(s, item))
                break;
            s->call_flags |= kCallControlItem;
            (get ? KVABSIDA : KVABSODA)(request);
            s->call_flags &= uint8_t(~kCallControlItem);
            frame = static_cast<FormatFrame*>(s->format_frame);
            break;
        }
        case kEntryGroup: {
            const int32_t count = group_count(entry, frame->environment);
            ++frame->current;
            if (count <= 0) {
                for (int depth = 1; depth > 0; ++frame->current) {
                    const uint8_t k = static_cast<const FormatEntry*>(*frame->current)->kind;
                    depth += k == kEntryGroup ? 1 : k == kEntryEnd ? -1 : 0;
                }
                break;
            }
            FormatFrame* inner = push_frame(s, frame, frame->current, frame->environment, kFrameGroup);
            if (!inner)
                return false;
            inner->repetitions = count;
            frame = inner;
            break;
        }
        case kEntryRemote: {
            int16_t offset;
            std::memcpy(&offset, entry->body, 2);
            const auto* t = reinterpret_cast<const Thunk*>(frame->environment + int32_t(offset));
            uint32_t result[2] = {0, frame->environment};
            reinterpret_cast<void (*)(uint32_t*, uint32_t)>(t->routine)(result, t->environment);
            ++frame->current;
            FormatFrame* inner = push_frame(s, frame, reinterpret_cast<void**>(result[0]), result[1], kFrameRemote);
            if (!inner)
                return false;
            frame = inner;
            break;
        }
        default:
            if (frame->flags & kFrameGroup) {
                if (--frame->repetitions > 0) {
                    frame->current = frame->restart;
                } else {
                    FormatFrame* outer = frame->link;
                    outer->current = frame->current + 1;
                    free_storage(frame);
                    s->format_frame = frame = outer;
                }
            } else if (frame->flags & kFrameRemote) {
                FormatFrame* outer = frame->link;
                free_storage(frame);
                s->format_frame = frame = outer;
            } else {
                // The end of the list: it is used again from its start. A second end in one
                // search means the list has no data format item.
                if (++base_restarts > 1) {
                    raise_error(kErrorNoDataFormat, s->fcb ? s->fcb->file : nullptr);
                    frame->current = frame->restart;
                    return false;
                }
                frame->current = frame->restart;
            }
            break;
        }
    }
}
