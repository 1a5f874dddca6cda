// Name resolution: for one file of an OPEN, its DD name (from TITLE or its declared name), its
// definition string (TITLE beginning with "/", the file-open event handler, the environment
// variable "DD:" followed by the DD name, or the PLIDDT default of SYSPRINT, SYSIN and PLIDUMP),
// its kind (native, record-file service, terminal), and for input files the DPATH search.
// Fills the open block or sets an UNDEFINEDFILE subcode (4 or 176) in the open entry.
//
// On Linux a TITLE naming an absolute path is written with a doubled slash ("//tmp/x" is the
// definition "/tmp/x"), since a TITLE that begins with "/" carries a definition.
#include "io/io.h"
#include "velmar/file.h"

namespace plrt::io {
namespace {

constexpr int kDdNameLength = 31;
constexpr uint32_t kTitleArea = 256;

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

void set_dd_name(OpenBlock* ob, const char* text, int32_t length, bool to_upper) {
    std::memset(ob->dd_name, ' ', kDdNameLength);
    // A longer name is cut to the field.
    for (int32_t i = 0; i < length && i < kDdNameLength; ++i)
        ob->dd_name[i] = to_upper ? upper(text[i]) : text[i];
}

// The TITLE text by its descriptor, converted to native characters and without trailing
// blanks, in `area` (at most kTitleArea characters are taken). Answers its length.
int32_t title_text(const OpenOptions& options, char* area) {
    const StringDescriptor* d = options.title_descriptor;
    const auto* data = static_cast<const uint8_t*>(options.title);
    int32_t length = d ? int32_t(d->length) : 0;
    if (d && d->type == kStrCharVarying) {
        length = (d->flags & kStrPrefixBigEndian) ? int32_t(data[0] << 8 | data[1])
                                                  : int32_t(*reinterpret_cast<const int16_t*>(data));
        data += 2;
    } else if (d && d->type == kStrCharNul) {
        length = int32_t(strnlen(reinterpret_cast<const char*>(data), d->length));
    }
    if (length < 0)
        length = 0;
    if (uint32_t(length) > kTitleArea)
        length = kTitleArea;
    std::memcpy(area, data, size_t(length));
    if (d && (d->flags & kStrHost))
        host_to_native(reinterpret_cast<uint8_t*>(area), uint32_t(length));
    while (length > 0 && area[length - 1] == ' ')
        --length;
    return length;
}

}  // namespace

void resolve_name(OpenEntry& e) {
    OpenBlock* ob = e.open_block;
    FileEventData* data = e.event_block ? static_cast<FileEventData*>(e.event_block->data) : nullptr;
    const FileName* declared = e.file->name;
    const auto* options = static_cast<const OpenOptions*>(e.request->operand);

    // 1. DD name and definition from TITLE.
    char title[kTitleArea];
    int32_t title_length = 0;
    if (options && options->title)
        title_length = title_text(*options, title);
    if (title_length == 1 && title[0] == '/')
        title_length = 0;
    std::memset(ob->dd_name, ' ', kDdNameLength);
    if (title_length > 0 && title[0] == '/') {
        ob->definition = title + 1;
        ob->definition_length = title_length - 1;
        ob->source_flags |= 0x40;
        if (data) {
            data->definition_length = int16_t(title_length - 1);
            std::memcpy(data->definition_text, title + 1, size_t(title_length - 1));
        }
    } else if (title_length > 0) {
        set_dd_name(ob, title, title_length, true);
    } else {
        set_dd_name(ob, declared->text, declared->length, false);
    }

    // 2. Default definition index by the declared name.
    auto named = [&](const char* n) {
        return size_t(declared->length) == std::strlen(n) && !std::memcmp(declared->text, n, size_t(declared->length));
    };
    ob->default_index = named("SYSPRINT") ? 1 : named("SYSIN") ? 2 : named("PLIDUMP") ? 3 : 0;

    // 3. File-open event.
    bool skip_variable = false;
    if (e.event_block) {
        std::memcpy(data->dd_name, ob->dd_name, 8);
        call_file_event_handler(e.event_block);
        if (e.event_block->return_code != 0) {
            e.subcode = 4;
            return;
        }
        const uint8_t* a = e.event_block->answer;
        if (a[0] | a[1] | a[2] | a[3]) {
            skip_variable = (a[3] & 0x02) != 0;
            if ((a[3] & 0x04) && e.file->environment)
                static_cast<EnvironmentBlock*>(e.file->environment)->organisation = data->organisation;
            if (a[2] & 0x01) {
                std::memcpy(ob->file_name_buffer, data->file_name, size_t(ob->path_capacity));
                ob->file_name_buffer[ob->path_capacity - 1] = 0;
            }
            if (a[3] & 0x01) {
                int16_t n = data->definition_length;
                ob->definition_length = n < 0 ? 0 : n > 256 ? 256 : n;
                ob->definition = data->definition_text;
                ob->source_flags |= 0x40;
            }
            if (a[2] & 0x04) {
                ob->option2 &= static_cast<uint8_t>(~(kOpt2AsaY | kOpt2AsaN));
                ob->option2 |= (data->answer_bits & 0x02) ? kOpt2AsaY : kOpt2AsaN;
            }
        }
    }

    // 4. Definition.
    if (!skip_variable) {
        char variable[3 + kDdNameLength + 1] = "DD:";
        int n = kDdNameLength;
        while (n > 0 && ob->dd_name[n - 1] == ' ')
            --n;
        std::memcpy(variable + 3, ob->dd_name, size_t(n));
        variable[3 + n] = 0;
        const int32_t result = KVABOPA2(variable, ob);
        if (result == 0 || ((ob->definition_flags & kDefFound) && !(ob->definition_flags & kDefNamed))) {
            e.subcode = 176;
            return;
        }
        if (result == 99) {
            e.subcode = 4;
            return;
        }
    }

    // 5. Kind of file.
    const uint8_t device = ob->device;
    if (device >= kDevStdin && device <= kDevStderr) {
        uint32_t type = 0;
        if (velmar::query_handle_type(device - kDevStdin, &type) != velmar::kNoError || type != 1)
            e.flags |= kEntryRedirected;
    }
    if (device != kDevNone) {
        const bool glasswork = (KVAPPTCA.process_type[3] & 7) == kProcessTypeGlasswork;
        e.kind = glasswork && device >= kDevCon && !(e.flags & kEntryRedirected) ? kFileTerminal : kFileNative;
        return;
    }
    const uint8_t org = e.environment->organisation;
    if (org == kOrgRelative || org == kOrgIndexed || org == kOrgTrax)
        e.kind = kFileService;
    else if (org == kOrgRegional)
        e.kind = kFileNative;
    else
        e.kind = (ob->option1 & kOpt1AmthdDdm) && !(ob->option1 & kOpt1AmthdFsys) ? kFileService : kFileNative;

    // Input files named without a folder are searched along DPATH.
    if (has(e.attributes, attr::kInput) && !std::strpbrk(ob->file_name_buffer, ":\\/") && ob->file_name_buffer[0]) {
        char* found = static_cast<char*>(__builtin_alloca(size_t(ob->path_capacity)));
        if (velmar::search_path("DPATH", ob->file_name_buffer, found, uint32_t(ob->path_capacity)) == velmar::kNoError) {
            std::strcpy(ob->file_name_buffer, found);
            ob->file_name_length = int16_t(std::strlen(found) + 1);
        }
    }
}

}  // namespace plrt::io
