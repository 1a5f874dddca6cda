// KVABSWLK locates the variable of a symbol entry of a DATA statement, whatever its storage
// class: static, in the frame of its block (found by walking the stack to the nearest compiled
// PL/I routine and following the ON areas of its enclosing blocks), based, or CONTROLLED. For a
// member of a dimensioned structure it builds the member's array descriptor from the
// dimensions of its containing levels. KVABSVAR addresses the elements of an array: the first,
// a given one (its subscripts checked against the bounds) or the next in row-major order.
#include "control/condition_block.h"
#include "io/data.h"
#include "rbcore/services.h"

using namespace plrt;
using namespace plrt::io;

namespace {

inline uint32_t word_at(uint32_t address) {
    uint32_t w;
    std::memcpy(&w, reinterpret_cast<const void*>(uintptr_t(address)), 4);
    return w;
}

// The stack walk gives up after this many frames, and the ON-area chain after this many blocks.
inline constexpr int kMostFrames = 4096, kMostBlocks = 4096;

// Whether a procedure trailer is a compiled PL/I routine's: eyecatcher "KVA", a handler, not a
// library routine, and a routine information block (which locates its ON area).
bool compiled_pli(const ProcedureTrailer* t) {
    return t && std::memcmp(t->eyecatcher, "KVA", 3) == 0 && !(t->flags & kProcNoHandler) &&
           !(t->pli_word & kPliLibrary) && t->routine_info;
}

// The nearest compiled PL/I routine on the stack: its frame and trailer; false when there is none.
bool nearest_routine(uint32_t* routine_frame, const ProcedureTrailer** trailer) {
    uint32_t frame = uint32_t(uintptr_t(__builtin_frame_address(0)));
    uint32_t code = uint32_t(uintptr_t(&nearest_routine));
    for (int guard = 0; guard < kMostFrames; ++guard) {
        uint32_t caller = 0, caller_code = 0;
        ProcedureTrailer* t = nullptr;
        _ZAR2WALK(&frame, &code, &caller, &caller_code, &t);
        if (!caller)
            return false;
        if (compiled_pli(t)) {
            *routine_frame = caller;
            *trailer = t;
            return true;
        }
        frame = caller;
        code = caller_code;
    }
    return false;
}

// The frame of the block that owns the entry's variable; 0 when no PL/I routine is on the stack
// or none of its blocks carries the entry's block number.
uint32_t block_frame(const DataSymbol* e) {
    uint32_t frame;
    const ProcedureTrailer* t;
    if (!nearest_routine(&frame, &t))
        return 0;
    const auto offset = int32_t(word_at(uint32_t(uintptr_t(t->routine_info))));
    uint32_t area = frame + uint32_t(offset);
    for (int level = 0; area && level < kMostBlocks; ++level) {
        if (*reinterpret_cast<const uint8_t*>(uintptr_t(area) + 0x0a) == e->block)
            return word_at(area + 0x0c);
        area = word_at(area + 0x10);
    }
    return 0;
}

// The frame, searched once for the entry when a class needs it.
struct Frame {
    const DataSymbol* entry;
    uint32_t frame = 0;
    bool searched = false;
    bool missing = false;
    uint32_t get() {
        if (!searched) {
            searched = true;
            frame = block_frame(entry);
            missing = frame == 0;
        }
        return frame;
    }
};

// The variable's address by its address class; false when it has none (a CONTROLLED variable
// without an allocation, or a frame that cannot be found).
bool address_of(const DataSymbol* e, Frame& frame, uint32_t* address) {
    const uint32_t w = e->address_word;
    uint32_t p;
    switch (e->classes & 0x0F) {
    case 1: case 5: *address = word_at(w); return true;
    case 2: *address = w; return true;
    case 4: *address = frame.get() + w; return !frame.missing;
    case 6:
        p = word_at(w);
        *address = p ? word_at(p) : 0;
        return p != 0;
    case 7:
        if (!frame.get())
            return false;
        *address = word_at(word_at(frame.frame + w));
        return true;
    case 8:
        if (!frame.get())
            return false;
        p = word_at(word_at(frame.frame + w));
        *address = p ? word_at(p) : 0;
        return p != 0;
    default:
        if (!frame.get())
            return false;
        *address = word_at(frame.frame + w);
        return true;
    }
}

// The descriptor by the entry's descriptor class (0 for none).
uint32_t descriptor_of(const DataSymbol* e, Frame& frame) {
    const uint32_t d = e->descriptor_word, w = e->address_word;
    uint32_t p;
    switch (e->classes & 0xF0) {
    case 0x00: return 0;
    case 0x10: return word_at(d);
    case 0x20: return d;
    case 0x40: return frame.get() ? frame.frame + d : 0;
    case 0x60:
        p = word_at(w);
        return p ? p + 4 : 0;
    case 0x80:
        if (!frame.get())
            return 0;
        p = word_at(word_at(frame.frame + w));
        return p ? p + 4 : 0;
    default: return frame.get() ? word_at(frame.frame + d) : 0;
    }
}

const DataSymbol* level1_of(const DataSymbol* e) {
    for (int guard = 0; (e->flags & kSymMember) && guard < 256; ++guard)
        e = containing(e);
    return e;
}

bool unaligned_bit(const uint8_t* type) {
    return (type[0] == kTypeBit || type[0] == kTypeBitVarying) && (type[1] & 0x01);
}

// Copies the dimensions of `from` into `to`, from position *at backwards (never before 0).
void copy_dimensions(const ArrayDescriptor* from, ArrayDescriptor* to, uint32_t* at, bool bits) {
    for (uint32_t k = from->dimensions > kMostDimensions ? kMostDimensions : from->dimensions; k > 0 && *at > 0; --k) {
        ArrayDimension d = from->dim[k - 1];
        if (bits)
            d.multiplier = int32_t(uint32_t(d.multiplier) * 8);
        to->dim[--*at] = d;
    }
}

// The array descriptor of a member whose dimensions come from its containing levels, built in
// the work area; the address grows by the member's offset.
const void* inherited_descriptor(const DataSymbol* e, uint32_t* address, LocationArea* area) {
    const DataSymbol* level1 = level1_of(e);
    Frame frame{level1};
    const uint32_t base = descriptor_of(level1, frame);
    if (!base)
        return nullptr;
    auto* built = reinterpret_cast<ArrayDescriptor*>(area->bytes);
    std::memset(area->bytes, 0, sizeof area->bytes);
    std::memcpy(built, reinterpret_cast<const void*>(uintptr_t(base)), 4);
    built->compiler[0] = kDescriptorArray;
    const uint32_t n = e->dimensions > kMostDimensions ? kMostDimensions : e->dimensions;
    built->dimensions = n;
    const uint8_t* type = value_descriptor_of(e);
    const bool bits = unaligned_bit(type);
    uint32_t at = n;
    const DataSymbol* level = e;
    for (int guard = 0; guard < 256; ++guard) {
        if (!((level->flags & kSymInherited) || (level->flags & (kSymMember | kSymOwnDimensions)) ==
                                                     (kSymMember | kSymOwnDimensions)))
            break;
        if (level->flags & kSymOwnDimensions) {
            const auto* own = reinterpret_cast<const ArrayDescriptor*>(uintptr_t(base + level->member_slot + 4));
            copy_dimensions(own, built, &at, bits && !unaligned_bit(value_descriptor_of(level)));
        }
        if (!(level->flags & kSymMember))
            break;
        level = containing(level);
    }
    const auto* base_descriptor = reinterpret_cast<const ArrayDescriptor*>(uintptr_t(base));
    if (base_descriptor->compiler[0] == kDescriptorArray)
        copy_dimensions(base_descriptor, built, &at, bits);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i)
        sum += uint32_t(built->dim[i].lower) * uint32_t(built->dim[i].multiplier);
    built->virtual_origin = int32_t(sum);
    *address += word_at(base + e->member_slot);
    if (type[0] >= kTypeCharacter && type[0] <= 31) {
        uint32_t at_string = base + e->member_slot + 4;
        if (e->flags & kSymOwnDimensions) {
            const uint32_t own = word_at(at_string + 8);
            at_string += 16 + 12 * (own > kMostDimensions ? kMostDimensions : own);
        }
        std::memcpy(&built->dim[n], reinterpret_cast<const void*>(uintptr_t(at_string)), 8);
    }
    return built;
}

// The ERROR of a variable that has no storage, by the statement's kind.
void raise_not_allocated(FileRequest* request) {
    const auto* s = static_cast<const StreamStatementBlock*>(request->operand);
    const bool get = (s->statement_flags & kStmtGet) != 0;
    PliConditionBlock* b = convert::current_condition_block();
    b->code = kCondError;
    b->oncount = 0;
    if (s->statement_flags & kStmtString) {
        b->family = 229;
        b->subcode = get ? 65 : 67;
        b->qualifier = nullptr;
        b->valid_strings = 0;
    } else {
        static const uint8_t kEmpty = 0;
        b->family = 203;
        b->subcode = get ? 1 : 2;
        b->qualifier = request->file;
        PliOnString& key = convert::on_string(b, convert::kOnKey);
        key.address = &kEmpty;
        key.descriptor = StringDescriptor{kDescriptorString, kStrCharacter, 0, 0, 0};
        b->valid_strings = kValidOnFile | kValidOnKey;
    }
    b->valid_values = uint8_t(s->statement_flags & kStmtString ? kValidOnLoc : (kValidOnCount | kValidOnLoc));
    signal_condition_block(b);
}

}  // namespace

const void* plrt::io::nearest_routine_information() {
    uint32_t frame;
    const ProcedureTrailer* t;
    return nearest_routine(&frame, &t) ? t->routine_info : nullptr;
}

extern "C" {

void KVABSWLK(const DataSymbol* e, uint8_t** address_out, const void** descriptor_out, LocationArea* area,
              FileRequest* request) {
    Frame frame{e};
    uint32_t address = 0;
    const void* descriptor = nullptr;
    if (!address_of(e, frame, &address)) {
        *address_out = nullptr;
        *descriptor_out = nullptr;
        raise_not_allocated(request);
        return;
    }
    if ((e->flags & (kSymMember | kSymInherited)) == (kSymMember | kSymInherited)) {
        descriptor = inherited_descriptor(e, &address, area);
    } else {
        const DataSymbol* owner = (e->flags & kSymThroughLevel1) ? level1_of(e) : e;
        Frame owner_frame{owner};
        uint32_t d = descriptor_of(owner, owner == e ? frame : owner_frame);
        if ((e->flags & kSymMember) && d) {
            d += e->member_slot;
            address += word_at(d);
            d += 4;
        }
        descriptor = reinterpret_cast<const void*>(uintptr_t(d));
    }
    *address_out = reinterpret_cast<uint8_t*>(uintptr_t(address));
    *descriptor_out = descriptor;
}

void KVABSVAR(void* const* pair, DataStep* step) {
    auto* base = static_cast<uint8_t*>(pair[0]);
    const auto* a = static_cast<const ArrayDescriptor*>(pair[1]);
    const uint32_t n = a->dimensions > kMostDimensions ? kMostDimensions : a->dimensions;
    const auto* element_descriptor = static_cast<const StringDescriptor*>(a->element_descriptor());
    const bool bits = step->value_descriptor && unaligned_bit(step->value_descriptor);
    // Offsets wrap as the machine's address arithmetic does.
    auto address_element = [&] {
        uint32_t t = 0;
        for (uint32_t i = 0; i < n; ++i)
            t += uint32_t(step->subscripts[i]) * uint32_t(a->dim[i].multiplier);
        t -= uint32_t(a->virtual_origin);
        if (bits) {
            const int64_t at = int64_t(step->first_bit_offset) + int32_t(t);
            const int64_t bytes = at >= 0 ? at / 8 : -((7 - at) / 8);
            step->bit_offset = uint8_t(at - bytes * 8);
            step->element = reinterpret_cast<uint8_t*>(uintptr_t(base) + uint32_t(bytes));
        } else {
            step->element = reinterpret_cast<uint8_t*>(uintptr_t(base) + t);
        }
    };
    auto check = [&] {
        for (uint32_t i = 0; i < n; ++i) {
            const int32_t s = step->subscripts[i], lower = a->dim[i].lower;
            if (s < lower || int64_t(s) > int64_t(lower) + a->dim[i].extent - 1) {
                step->failing_dimension = uint8_t(i + 1);
                step->error = 1;
                return false;
            }
        }
        return true;
    };
    bool addressed = true;
    if (step->flags & kStepFirst) {
        for (uint32_t i = 0; i < n; ++i)
            step->subscripts[i] = a->dim[i].lower;
        step->element = base;
        if (bits)
            step->bit_offset = step->first_bit_offset = element_descriptor->bit_offset;
    } else if (step->flags & kStepCheck) {
        addressed = check();
        if (addressed)
            address_element();
    } else {
        addressed = check();
        if (addressed) {
            uint32_t i = n;
            for (; i > 0; --i) {
                const ArrayDimension& d = a->dim[i - 1];
                if (int64_t(step->subscripts[i - 1]) < int64_t(d.lower) + d.extent - 1) {
                    ++step->subscripts[i - 1];
                    break;
                }
                step->subscripts[i - 1] = d.lower;
            }
            if (i == 0)
                step->flags |= kStepPassedLast;
            else
                address_element();
        }
    }
    if (bits && step->element_string) {
        auto* buffer = const_cast<StringDescriptor*>(step->element_string);
        if (buffer != element_descriptor)
            *buffer = StringDescriptor{kDescriptorString,
                                       uint8_t(step->value_descriptor[0] == kTypeBitVarying ? kStrBitVarying : kStrBit),
                                       step->bit_offset, 0, element_descriptor->length};
    } else {
        step->element_string = element_descriptor;
    }
}

}  // extern "C"
