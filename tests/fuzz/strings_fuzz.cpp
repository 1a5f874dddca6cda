// Fuzz driver of the string conversions that read outside data: mixed single-byte and
// double-byte text and GRAPHIC text (the normaliser KVAPNRM in both modes and every flag, the
// CHARACTER and GRAPHIC entries both ways, GRAPHIC to a number), text to BIT and to a character
// PICTURE, and the bit move of arbitrary offsets and lengths. Byte 0 chooses the routine and its
// target length, byte 1 its flags; the rest is the source, copied into storage of exactly its
// size, and every target is exactly its size, so that a read or a write past either is caught.
// Raised conditions are counted and the entries continue, as after a normal return of an
// ON-unit.
#include <cstdlib>
#include <cstring>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/control/raise.h"
#include "plrt/convert/convert_internal.h"
#include "plrt/convert/mixed_text.h"
#include "rt/x87.h"
#include "raise_counter.h"
#include "service_recorders.h"


extern "C" const char* const fuzz_dictionary[] = {"'", "''", "\x81\x40", "\x82\x60", "\xFA\x56", "\x88", "0", "1",
                                                  "10", "A", "a", "\x40", "\x7D", "\xF0\xF1", nullptr};

namespace {

uint8_t* copy(const uint8_t* p, size_t n) {
    uint8_t* c = static_cast<uint8_t*>(std::malloc(n ? n : 1));
    std::memcpy(c, p, n);
    return c;
}

// A target string type by two flag bits, and its size for l units of `unit` bytes.
StringDescriptor target_of(uint8_t bits, bool graphic, uint32_t l, size_t* size) {
    static const uint8_t kChar[3] = {kStrCharacter, kStrCharVarying, kStrCharNul};
    static const uint8_t kGraphic[3] = {kStrGraphic, kStrGraphicVarying, kStrGraphicNul};
    const int k = bits % 3;
    const StringDescriptor d{kDescriptorString, graphic ? kGraphic[k] : kChar[k], 0, uint8_t(bits & 4 ? kStrPrefixBigEndian : 0), l};
    const size_t unit = graphic ? 2 : 1;
    *size = l * unit + (k == 1 ? 2 : k == 2 ? unit : 0);
    return d;
}

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_condition_block(fuzz::condition_block);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const uint8_t routine = data[0] & 7, l = uint8_t(data[0] >> 3), flags = data[1];
    const uint8_t* text = data + 2;
    const uint32_t n = uint32_t(size - 2);
    uint8_t* source = copy(text, n);
    const StringDescriptor cs{kDescriptorString, kStrCharacter, 0, 0, n};
    const StringDescriptor gs{kDescriptorString, kStrGraphic, 0, 0, n / 2};
    size_t tsize = 0;
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);
    switch (routine) {
    case 0: {  // the normaliser
        plrt::convert::NormaliserRequest r{};
        uint8_t* out = static_cast<uint8_t*>(std::malloc(n + 2));
        r.table = &KVAXNLS[flags & 3];
        r.reduction = &KVAXNLX;
        r.source = r.origin = source;
        r.source_length = int32_t(n);
        r.copy_length = l;
        r.target = out;
        r.content = uint8_t(flags & 0x10);
        r.mode = uint8_t(flags & 0xA0);
        r.source_flags = uint8_t(flags & 0x40 ? 0x80 : 0);
        r.saved_state = uint8_t(flags & 0x08 ? (flags & 0x80 ? 8 : 7) : 0);
        r.state = uint8_t(flags & 0x04 ? 7 : 0);
        r.last_character = 0x2027;
        KVAPNRM(&r);
        if (r.result_length < 0 || uint32_t(r.result_length) > n + 1)
            std::abort();
        std::free(out);
        break;
    }
    case 1: {  // CHARACTER to GRAPHIC
        const StringDescriptor td = target_of(flags, true, l, &tsize);
        uint8_t* t = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
        (flags & 8 ? _KVAPHCGA : _KVAPCCGA)(source, nullptr, &cs, t, nullptr, &td);
        std::free(t);
        break;
    }
    case 2:  // GRAPHIC to CHARACTER, reduced or mixed
    case 3: {
        const StringDescriptor td = target_of(flags, false, l, &tsize);
        uint8_t* t = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
        if (routine == 2)
            (flags & 8 ? _KVAPHGCA : _KVAPCGCA)(source, nullptr, &gs, t, nullptr, &td);
        else
            (flags & 8 ? _KVAPHGCM : _KVAPCGCM)(source, nullptr, &gs, t, nullptr, &td);
        std::free(t);
        break;
    }
    case 4: {  // GRAPHIC to FIXED DECIMAL and to GRAPHIC
        uint8_t packed[8];
        const ArithDescriptor d{kTypeFixedDecimal, kArithDecimal, 9, 130};
        (flags & 8 ? _KVAPHGAA : _KVAPCGAA)(source, nullptr, &gs, packed, &d);
        const StringDescriptor td = target_of(flags, true, l, &tsize);
        uint8_t* t = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
        const StringDescriptor gv{kDescriptorString, kStrGraphicVarying, 0, 0, n > 2 ? (n - 2) / 2 : 0};
        if (n >= 2)
            _KVAPCGGA(source, nullptr, &gv, t, nullptr, &td);
        std::free(t);
        break;
    }
    case 5: {  // text to BIT, fixed or VARYING, at a bit offset
        const bool varying = flags & 1;
        const StringDescriptor td{kDescriptorString, uint8_t(varying ? kStrBitVarying : kStrBit), uint8_t(flags >> 5), 0, l * 8u};
        tsize = (varying ? 2 : 0) + (size_t(l) * 8 + (flags >> 5) + 7) / 8;
        uint8_t* t = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
        (flags & 8 ? _KVAPHCBA : _KVAPCCBA)(source, nullptr, &cs, t, nullptr, &td);
        std::free(t);
        break;
    }
    case 6: {  // text to a character PICTURE of l positions whose codes are the flags' bits
        uint8_t picture[6 + 32] = {12, 0, l, 0, l, 0};
        for (int i = 0; i < l; ++i)
            picture[6 + i] = uint8_t(((flags >> (i % 8)) & 1) * 4 + ((flags >> ((i + 3) % 8)) & 1) * 4);
        const StringDescriptor td{kDescriptorString, kStrCharacter, 0, 0, l};
        uint8_t* t = static_cast<uint8_t*>(std::malloc(l ? l : 1));
        (flags & 8 ? _KVAPHCQA : _KVAPCCQA)(source, nullptr, &cs, t, picture, &td);
        std::free(t);
        break;
    }
    default: {  // the bit move: the first bytes give the lengths and offsets, the rest the bits
        // The source's bits after its prefix and its bit offset.
        const uint32_t room = n * 8u, used = uint32_t(flags >> 5) + (flags & 1 ? 16 : 0);
        if (room < used)
            break;
        const StringDescriptor sd{kDescriptorString, uint8_t(flags & 1 ? kStrBitVarying : kStrBit), uint8_t(flags >> 5), 0,
                                  room - used};
        const StringDescriptor td{kDescriptorString, uint8_t(flags & 2 ? kStrBitVarying : kStrBit), uint8_t((flags >> 2) & 7), 0,
                                  l * 4u};
        tsize = (flags & 2 ? 2 : 0) + (size_t(l) * 4 + ((flags >> 2) & 7) + 7) / 8;
        uint8_t* t = static_cast<uint8_t*>(std::malloc(tsize ? tsize : 1));
        _KVAPCBBA(source, nullptr, &sd, t, nullptr, &td);
        std::free(t);
        break;
    }
    }
    std::free(source);
    if (x87::control_word() != 0x037F)
        std::abort();
    fuzz::condition_block()->conversion_context = 0;
    fuzz::condition_block()->pending_conversion = 0xFF;
    return 0;
}
