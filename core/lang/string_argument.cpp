// Reading the caller's string arguments: the descriptor marker after a call, the string kind of
// a descriptor, its current and maximum lengths, and taking a name argument into a buffer.
#include <cstring>

#include "lang/lang.h"
#include "options/options.h"
#include "process/frame_exits.h"
#include "rbcore/services.h"
#include "rt/descriptors.h"

// Turns what a caller passed as a string into a kind, a data pointer and a maximum, and works on
// the text through those three. The code a call returns to may hold a marker that leads to a
// descriptor list; one descriptor is picked by argument number and examined into a
// Zar2StringArgument. The length, copy and store routines then switch on its kind and need no
// descriptor. ZAR2LOAD takes a module name this way, and a name rewritten by an event handler is
// stored back through the same struct.
extern "C" void za2dacta();

// Compares the return slot, the second pointer of the frame, with two known routine addresses.
// Without a thread control block, or when nothing matches, the slot is returned as found.
void* zar2_true_return_address(const uint8_t* frame) {
    void* slot = reinterpret_cast<void* const*>(frame)[1];
    ThreadControlBlock* tcb = zar2_current_tcb();
    if (!tcb)
        return slot;
    if (slot == reinterpret_cast<void*>(&_zar2preautoutx)) {
        // The replaced address is the same for every frame with an exit, so only the frame base
        // tells which record holds this frame's return.
        for (FrameExitRecord* r = tcb->frame_exits; r; r = r->next)
            if (r->frame == frame)
                return r->true_return;
    }
    if (slot == reinterpret_cast<void*>(&za2dacta) && tcb->activation_return)
        return tcb->activation_return;
    return slot;
}

// The marker is "test ecx, imm32" (F7 C1 imm32); the immediate is the offset from the called
// routine's frame base of the hidden argument that holds the descriptor list.
void* const* zar2_marked_descriptor_list(const uint8_t* frame, const void* return_address, bool* marked) {
    // The marker sits where the call returns to, and a test instruction changes only flags, so
    // running it does the caller no harm. The second byte is read only when the first matches.
    const uint8_t* code = static_cast<const uint8_t*>(return_address);
    *marked = code && code[0] == 0xF7 && code[1] == 0xC1;
    if (!*marked)
        return nullptr;
    int32_t offset;
    // The immediate follows the two opcode bytes and need not be aligned, hence memcpy. For F7 C1
    // 14 00 00 00 the offset is 20, so the list pointer is read at frame + 20, just past three
    // pointer arguments at 8, 12 and 16.
    std::memcpy(&offset, code + 2, 4);
    void* const* list;
    std::memcpy(&list, frame + offset, sizeof list);
    return list;
}

const void* zar2_marked_descriptor(const uint8_t* frame, const void* return_address, int number,
                                   bool* marked) {
    void* const* list = zar2_marked_descriptor_list(frame, return_address, marked);
    // The list carries no count here, so number must not exceed the arguments the caller
    // described. NULL with *marked true means a marked call that passed no list or no descriptor
    // for this argument.
    return list && number >= 1 ? list[number - 1] : nullptr;
}

Zar2StringArgument zar2_examine_string(const void* descriptor, void* argument) {
    Zar2StringArgument a{kKindNone, static_cast<uint8_t*>(argument), 0};
    if (!descriptor)
        return a;
    const uint8_t* d = static_cast<const uint8_t*>(descriptor);
    // Stays in force for any descriptor that matches no case below, which keeps "described, but
    // not a string" apart from kKindNone, "not described".
    a.kind = kKindNotString;
    if (d[0] == kDescriptorString) {
        const auto* s = static_cast<const StringDescriptor*>(descriptor);
        bool host = s->flags & kStrHost, reversed = s->flags & kStrPrefixBigEndian;
        // Counted in characters: for GRAPHIC kinds the room in bytes is twice this.
        a.maximum = s->length;
        switch (s->type) {
        case 2: a.kind = host ? kKindHostChar : kKindChar; break;
        case 3: a.kind = host ? kKindHostCharNul : kKindCharNul; break;
        case 4: a.kind = host ? (reversed ? kKindHostCharVarRev : kKindHostCharVar)
                              : (reversed ? kKindCharVarRev : kKindCharVar); break;
        case 5: a.kind = kKindCharVar4; break;
        case 6: a.kind = kKindBit; break;
        case 7: a.kind = reversed ? kKindBitVarRev : kKindBitVar; break;
        case 8: a.kind = kKindBitVar4; break;
        case 9: a.kind = kKindGraphic; break;
        case 10: a.kind = kKindGraphicNul; break;
        case 11: a.kind = reversed ? kKindGraphicVarRev : kKindGraphicVar; break;
        case 12: a.kind = kKindGraphicVar4; break;
        default: a.maximum = 0; break;
        }
    } else if (d[0] == kDescriptorArray) {
        // One dimension of 1-byte CHARACTER or GRAPHIC elements. Its room is the dimension's
        // extent: the descriptor holds lower bound, extent and multiplier, so no bound
        // arithmetic can make it one element larger than the array.
        const auto* ad = static_cast<const ArrayDescriptor*>(descriptor);
        // An extent of 0 must not get through as a maximum, because the NUL scans below read 0 as
        // "no limit".
        if (ad->dimensions == 1 && ad->element_length == 1 && ad->dim[0].extent > 0) {
            const auto* e = static_cast<const StringDescriptor*>(ad->element_descriptor());
            if (e->kind == kDescriptorString && (e->type == kStrCharacter || e->type == kStrGraphic)) {
                a.kind = e->type == kStrCharacter ? kKindCharArray : kKindGraphicArray;
                a.maximum = static_cast<uint32_t>(ad->dim[0].extent);
            }
        }
    }
    return a;
}

namespace {

// The bytes 00 05 give 5 when swapped and 1280 when not.
uint32_t prefix16(const uint8_t* p, bool swapped) {
    return swapped ? uint32_t(p[0]) << 8 | p[1] : uint32_t(p[0]) | uint32_t(p[1]) << 8;
}
uint32_t prefix32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Characters before the NUL, a double-byte character counting once, looking at no more than
// limit bytes (0: without limit). *found tells whether the NUL was met.
uint32_t characters_before_nul(const uint8_t* p, uint32_t limit, bool dbcs, bool* found) {
    uint32_t bytes = 0, count = 0;
    while (limit == 0 || bytes < limit) {
        if (p[bytes] == 0) {
            *found = true;
            return count;
        }
        // A lead byte followed by NUL advances by one only, so the next round still meets the NUL.
        // One single-byte and one double-byte character before the NUL take 3 bytes and count 2.
        bytes += (dbcs && zar2_is_dbcs_lead(p[bytes]) && p[bytes + 1]) ? 2 : 1;
        ++count;
    }
    *found = false;
    return count;
}

}  // namespace

// Both results are written on every path, including the failing ones. Fixed kinds never touch the
// data; the NUL-terminated, varying and array kinds read it, so it must not be null for them.
int zar2_string_lengths(const Zar2StringArgument& a, int32_t* current, int32_t* maximum) {
    const uint8_t* d = a.data;
    auto set = [&](uint32_t c, uint32_t m) {
        *current = static_cast<int32_t>(c);
        *maximum = static_cast<int32_t>(m);
    };
    switch (a.kind) {
    case kKindChar: case kKindHostChar: case kKindBit: case kKindGraphic:
        set(a.maximum, a.maximum);
        return ctv::kSuccess;
    // With a maximum of 0 the scan ends only at a NUL, and the counted length then serves as the
    // maximum too.
    case kKindCharNul: {
        bool found;
        uint32_t n = characters_before_nul(d, a.maximum, true, &found);
        set(n, a.maximum ? a.maximum : n);
        return found ? ctv::kSuccess : ctv::ZAR0505;
    }
    case kKindHostCharNul: {
        bool found;
        uint32_t n = characters_before_nul(d, a.maximum, false, &found);
        set(n, a.maximum);
        return found ? ctv::kSuccess : ctv::ZAR0505;
    }
    case kKindGraphicNul: {
        uint32_t bytes = 0, limit = 2 * a.maximum;
        while ((limit == 0 || bytes < limit) && d[bytes])
            ++bytes;
        set(bytes / 2, a.maximum ? a.maximum : bytes / 2);
        return ctv::kSuccess;
    }
    case kKindCharVar: case kKindHostCharVar: case kKindBitVar: case kKindGraphicVar:
        set(prefix16(d, false), a.maximum);
        return ctv::kSuccess;
    case kKindCharVarRev: case kKindHostCharVarRev: case kKindBitVarRev: case kKindGraphicVarRev:
        set(prefix16(d, true), a.maximum);
        return ctv::kSuccess;
    case kKindCharVar4: case kKindBitVar4: case kKindGraphicVar4:
        set(prefix32(d), a.maximum);
        return ctv::kSuccess;
    // A full array needs no NUL: 8 elements without one give a current length of 8 and success.
    case kKindCharArray: case kKindGraphicArray: {
        bool found;
        set(characters_before_nul(d, a.maximum, false, &found), a.maximum);
        return ctv::kSuccess;
    }
    // An argument without a descriptor ends here as well, although zar2_copy_name_argument accepts
    // it as NUL-terminated text.
    default:
        *current = 0;
        *maximum = 0;
        return ctv::ZAR0501;
    }
}

// Each case only finds where the text starts and how many bytes it has; the common tail strips,
// checks the room, converts and terminates. Nothing is written to buffer before the room check has
// passed.
int zar2_copy_name_argument(const Zar2StringArgument& a, char* buffer, size_t capacity) {
    const uint8_t* d = a.data;
    if (!d)
        return ctv::ZAR3605;
    const uint8_t* text = d;
    size_t bytes = 0;
    bool graphic = false, host = false, strip_blanks = false;
    uint32_t limit = static_cast<uint32_t>(capacity);   // looked at no further than needed
    switch (a.kind) {
    case kKindNone:
    case kKindCharNul:
    case kKindHostCharNul:
    case kKindCharArray: {
        // The scan stops at the smaller of the declared maximum and the buffer size. With a
        // capacity of 256 and no NUL found, bytes reaches 256 and the room check refuses the name
        // instead of cutting it.
        uint32_t m = a.kind == kKindNone || a.maximum == 0 ? limit : (a.maximum < limit ? a.maximum : limit);
        while (bytes < m && d[bytes])
            ++bytes;
        host = a.kind == kKindHostCharNul;
        break;
    }
    case kKindChar: case kKindHostChar:
        bytes = a.maximum;
        host = a.kind == kKindHostChar;
        strip_blanks = true;
        break;
    case kKindCharVar: case kKindHostCharVar:
        bytes = prefix16(d, false);
        text = d + 2;
        host = a.kind == kKindHostCharVar;
        break;
    case kKindCharVarRev: case kKindHostCharVarRev:
        bytes = prefix16(d, true);
        text = d + 2;
        host = a.kind == kKindHostCharVarRev;
        break;
    case kKindCharVar4: bytes = prefix32(d); text = d + 4; break;
    case kKindGraphic: bytes = 2 * size_t{a.maximum}; graphic = true; break;
    case kKindGraphicVar: bytes = 2 * size_t{prefix16(d, false)}; text = d + 2; graphic = true; break;
    case kKindGraphicVarRev: bytes = 2 * size_t{prefix16(d, true)}; text = d + 2; graphic = true; break;
    case kKindGraphicVar4: bytes = 2 * size_t{prefix32(d)}; text = d + 4; graphic = true; break;
    case kKindGraphicNul: case kKindGraphicArray: {
        uint32_t m = a.maximum ? 2 * a.maximum : limit;
        // Only a pair of zero bytes ends the text, since one half of a double-byte character may
        // be zero.
        while (bytes + 1 < m && (d[bytes] || d[bytes + 1]))
            bytes += 2;
        graphic = true;
        break;
    }
    default:
        return ctv::ZAR3609;
    }
    if (strip_blanks) {
        // Host text is still EBCDIC at this point, where a blank is 0x40. An all-blank name
        // becomes empty, which is a success here and is refused later by zar2_load_module.
        const uint8_t blank = host ? 0x40 : ' ';
        while (bytes && text[bytes - 1] == blank)
            --bytes;
    }
    size_t terminator = graphic ? 2 : 1;
    // In a 256-byte buffer at most 255 bytes of single-byte text fit, or 254 of GRAPHIC text.
    if (bytes + terminator > capacity)
        return ctv::ZAR3610;
    if (host)
        _ZAR2CE2A(buffer, text, static_cast<uint32_t>(bytes));
    else
        std::memcpy(buffer, text, bytes);
    buffer[bytes] = 0;
    if (graphic)
        buffer[bytes + 1] = 0;
    return ctv::kSuccess;
}

// The text is written unconverted, so host, GRAPHIC and bit kinds fall to the default and are left
// untouched.
bool zar2_store_name_argument(const Zar2StringArgument& a, const char* text) {
    uint8_t* d = a.data;
    size_t n = std::strlen(text);
    if (!d)
        return false;
    switch (a.kind) {
    case kKindChar:
        // Fixed CHARACTER has no terminator, so a text of exactly the maximum fits; a shorter one
        // is padded with blanks.
        if (n > a.maximum)
            return false;
        std::memset(d, ' ', a.maximum);
        std::memcpy(d, text, n);
        return true;
    case kKindCharNul:
    case kKindCharArray:
        // Here the maximum includes the NUL: a maximum of 8 takes 7 characters. A maximum of 0
        // means the room is unknown, so nothing is stored.
        if (a.maximum == 0 || n + 1 > a.maximum)
            return false;
        std::memcpy(d, text, n + 1);
        return true;
    case kKindNone: {
        // No descriptor: the area is known to hold the text that is in it now, no more.
        if (n > std::strlen(reinterpret_cast<char*>(d)))
            return false;
        std::memcpy(d, text, n + 1);
        return true;
    }
    case kKindCharVar:
    case kKindCharVarRev:
        if (n > a.maximum)
            return false;
        // The prefix goes back in the byte order prefix16 reads for the kind: a length of 300 is
        // stored as 01 2C when reversed and as 2C 01 otherwise.
        if (a.kind == kKindCharVarRev) {
            d[0] = static_cast<uint8_t>(n >> 8);
            d[1] = static_cast<uint8_t>(n);
        } else {
            d[0] = static_cast<uint8_t>(n);
            d[1] = static_cast<uint8_t>(n >> 8);
        }
        std::memcpy(d + 2, text, n);
        return true;
    case kKindCharVar4: {
        if (n > a.maximum)
            return false;
        uint32_t v = static_cast<uint32_t>(n);
        std::memcpy(d, &v, 4);
        std::memcpy(d + 4, text, n);
        return true;
    }
    default:
        return false;
    }
}
