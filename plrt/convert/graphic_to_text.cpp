// GRAPHIC sources: to CHARACTER through the mixed-text normaliser, and through a CHARACTER
// VARYING staging string to arithmetic values, BIT and character PICTURE targets. Each entry
// owns the GRAPHIC form of the CONVERSION protocol (ONGSOURCE, context bit 0x10) and a retry
// point that restarts it after its set-up; a CONVERSION inside the character conversion reports
// the entry's preset subcode.
#include <cstring>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/mixed_text.h"
#include "convert/operands.h"
#include "convert/string_forms.h"
#include "rbcore/services.h"
#include "rt/pli_process.h"

namespace plrt::convert {
namespace {

inline constexpr uint8_t kCharType[2] = {kTypeCharacter, 0};
// The longest GRAPHIC text the staging strings take: the longest PL/I string.
inline constexpr uint32_t kMaxStaged = 32767;

template <class C>
struct GraphicEntries {
    // GRAPHIC to CHARACTER. The double-byte characters are reduced to their single-byte
    // equivalents (for the host family in code page 037) a piece at a time (the normaliser in double-byte mode, string contents, a final
    // blank kept) straight into the target; a character without one, or a text that the
    // normaliser shortened, raises CONVERSION 67 and the characters produced are assigned.
    static void gca(const uint32_t* args, const RetryPoint* retry, int) {
        if (!usable(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[2]), kGraphicStrings) ||
            !usable(reinterpret_cast<const void*>(args[3]), reinterpret_cast<const StringDescriptor*>(args[5]), kCharacterStrings))
            return;
        const Graphic g = graphic_source(reinterpret_cast<const void*>(args[0]), reinterpret_cast<const StringDescriptor*>(args[2]));
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[5]);
        PliConditionBlock* b = current_condition_block();
        const uint32_t limit = td->length;
        uint8_t* data = static_cast<uint8_t*>(target) + (td->type == kStrCharVarying ? 2 : 0);
        bool was = b->conversion_context & kContextGraphic;
        uint64_t produced = 0;
        if (g.length > 0) {
            was = graphic_conversion_setup(b, g.data, g.length, retry);
            b->pending_conversion = kNoPendingSubcode;
            const NlsEntry* nls = graphic_table();
            KVAPPTCA.nls_current = nls->mapping;
            constexpr uint32_t kPiece = 2048;  // characters
            uint8_t out[2 * kPiece];
            NormaliserRequest r{};
            r.table = nls;
            r.reduction = KVAPPTCA.nls_second ? static_cast<const NlsReduction*>(KVAPPTCA.nls_second) : &KVAXNLX;
            for (uint32_t done = 0; done < g.length;) {
                const uint32_t n = g.length - done < kPiece ? g.length - done : kPiece;
                r.source = r.origin = g.data + 2 * size_t(done);
                r.source_length = int32_t(2 * n);
                r.target = out;
                r.mode = kNrmDoubleMode | kNrmKeepBlank;
                r.source_flags = kNrmStringContents;
                KVAPNRM(&r);
                const uint32_t got = uint32_t(r.result_length);
                // The single bytes of the tables are ASCII: host text gets them in code page 037.
                if constexpr (C::kHost)
                    _ZAR2CA2E(out, out, got);
                if (produced < limit) {
                    const uint64_t room = limit - produced;
                    std::memcpy(data + produced, out, got < room ? got : size_t(room));
                }
                produced += got;
                done += n;
            }
            if (produced != g.length)
                conversion_raise(b, g.data, 67);
        }
        uint32_t n = produced > limit ? limit : uint32_t(produced);
        graphic_conversion_end(b, was);
        if (produced > limit)
            raise_stringsize();
        string_target(target, td, n, 1);
        if (td->type == kStrCharacter && n < limit)
            std::memset(data + n, C::blank, limit - n);
    }

    static void gca_call(const void* s, const StringDescriptor* sd, void* t, const StringDescriptor* td) {
        if constexpr (C::kHost)
            _KVAPHGCA(s, nullptr, sd, t, nullptr, td);
        else
            _KVAPCGCA(s, nullptr, sd, t, nullptr, td);
    }

    // The pattern of the GRAPHIC to arithmetic, BIT and character PICTURE entries: the GRAPHIC
    // text (at most kMaxStaged characters; STRINGSIZE for more) staged as CHARACTER VARYING,
    // then converted with the preset subcode by `convert`.
    template <class Convert>
    static void staged(const uint32_t* args, const RetryPoint* retry, uint8_t subcode, Convert convert) {
        const auto* sd = reinterpret_cast<const StringDescriptor*>(args[2]);
        if (!usable(reinterpret_cast<const void*>(args[0]), sd, kGraphicStrings))
            return;
        Graphic g = graphic_source(reinterpret_cast<const void*>(args[0]), sd);
        if (g.length > kMaxStaged) {
            raise_stringsize();
            g.length = kMaxStaged;
        }
        PliConditionBlock* b = current_condition_block();
        const bool was = graphic_conversion_setup(b, g.data, g.length, retry);
        uint8_t staging[2 + 2 * size_t(g.length) + 2];
        const StringDescriptor varying{kDescriptorString, kStrCharVarying, 0, 0, 2 * g.length};
        if (g.length == 0) {
            staging[0] = staging[1] = 0;
        } else {
            const StringDescriptor graphic{kDescriptorString, kStrGraphic, 0, 0, g.length};
            gca_call(g.data, &graphic, staging, &varying);
        }
        b->pending_conversion = subcode;
        convert(staging, &varying);
        b->pending_conversion = kNoPendingSubcode;
        graphic_conversion_end(b, was);
    }

    static void gaa(const uint32_t* args, const RetryPoint* retry, int) {
        void* target = reinterpret_cast<void*>(args[3]);
        const auto* td = reinterpret_cast<const ArithDescriptor*>(args[4]);
        if (!usable_arithmetic(target, td))
            return;
        staged(args, retry, 52, [&](const uint8_t* text, const StringDescriptor* d) {
            if constexpr (C::kHost)
                _KVAPHCAA(text, kCharType, d, target, td);
            else
                _KVAPCCAA(text, kCharType, d, target, td);
        });
    }

    static void gba(const uint32_t* args, const RetryPoint* retry, int) {
        void* target = reinterpret_cast<void*>(args[3]);
        const void* tt = reinterpret_cast<const void*>(args[4]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[5]);
        if (!usable(target, td, kBitStrings))
            return;
        staged(args, retry, 55, [&](const uint8_t* text, const StringDescriptor* d) {
            if constexpr (C::kHost)
                _KVAPHCBA(text, kCharType, d, target, tt, td);
            else
                _KVAPCCBA(text, kCharType, d, target, tt, td);
        });
    }

    static void gqa(const uint32_t* args, const RetryPoint* retry, int) {
        void* target = reinterpret_cast<void*>(args[3]);
        const void* tt = reinterpret_cast<const void*>(args[4]);
        const auto* td = reinterpret_cast<const StringDescriptor*>(args[5]);
        if (!usable(target, td, kCharacterStrings) || !usable(tt))
            return;
        staged(args, retry, 58, [&](const uint8_t* text, const StringDescriptor* d) {
            if constexpr (C::kHost)
                _KVAPHCQA(text, kCharType, d, target, tt, td);
            else
                _KVAPCCQA(text, kCharType, d, target, tt, td);
        });
    }
};

using GN = GraphicEntries<NativeChars>;
using GH = GraphicEntries<HostChars>;

}  // namespace
}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
#define GRAPHIC_BODY(fn)                                                                                         \
    __attribute__((visibility("hidden"))) void convert_##fn##_native_body(const uint32_t* a, const RetryPoint* r, int s) { \
        GN::fn(a, r, s);                                                                                          \
    }                                                                                                             \
    __attribute__((visibility("hidden"))) void convert_##fn##_host_body(const uint32_t* a, const RetryPoint* r, int s) {   \
        GH::fn(a, r, s);                                                                                          \
    }
GRAPHIC_BODY(gca)
GRAPHIC_BODY(gaa)
GRAPHIC_BODY(gba)
GRAPHIC_BODY(gqa)
#undef GRAPHIC_BODY
}
