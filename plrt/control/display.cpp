// The DISPLAY statement of compiled code, with or without REPLY: one message to the operator and
// one line of reply read back. In a windowed (Glasswork) program the director thread shows it
// in a dialog, with an entry field for the reply. Elsewhere a user-exit event handler registered
// for the DISPLAY events answers it when it wants to; otherwise the console device does, or the
// standard handles when the environment variable KVA.DISPLAY says STD.
//
// The reply is read into a buffer of the routine's own and only then stored, cut to the reply
// maximum; a handler's reply length is cut to the maximum it was given. No reply writes past its
// target.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/conditions.h"
#include "control/raise.h"
#include "io/director.h"
#include "plrtlib/services.h"
#include "rbcore/services.h"
#include "velmar/environment.h"
#include "velmar/file.h"

namespace plrt::control {
namespace {

constexpr uint32_t kLongestMessage = 126;
constexpr uint32_t kLongestReply = 72;
constexpr uint8_t kFamilyDisplay = 12;
constexpr uint8_t kSubcodeEmptyMessage = 5;
constexpr uint8_t kSubcodeDisplayFailed = 37;
constexpr uint32_t kEventDisplay = 3;
constexpr uint32_t kEventDisplayReply = 4;

// The DISPLAY event data handed to the event handler.
struct DisplayEventData {
    uint32_t size;             // 28
    const void* text;
    uint32_t length;
    uint32_t reserved;
    void* reply;               // event 4
    uint32_t reply_maximum;    // event 4
    uint32_t reply_length;     // event 4, set by the handler
};
RT_LAYOUT_SIZE(DisplayEventData, 28);

void raise_display(uint8_t subcode) { raise_codes(kCondError, kFamilyDisplay, subcode, kValidOnLoc); }

bool graphic(uint8_t type) { return type == kStrGraphic || type == kStrGraphicNul || type == kStrGraphicVarying; }
bool varying(uint8_t type) { return type == kStrCharVarying || type == kStrBitVarying || type == kStrGraphicVarying; }
bool host(const StringDescriptor* d) { return d->flags & kStrHost; }

uint16_t read_prefix(const uint8_t* p, const StringDescriptor* d) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return (d->flags & kStrPrefixBigEndian) ? uint16_t((v >> 8) | (v << 8)) : v;
}
void write_prefix(uint8_t* p, const StringDescriptor* d, uint32_t n) {
    uint16_t v = uint16_t(n);
    if (d->flags & kStrPrefixBigEndian)
        v = uint16_t((v >> 8) | (v << 8));
    std::memcpy(p, &v, 2);
}

// The message's text and its length in bytes, cut to 126.
const uint8_t* message_text(const void* message, const StringDescriptor* d, uint32_t* length) {
    const auto* p = static_cast<const uint8_t*>(message);
    uint32_t n;
    switch (d->type) {
    case kStrCharVarying: case kStrGraphicVarying:
        n = read_prefix(p, d);
        p += 2;
        break;
    case kStrCharNul:
        n = uint32_t(::strnlen(reinterpret_cast<const char*>(p), d->length));
        break;
    case kStrGraphicNul:
        for (n = 0; n < d->length && (p[2 * n] || p[2 * n + 1]); ++n) {
        }
        break;
    default:
        n = d->length;
    }
    if (graphic(d->type))
        n *= 2;
    *length = std::min(n, kLongestMessage);
    return p;
}

uint8_t* reply_place(void* target, const StringDescriptor* d) {
    auto* p = static_cast<uint8_t*>(target);
    return (d->type == kStrCharacter || d->type == kStrCharNul || d->type == kStrGraphicNul) ? p : p + 2;
}

// The reply maximum within the target: at most 72 and the declared length, and never more than
// the bytes that the target holds after the place of its reply characters (a BIT or GRAPHIC
// target's declared length counts bits or characters, not the bytes of the reply).
uint32_t reply_maximum(const StringDescriptor* d) {
    const uint32_t l = d->length;
    uint32_t room;
    switch (d->type) {
    case kStrCharacter: case kStrCharNul: case kStrCharVarying: case kStrGraphicNul: case kStrGraphicVarying:
        room = l;
        break;
    case kStrBit: room = (l + 7) / 8 > 2 ? (l + 7) / 8 - 2 : 0; break;
    case kStrBitVarying: room = (l + 7) / 8; break;
    case kStrGraphic: room = l > 1 ? 2 * l - 2 : 0; break;
    default: room = l > 2 ? l - 2 : 0; break;
    }
    return std::min({l, kLongestReply, room});
}

// A NUL-terminated target gets its terminator at the reply maximum (a two-byte zero at twice it
// for GRAPHIC).
void terminate(uint8_t* place, const StringDescriptor* d, uint32_t at) {
    if (d->type == kStrCharNul)
        place[at] = 0;
    else if (d->type == kStrGraphicNul)
        place[2 * at] = place[2 * at + 1] = 0;
}

// Stores a reply of n bytes (n at most the maximum) by the target's string type.
void store_reply(void* target, const StringDescriptor* d, const uint8_t* reply, uint32_t n) {
    uint8_t* place = reply_place(target, d);
    switch (d->type) {
    case kStrCharacter:
        std::memcpy(place, reply, n);
        std::memset(place + n, ' ', d->length - n);
        if (host(d))
            _ZAR2CA2E(place, place, d->length);
        return;
    case kStrCharVarying: case kStrBitVarying: case kStrGraphicVarying:
        write_prefix(static_cast<uint8_t*>(target), d, n);
        break;
    case kStrCharNul: case kStrGraphicNul:
        terminate(place, d, n);
        break;
    default:
        if (host(d))
            _ZAR2CA2E(place, place, n);
        return;
    }
    std::memcpy(place, reply, n);
    if (host(d))
        _ZAR2CA2E(place, place, n);
}

// The event road: true when the handler displayed the message itself.
bool display_through_handler(uint32_t event, const uint8_t* text, uint32_t length, void* target,
                             const StringDescriptor* td, uint32_t maximum) {
    DisplayEventData data{sizeof(DisplayEventData), text, length, 0, nullptr, 0, 0};
    uint8_t* place = nullptr;
    if (event == kEventDisplayReply) {
        place = reply_place(target, td);
        data.reply = place;
        data.reply_maximum = maximum;
        terminate(place, td, maximum);
        if (varying(td->type))
            write_prefix(static_cast<uint8_t*>(target), td, maximum);
    }
    Zar2EventBlock block{24, event, {'K', 'V', 'A', 0}, 0, 0, &data};
    ConditionToken feedback{};
    _ZAR2CALLEVTHNDLER(&block, &feedback);
    if (block.return_code != 0) {
        raise_display(kSubcodeDisplayFailed);
        return true;
    }
    if (block.answer == 0)
        return false;
    if (event == kEventDisplayReply) {
        uint32_t n = std::min(data.reply_length, maximum);
        if (varying(td->type))
            write_prefix(static_cast<uint8_t*>(target), td, n);
        else
            terminate(place, td, n);
    }
    return true;
}

// The Glasswork road: a request to the director thread, which runs the dialog. Host text is
// shown from an ASCII copy of its own; the reply comes back in a buffer of the request and is
// stored, cut to the maximum, as on the console road.
void display_in_dialog(const uint8_t* text, uint32_t length, const StringDescriptor* md, void* target,
                       const StringDescriptor* td, uint32_t maximum) {
    auto* request = static_cast<TerminalRequest*>(_KVAPPGDA(sizeof(TerminalRequest)));
    if (!request)
        return;
    std::memset(request, 0, sizeof *request);
    const uint8_t* shown = text;
    uint8_t* copy = nullptr;
    if (host(md) && length > 0) {
        copy = static_cast<uint8_t*>(_KVAPPGDA(int32_t(length)));
        if (!copy) {
            _KVAPPGDB(sizeof(TerminalRequest), reinterpret_cast<void**>(&request));
            return;
        }
        _ZAR2CE2A(copy, text, length);
        shown = copy;
    }
    StringDescriptor text_descriptor{2, kStrCharacter, 0, 0, length};
    request->text = reinterpret_cast<uint32_t>(shown);
    request->descriptor = reinterpret_cast<uint32_t>(&text_descriptor);
    StringDescriptor reply_descriptor{2, kStrCharacter, 0, 0, maximum + 2};
    uint8_t* buffer = nullptr;
    if (target) {
        uint8_t* place = reply_place(target, td);
        std::memset(place, ' ', maximum);
        terminate(place, td, maximum);
        buffer = static_cast<uint8_t*>(_KVAPPGDA(int32_t(maximum + 2)));
        if (buffer) {
            request->flags = kRequestReplyWanted;
            request->reply = reinterpret_cast<uint32_t>(buffer);
            request->reply_descriptor = reinterpret_cast<uint32_t>(&reply_descriptor);
        }
    }
    KVABWDIR(kDirDisplayDialog, request, 0);
    if (buffer) {
        // Status 2 (the dialog was cancelled): no reply text.
        const uint32_t n = request->dialog.button == 2 ? 0 : std::min<uint32_t>(request->dialog.length, maximum);
        store_reply(target, td, buffer, n);
        _KVAPPGDB(int32_t(maximum + 2), reinterpret_cast<void**>(&buffer));
    }
    if (copy)
        _KVAPPGDB(int32_t(length), reinterpret_cast<void**>(&copy));
    // A request still in flight belongs to the director until it replies.
    if (!(request->wait_state & kRequestWaiting))
        _KVAPPGDB(sizeof(TerminalRequest), reinterpret_cast<void**>(&request));
}

bool standard_handles() {
    const char* v = velmar::scan_environment("KVA.DISPLAY");
    if (!v)
        return false;
    char four[4] = {};
    for (int i = 0; i < 4 && v[i]; ++i)
        four[i] = char(std::toupper(static_cast<unsigned char>(v[i])));
    return std::memcmp(four, "STD\0", 4) == 0;
}

void display_on_console(const uint8_t* text, uint32_t length, const StringDescriptor* md, void* target,
                        const StringDescriptor* td, uint32_t maximum) {
    velmar::FileHandle in = 0, out = 1;
    if (!standard_handles()) {
        velmar::FileHandle h = -1;
        uint32_t action = 0;
        const uint32_t mode = velmar::kAccessReadWrite | velmar::kShareDenyNone | velmar::kNoInherit | velmar::kFailOnError;
        velmar::ApiRet rc = velmar::open_file("CON", &h, &action, velmar::kOpenIfExists, mode, nullptr, 0);
        if (rc == velmar::kFileTooManyOpen) {
            uint32_t limit = 0;
            velmar::set_relative_max_files(20, &limit);
            rc = velmar::open_file("CON", &h, &action, velmar::kOpenIfExists, mode, nullptr, 0);
        }
        if (rc != velmar::kNoError) {
            raise_display(kSubcodeDisplayFailed);
            return;
        }
        in = out = h;
    }
    auto fail = [&] {
        if (out != 1)
            velmar::close_file(out);
        raise_display(kSubcodeDisplayFailed);
    };
    uint8_t line[kLongestMessage + 2];
    std::memcpy(line, text, length);
    if (host(md))
        _ZAR2CE2A(line, line, length);
    line[length] = '\r';
    line[length + 1] = '\n';
    uint32_t written = 0;
    if (velmar::write_file(out, line, length + 2, &written) != velmar::kNoError || written != length + 2)
        return fail();
    if (target && maximum > 0) {
        uint8_t* place = reply_place(target, td);
        std::memset(place, ' ', maximum);
        terminate(place, td, maximum);
        uint8_t reply[kLongestReply + 2];
        uint32_t n = 0;
        if (velmar::read_file(in, reply, maximum + 2, &n) != velmar::kNoError)
            return fail();
        while (n && (reply[n - 1] == '\r' || reply[n - 1] == '\n'))
            --n;
        store_reply(target, td, reply, std::min(n, maximum));
    }
    if (out != 1)
        velmar::close_file(out);
}

}  // namespace
}  // namespace plrt::control

using namespace plrt::control;

extern "C" void _KVAPJDSA(const void* message, const StringDescriptor* descriptor, void* reply,
                          const StringDescriptor* reply_descriptor, uint32_t) {
    uint32_t length = 0;
    const uint8_t* text = message_text(message, descriptor, &length);
    uint32_t maximum = 0;
    if (reply) {
        maximum = reply_maximum(reply_descriptor);
        if (length == 0) {
            raise_display(kSubcodeEmptyMessage);
            return;
        }
    }
    if ((KVAPPTCA.process_type[3] & 7) == kProcessTypeGlasswork) {
        display_in_dialog(text, length, descriptor, reply, reply_descriptor, maximum);
        return;
    }
    uint32_t event = reply && maximum > 0 ? kEventDisplayReply : kEventDisplay;
    Zar2EventHandler handler = nullptr;
    ConditionToken feedback{};
    _ZAR2QUERYEVTHNDLER(event, &handler, &feedback);
    if (handler && display_through_handler(event, text, length, reply, reply_descriptor, maximum))
        return;
    display_on_console(text, length, descriptor, reply, reply_descriptor, maximum);
}
