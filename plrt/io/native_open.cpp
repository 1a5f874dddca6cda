// Native open: the open routine of files of the native file system and of devices. Decides
// whether the file exists, checks device and direction, settles record format, record size,
// line size and buffer size, keeps them in the attributes ".PLI_RECFM", ".PLI_RECSIZE" and
// ".PLI_RECCOUNT" of files it creates, opens the file, installs the stream transmitters and
// buffers, and prepares appending to existing text files. Marks the open entry opened, or sets
// an UNDEFINEDFILE subcode.
#include <algorithm>

#include "io/input.h"
#include "io/record.h"
#include "velmar/file.h"

namespace plrt::io {
namespace {

constexpr int kAttributeCount = 3;
constexpr uint32_t kMaxBuffer = 32767;

void init_attributes(velmar::ExtendedAttribute (&a)[kAttributeCount]) {
    std::memset(a, 0, sizeof a);
    a[0].name = ".PLI_RECFM";
    a[1].name = ".PLI_RECSIZE";
    a[2].name = ".PLI_RECCOUNT";
}

void put_u32(velmar::ExtendedAttribute& a, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        a.value[i] = uint8_t(v >> (8 * i));
    a.length = 4;
}

uint32_t get_u32(const velmar::ExtendedAttribute& a) {
    if (a.length != 4)
        return 0;
    return uint32_t(a.value[0]) | uint32_t(a.value[1]) << 8 | uint32_t(a.value[2]) << 16 | uint32_t(a.value[3]) << 24;
}

bool text_format(uint8_t f) { return f == 'U' || f == 'T'; }

// Prepares an existing 'U' or 'T' output file for appending: a final 0x1A is replaced by the
// next write (after CR LF when the last line lacks it); a last line without CR LF gets one.
bool prepare_append(velmar::FileHandle h, int64_t size) {
    if (size == 0)
        return true;
    uint8_t tail[3] = {0, 0, 0};
    const uint32_t n = size >= 3 ? 3 : uint32_t(size);
    uint32_t got = 0, put = 0;
    int64_t at;
    if (velmar::set_file_pointer(h, size - n, 0, &at) || velmar::read_file(h, tail + 3 - n, n, &got) || got != n)
        return false;
    if (tail[2] == 0x1A) {
        if (size > 1 && !(tail[0] == '\r' && tail[1] == '\n')) {
            static const uint8_t kFix[3] = {'\r', '\n', 0x1A};
            if (velmar::set_file_pointer(h, size - 1, 0, &at) || velmar::write_file(h, kFix, 3, &put) || put != 3)
                return false;
            return velmar::set_file_pointer(h, size + 1, 0, &at) == 0;
        }
        return velmar::set_file_pointer(h, size - 1, 0, &at) == 0;
    }
    if (!(n >= 2 && tail[1] == '\r' && tail[2] == '\n')) {
        static const uint8_t kCrLf[2] = {'\r', '\n'};
        if (velmar::set_file_pointer(h, 0, 2, &at) || velmar::write_file(h, kCrLf, 2, &put) || put != 2)
            return false;
    }
    return velmar::set_file_pointer(h, 0, 2, &at) == 0;
}

}  // namespace

// RECSIZE and the room the transmitters need behind it: the CR LF of the text formats, which
// the output transmitter appends to a full line and the input transmitter reads with it (only
// a file whose ASA characters become line control puts the advance in front of the text
// instead), and the 4 bytes of the 'Z' prefix.
uint32_t stream_buffer_size(const FileControlBlock& f, int32_t recsize, uint32_t) {
    const bool asa_conversion = (f.line_flags & kLineConvertAsa) &&
                                ((!has(f.attributes, attr::kRecord) && is_print(f)) || (f.environment & kEnvCtlasa));
    uint32_t extra = 0;
    if (text_format(f.record_format))
        extra = asa_conversion ? 0 : 2;
    else if (f.record_format == 'Z')
        extra = 4;
    return uint32_t(recsize) + extra;
}

void native_open(OpenEntry& e) {
    FileControlBlock* f = e.fcb;
    OpenBlock* ob = e.open_block;
    const AttributeWord& a = f->attributes;
    const bool input = has(a, attr::kInput), output = has(a, attr::kOutput), update = has(a, attr::kUpdate);
    const bool stream = !has(a, attr::kRecord);
    const uint8_t device = ob->device;
    const uint8_t org = f->organisation;
    const bool regional = org == kOrgRegional;
    const bool consecutive = org == kOrgConsecutive || org == kOrgConsecutive2;

    // Whether the file exists; a REGIONAL output file and output with APPEND(N) start anew.
    velmar::ExtendedAttribute ea[kAttributeCount];
    init_attributes(ea);
    bool exists = false;
    if (device == kDevNone && !((regional || (ob->option2 & kOpt2AppendN)) && output))
        exists = velmar::query_path_attributes(ob->file_name_buffer, ea, kAttributeCount) == velmar::kNoError;
    if (exists)
        ob->definition_flags |= kDefExists;
    else
        ob->definition_flags &= uint8_t(~kDefExists);

    // The device must serve the direction; a file read must exist; none is read backwards.
    if (device != kDevNone) {
        if (consecutive && device != kDevNul) {
            const bool reads = device == kDevCon || device == kDevKbd || device == kDevStdin;
            const bool writes = device != kDevKbd && device != kDevStdin;
            if ((input && !reads) || (output && !writes) || update) {
                e.subcode = 2;
                return;
            }
        } else if (!consecutive) {
            e.subcode = 2;
            return;
        }
    } else if (!exists && !output) {
        e.subcode = 108;
        return;
    }
    if (f->environment & kEnvBkwd) {
        e.subcode = 2;
        return;
    }

    // The record count of a REGIONAL file (50 without RECCOUNT).
    const uint32_t record_count = regional ? (ob->reccount > 0 ? uint32_t(ob->reccount) : 50) : 0;

    // The record format (from the definition, else the file's attribute, else U) and sizes.
    uint8_t format = ob->record_format;
    if (!format && exists && ea[0].length == 1)
        format = ea[0].value[0];
    if (!format)
        format = 'U';
    if (regional)
        format = 'F';
    f->record_format = format;
    if (!(ob->option2 & kOpt2AsaY))
        f->line_flags |= kLineConvertAsa;
    const bool convert = (f->line_flags & kLineConvertAsa) != 0;
    const bool print = stream && is_print(*f);
    int32_t extra = 0;
    if (print)
        extra = convert ? 4 : 1;
    else if (f->environment & kEnvCtlasa)
        extra = convert ? 3 : 0;
    if (f->recsize == 0)
        f->recsize = ob->recsize > 0 ? ob->recsize : exists ? int32_t(get_u32(ea[1])) : 0;
    if (stream && output) {
        int32_t linesize = f->stream.linesize;
        if (linesize == 0) {
            if (f->recsize > 0)
                linesize = f->recsize - extra;
            else if (print)
                linesize = tabs()[kTabsLinesize];
            else if (device >= kDevCon)
                linesize = 120;
        }
        if (linesize >= 1 && linesize <= 32000) {
            f->stream.linesize = int16_t(linesize);
            f->recsize = extra + linesize;
        } else {
            e.subcode = linesize == 0 ? 3 : 6;
            return;
        }
    } else {
        if (f->recsize == 0) {
            if (device >= kDevCon) {
                f->recsize = 120;
            } else {
                e.subcode = 3;
                return;
            }
        }
        if (f->environment & kEnvCtlasa)
            f->recsize += extra;
    }
    const uint32_t buffer_size = stream_buffer_size(*f, f->recsize, uint32_t(extra));
    if (f->recsize <= 0 || buffer_size > kMaxBuffer) {
        e.subcode = 7;
        return;
    }
    if (format == 'Z' && device != kDevNone) {
        e.subcode = 2;
        return;
    }

    // Opening the device or the file.
    velmar::FileHandle handle = -1;
    if (device >= kDevStdin && device <= kDevStderr) {
        handle = device - kDevStdin;
    } else {
        const bool create = device == kDevNone && !exists;
        uint32_t mode = velmar::kNoInherit | velmar::kFailOnError;
        if ((ob->option3 & kOpt3ShareAll) || (device == kDevCon && !(ob->option3 & (kOpt3ShareAll | kOpt3ShareRead | kOpt3ShareNone))))
            mode |= velmar::kShareDenyNone;
        else if (ob->option3 & kOpt3ShareRead)
            mode |= velmar::kShareDenyWrite;
        else
            mode |= velmar::kShareDenyReadWrite;
        mode |= (exists && input && !output && !update) ? velmar::kAccessRead : velmar::kAccessReadWrite;
        uint32_t action = velmar::kOpenIfExists;
        if (create) {
            action = velmar::kCreateIfNew | velmar::kReplaceIfExists;
            init_attributes(ea);
            ea[0].value[0] = format;
            ea[0].length = 1;
            put_u32(ea[1], uint32_t(f->recsize));
            put_u32(ea[2], record_count);
        }
        uint32_t taken = 0;
        velmar::ApiRet rc = velmar::open_file(ob->file_name_buffer, &handle, &taken, action, mode, create ? ea : nullptr,
                                              create ? kAttributeCount : 0);
        if (rc == velmar::kFileTooManyOpen) {
            velmar::set_relative_max_files(20, nullptr);
            rc = velmar::open_file(ob->file_name_buffer, &handle, &taken, action, mode, create ? ea : nullptr,
                                   create ? kAttributeCount : 0);
        }
        if (rc != velmar::kNoError) {
            e.subcode = 45;
            return;
        }
    }

    // The file is open: from here a subcode makes OPEN close it again.
    e.flags |= kEntryOpened;
    f->handle = handle;
    f->kind = kKindNative;
    f->record_flags |= 0x08;
    f->state |= kStateFresh;
    f->device_code = device;
    if (device >= kDevCon) {
        f->line_flags |= kLineTerminal;
        f->device_class = 0x40;
    }
    if (stream) {
        // Console input reads replies of RECSIZE characters with their CR LF and appends a comma.
        const bool console = input && (device == kDevCon || device == kDevKbd);
        uint32_t size = console ? std::max(buffer_size, console_buffer_size(f->recsize)) : buffer_size;
        // A text input file reads ahead into the part of its buffer behind the current line.
        if (input && !console && text_format(format))
            size = uint32_t(f->recsize) + 2 + kTextInputBlock;
        f->buffer = static_cast<uint8_t*>(get_storage(size));
        f->buffer_size = size;
        if (input) {
            f->stream.transmitter = console ? KVABSICA : KVABSTIB;
            f->stream.work_size = uint32_t(f->recsize) + 56;
            f->stream.work_area = static_cast<uint8_t*>(get_storage(f->stream.work_size));
            f->stream.normaliser_state = f->stream.work_area + f->recsize;
        } else {
            f->stream.transmitter = KVABSTOB;
            f->left = f->stream.linesize;
        }
        f->stream.line = f->buffer;
        f->stream.tab_table = tabs();
        if (ob->option3 & kOpt3PutpageCr)
            f->stream.flags |= kStreamPutpageCr;
        if (ob->option3 & kOpt3Ebcdic)
            f->charset |= 0x40;
    }

    // An existing file written to: a FIXED file must hold whole records; a REGIONAL file is
    // written from its start, a text file appended to.
    if (exists && device == kDevNone && (regional || output)) {
        int64_t size = 0;
        if (velmar::set_file_pointer(handle, 0, 2, &size) != velmar::kNoError) {
            e.subcode = 51;
            return;
        }
        if (format == 'F' && size % f->recsize != 0) {
            e.subcode = 51;
            return;
        }
        if (regional) {
            if (velmar::set_file_pointer(handle, 0, 0, nullptr) != velmar::kNoError)
                e.subcode = 51;
        } else if (text_format(format) && !prepare_append(handle, size)) {
            e.subcode = 51;
        }
    }
    if (!stream && !e.subcode)
        prepare_native_record_file(e, !exists && device == kDevNone, record_count);
}

}  // namespace plrt::io
