// The C++ half of the compiled-code kit: data that tests build at run time as compiled code
// would (descriptors, VARYING strings), and readers for what kit.inc laid (procedure ranges,
// trailers, saved registers, frames). Header-only, so that any test or fixture can use it.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "rt/descriptors.h"
#include "rt/module.h"

namespace kit {

// ---- Procedure ranges and trailers ----

// The trailer of pair i of a filled module information block: code base + end offset.
inline const ProcedureTrailer* trailer_of(const ModuleInfoBlock& mib, uint32_t i) {
    return reinterpret_cast<const ProcedureTrailer*>(mib.code_base + mib.ranges[i].end);
}

// The start address of pair i.
inline const uint8_t* start_of(const ModuleInfoBlock& mib, uint32_t i) {
    return mib.code_base + mib.ranges[i].start;
}

// The first pair (in table order) whose [start, end) holds the address, as the core searches;
// -1 when the address is outside the module or in no pair.
inline int find_range(const ModuleInfoBlock& mib, const void* address) {
    const uint8_t* a = static_cast<const uint8_t*>(address);
    if (a < mib.code_base || a >= mib.code_end)
        return -1;
    const uint32_t offset = static_cast<uint32_t>(a - mib.code_base);
    for (uint32_t i = 0; i < mib.range_count(); ++i)
        if (offset >= mib.ranges[i].start && offset < mib.ranges[i].end)
            return static_cast<int>(i);
    return -1;
}

inline const ProcedureTrailer* trailer_for(const ModuleInfoBlock& mib, const void* address) {
    int i = find_range(mib, address);
    return i < 0 ? nullptr : trailer_of(mib, static_cast<uint32_t>(i));
}

inline std::string eyecatcher(const ProcedureTrailer& t) {
    return std::string(t.eyecatcher, strnlen(t.eyecatcher, sizeof t.eyecatcher));
}

inline std::string name_of(const ProcedureTrailer& t) {
    return t.name ? std::string(t.name) : std::string();
}

// ---- Frames ----

enum class Reg { ebx, edi, esi };

inline uint32_t saved_register_count(uint32_t flags) {
    return ((flags & kProcSavesEbx) != 0) + ((flags & kProcSavesEdi) != 0) + ((flags & kProcSavesEsi) != 0);
}

// Where a procedure with a standard frame saved a register: starting 4 bytes below the frame
// pointer (and below the fixed frame too, unless the registers lie directly below the frame
// pointer), EBX, then EDI, then ESI, each only when flagged. NULL when not saved.
inline const uint32_t* saved_register_slot(const void* frame, const ProcedureTrailer& t, Reg reg) {
    const uint8_t* slot = static_cast<const uint8_t*>(frame) - 4;
    if (!(t.flags & kProcSavesBelowEbp))
        slot -= t.frame_size;
    const uint32_t order[3] = {kProcSavesEbx, kProcSavesEdi, kProcSavesEsi};
    const uint32_t wanted = order[static_cast<int>(reg)];
    for (uint32_t flag : order) {
        if (!(t.flags & flag))
            continue;
        if (flag == wanted)
            return reinterpret_cast<const uint32_t*>(slot);
        slot -= 4;
    }
    return nullptr;
}

// A procedure's stack pointer at a call it makes: frame pointer - frame size - 4 per saved
// register - the variable part's size (read from the frame with kProcVariableSizeInFrame);
// with a variable part of unknown size, the called procedure's frame pointer + 8.
inline uintptr_t stack_pointer_at_call(const void* frame, const ProcedureTrailer& t, const void* callee_frame) {
    const uintptr_t fp = reinterpret_cast<uintptr_t>(frame);
    if ((t.flags & kProcVariablePart) && !(t.flags & kProcVariableSizeInFrame))
        return reinterpret_cast<uintptr_t>(callee_frame) + 8;
    uintptr_t sp = fp - t.frame_size - 4 * saved_register_count(t.flags);
    if (t.flags & kProcVariablePart)
        sp -= *reinterpret_cast<const uint32_t*>(fp + t.variable_size_offset);
    return sp;
}

// A standard frame's saved frame pointer and return address.
inline void* caller_frame(const void* frame) { return *static_cast<void* const*>(frame); }
inline void* return_address(const void* frame) { return static_cast<void* const*>(frame)[1]; }

// ---- Descriptors and values ----

inline StringDescriptor string_descriptor(StringType type, uint32_t length, uint8_t bit_offset = 0,
                                          uint8_t flags = 0) {
    return StringDescriptor{kDescriptorString, type, bit_offset, flags, length};
}

inline ArithDescriptor arith_descriptor(ConversionType type, uint8_t flags, uint8_t precision, int scale = 0) {
    return ArithDescriptor{type, flags, precision, static_cast<uint8_t>(scale + 128)};
}

// An array descriptor with its dimensions and element descriptor, in one buffer laid as compiled
// code lays it. Multipliers are given (compiled code computes them for its storage layout);
// the virtual origin is their sum of lower bound x multiplier.
class ArrayDescriptorImage {
public:
    struct Dim { int32_t lower; int32_t extent; int32_t multiplier; };

    template <typename Element>
    ArrayDescriptorImage(uint32_t element_length, std::initializer_list<Dim> dims, const Element& element,
                         uint8_t padding = 0) {
        bytes_.resize(sizeof(ArrayDescriptor) + dims.size() * sizeof(ArrayDimension) + sizeof(Element));
        auto* d = reinterpret_cast<ArrayDescriptor*>(bytes_.data());
        d->padding = padding;
        d->element_length = element_length;
        d->dimensions = static_cast<uint32_t>(dims.size());
        int32_t origin = 0;
        uint32_t i = 0;
        for (const Dim& dim : dims) {
            d->dim[i++] = ArrayDimension{dim.lower, dim.extent, dim.multiplier};
            origin += dim.lower * dim.multiplier;
        }
        d->virtual_origin = origin;
        std::memcpy(bytes_.data() + sizeof(ArrayDescriptor) + dims.size() * sizeof(ArrayDimension), &element,
                    sizeof(Element));
    }

    const ArrayDescriptor* get() const { return reinterpret_cast<const ArrayDescriptor*>(bytes_.data()); }
    size_t size() const { return bytes_.size(); }

private:
    std::vector<uint8_t> bytes_;
};

// A CHARACTER VARYING value: 2-byte length (little-endian), then the text.
inline std::vector<uint8_t> varying(std::string_view text) {
    std::vector<uint8_t> v(2 + text.size());
    v[0] = static_cast<uint8_t>(text.size() & 0xFF);
    v[1] = static_cast<uint8_t>(text.size() >> 8);
    std::memcpy(v.data() + 2, text.data(), text.size());
    return v;
}

}  // namespace kit
