// The numeric picture editor KVABCZIQ (native) and KVAPHZIQ (host): an edit record to the
// character image of a numeric picture, for every conversion whose target is a numeric PICTURE.
// The digits are aligned on the picture's point (truncated, never rounded), then each item of
// the descriptor writes its position: digits, zero suppression, drifting signs and currency
// symbols (placed left of the first significant digit when their field closes), insertion
// characters, CR and DB, the exponent. SIZE when a significant digit lies left of the picture's
// first digit position, or the exponent needs more positions than the field has.
#include <cstring>
#include <type_traits>

#include "control/condition_block.h"
#include "convert/charset.h"
#include "convert/convert_internal.h"
#include "convert/picture.h"

namespace plrt::convert {

template <class C, class P>
struct Editor {
    static constexpr int kOut = 320;

    static uint8_t overpunch(uint8_t digit, bool positive) {
        const int v = digit - C::zero;
        if (v <= 0 || v > 9)
            return positive ? P::open_brace : P::close_brace;
        return uint8_t((positive ? P::letter_a : P::letter_j) + v - 1);
    }

    static void edit(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
        const auto* h = reinterpret_cast<const PictureHeader*>(picture);
        const int p = h->precision, length = h->image_length;
        const bool is_float = h->type == kTypeFloatPicture;
        if (p > (is_float ? kMaxFloatPictureDigits : kMaxFixedPictureDigits)) {
            // Not a descriptor of the analyser: more digit positions than the record holds.
            std::memset(image, C::blank, length);
            raise_error(kFamilyPicture, 8);
            return;
        }
        // The digit buffer: the p digits of the picture (and, for a float picture, the
        // exponent's sign and four digits).
        uint8_t buf[kMaxFixedPictureDigits + 8];
        const uint8_t* rd = r->digits;
        int first = 0;  // 1-based index of the first significant record digit, 0 for none
        for (int i = 0; i < 31; ++i)
            if (rd[i] != C::zero) {
                first = i + 1;
                break;
            }
        const int nsig = first ? 32 - first : 0;
        bool zero = true;
        int ndigits = p;
        if (!is_float) {
            const int64_t base = int64_t(32) - r->scale - p + h->scale();
            for (int j = 0; j < p; ++j) {
                const int64_t idx = base + j;
                buf[j] = idx >= 1 && idx <= 31 ? rd[idx - 1] : C::zero;
                zero &= buf[j] == C::zero;
            }
            if (first != 0 && first < base)
                raise_size();
        } else {
            zero = first == 0;
            int64_t e = 0;
            for (int j = 0; j < p; ++j)
                buf[j] = !zero && first + j <= 31 ? rd[first - 1 + j] : C::zero;
            if (!zero)
                e = int64_t(nsig) - r->scale - p + h->scale();
            buf[p] = e < 0 ? C::minus : C::plus;
            uint64_t m = uint64_t(e < 0 ? -e : e) % 10000;
            for (int j = 4; j >= 1; --j, m /= 10)
                buf[p + j] = uint8_t(C::zero + m % 10);
            ndigits = p + 5;
        }
        write_image(buf, ndigits, zero, zero ? C::plus : r->sign, image, h);
    }

    // Edits the digit buffer (the picture's p digits, then for a float picture the exponent's
    // sign and four digits) into the image. A descriptor with a currency text is edited in a
    // frame buffer, since closing a drifting currency field moves the characters after it.
    static void write_image(const uint8_t* buf, int ndigits, bool zero, uint8_t sign, uint8_t* image,
                            const PictureHeader* h) {
        const int length = h->image_length;
        const int p = h->precision;
        const bool is_float = h->type == kTypeFloatPicture;
        uint8_t fill = (h->field_flags & kFieldAsterisk) ? P::star : C::blank;
        if (zero && (h->field_flags & kFieldAllSuppressed)) {
            std::memset(image, fill, length);
            return;
        }
        uint8_t frame[kOut];
        const bool has_currency = h->item_count > 0 && h->items[0] == kItemCurrencyDefinition;
        uint8_t* out = has_currency ? frame : image;
        const int limit = has_currency ? kOut : length;
        int o = 0, k = 0;
        bool significance = false, drifting = false, currency_drift = false;
        uint8_t drift_char = C::blank;
        int drift_pos = 0;
        const uint8_t* currency = nullptr;
        int currency_n = 0;
        auto put = [&](uint8_t c) {
            if (o < limit)
                out[o] = c;
            ++o;
        };
        auto next = [&]() -> uint8_t { return k < ndigits ? buf[k++] : C::zero; };
        auto close = [&]() {
            if (!drifting)
                return;
            drifting = false;
            if (!currency_drift) {
                if (drift_pos < limit)
                    out[drift_pos] = drift_char;
                return;
            }
            currency_drift = false;
            const int shift = currency_n - 1;
            if (currency_n <= 0 || o + shift > limit || drift_pos >= o)
                return;
            if (shift > 0)
                std::memmove(out + drift_pos + 1 + shift, out + drift_pos + 1, o - drift_pos - 1);
            std::memcpy(out + drift_pos, currency, currency_n);
            o += shift;
        };

        const uint8_t* items = h->items;
        const int count = h->item_count;
        // Threaded dispatch: each item's code jumps to the next item's label itself.
        static const void* const kLabel[38] = {&&L_kItem9, &&L_kItemY, &&L_kItemZ, &&L_kItemStar, &&L_kItemE, &&L_kItemK, &&L_kItemT, &&L_kItemI, &&L_kItemR, &&L_kItemCR, &&L_kItemDB, &&L_kItemB, &&L_kItemSLast, &&L_kItemSFloat, &&L_kItemSStatic, &&L_kItemPlusLast, &&L_kItemPlusFloat, &&L_kItemPlusStatic, &&L_kItemMinusLast, &&L_kItemMinusFloat, &&L_kItemMinusStatic, &&L_kItemDollarLast, &&L_kItemDollarFloat, &&L_kItemDollarStatic, &&L_kItemSlashLast, &&L_kItemSlashFloat, &&L_kItemSlashStatic, &&L_kItemPointLast, &&L_kItemPointFloat, &&L_kItemPointStatic, &&L_kItemCommaLast, &&L_kItemCommaFloat, &&L_kItemCommaStatic, &&L_kItemV, &&L_kItemCurrencyLast, &&L_kItemCurrencyFloat, &&L_kItemCurrencyStatic, &&L_kItemCurrencyDefinition};
        int i = -1;
        uint8_t item;
#define DISPATCH()                                                                  \
    do {                                                                            \
        if (++i >= count)                                                           \
            goto done;                                                              \
        item = items[i];                                                            \
        goto *((item & 3) || item > kItemCurrencyDefinition ? &&L_default : kLabel[item >> 2]); \
    } while (0)
        DISPATCH();
        {
            {
            L_kItem9:
                put(next());
                significance = true;
                DISPATCH();
            L_kItemY: {
                const uint8_t d = next();
                put(d == C::zero ? C::blank : d);
                significance |= d != C::zero;
                DISPATCH();
            }
            L_kItemZ:
            L_kItemStar: {
                const uint8_t d = next();
                if (!significance && d == C::zero) {
                    put(fill);
                } else {
                    significance = true;
                    put(d);
                }
                DISPATCH();
            }
            L_kItemT:
                put(overpunch(next(), sign == C::plus));
                significance = true;
                DISPATCH();
            L_kItemI: {
                const uint8_t d = next();
                put(sign == C::plus ? overpunch(d, true) : d);
                significance = true;
                DISPATCH();
            }
            L_kItemR: {
                const uint8_t d = next();
                put(sign == C::minus ? overpunch(d, false) : d);
                significance = true;
                DISPATCH();
            }
            L_kItemCR:
            L_kItemDB: {
                const bool show = sign == C::minus;
                put(show ? (item == kItemCR ? P::upper_c : P::upper_d) : C::blank);
                put(show ? (item == kItemCR ? P::upper_r : P::upper_b) : C::blank);
                DISPATCH();
            }
            L_kItemB: put(C::blank); DISPATCH();
            L_kItemSStatic: put(sign); DISPATCH();
            L_kItemPlusStatic: put(sign == C::plus ? C::plus : C::blank); DISPATCH();
            L_kItemMinusStatic: put(sign == C::minus ? C::minus : C::blank); DISPATCH();
            L_kItemDollarStatic: put(P::dollar); DISPATCH();
            L_kItemSlashStatic: put(P::slash); DISPATCH();
            L_kItemPointStatic: put(C::point); DISPATCH();
            L_kItemCommaStatic: put(P::comma); DISPATCH();
            L_kItemCurrencyStatic:
                for (int j = 0; j < currency_n; ++j)
                    put(currency[j]);
                DISPATCH();
            L_kItemCurrencyDefinition:
                if (i + 1 < count) {
                    currency_n = items[i + 1];
                    if (currency_n > count - i - 2)
                        currency_n = count - i - 2;
                    currency = items + i + 2;
                    i += 1 + currency_n;
                }
                DISPATCH();
            L_kItemV: DISPATCH();
            L_kItemE:
            L_kItemK: {
                close();
                if (item == kItemE)
                    put(P::upper_e);
                fill = (h->exponent_flags & kFieldAsterisk) ? P::star : C::blank;
                significance = false;
                if (!is_float)
                    DISPATCH();
                sign = buf[p];
                const int n = i + 1 < count ? items[++i] : 4;
                int value = 0;
                for (int j = 1; j <= 4; ++j)
                    value = value * 10 + (buf[p + j] - C::zero);
                if ((n == 1 && value > 9) || (n == 2 && value > 99) || (n == 3 && value > 999))
                    raise_size();
                k = p + 1 + (n < 4 ? 4 - n : 0);
                ndigits = p + 5;
                DISPATCH();
            }
            L_kItemSLast: L_kItemSFloat: L_kItemPlusLast: L_kItemPlusFloat:
            L_kItemMinusLast: L_kItemMinusFloat: L_kItemDollarLast: L_kItemDollarFloat:
            L_kItemCurrencyLast: L_kItemCurrencyFloat:
                if (significance) {
                    put(next());
                } else if (drifting) {
                    const uint8_t d = next();
                    if (d == C::zero) {
                        drift_pos = o;
                        put(C::blank);
                    } else {
                        significance = true;
                        put(d);
                    }
                } else {
                    drifting = true;
                    drift_pos = o;
                    put(C::blank);
                    switch (item) {
                    case kItemDollarLast: case kItemDollarFloat: drift_char = P::dollar; break;
                    case kItemPlusLast: case kItemPlusFloat: drift_char = sign == C::plus ? C::plus : C::blank; break;
                    case kItemMinusLast: case kItemMinusFloat: drift_char = sign == C::minus ? C::minus : C::blank; break;
                    case kItemSLast: case kItemSFloat: drift_char = sign; break;
                    default: currency_drift = true; break;
                    }
                }
                DISPATCH();
            L_kItemSlashLast: L_kItemSlashFloat: L_kItemPointLast: L_kItemPointFloat:
            L_kItemCommaLast: L_kItemCommaFloat:
                if (significance) {
                    put(item <= kItemSlashFloat ? P::slash : item <= kItemPointFloat ? C::point : P::comma);
                } else {
                    drift_pos = o;
                    put(fill);
                }
                DISPATCH();
            L_default:
                put(C::blank);
                DISPATCH();
            }
        }
#undef DISPATCH
    done:

        close();
        if (o < length)
            std::memset(out + o, C::blank, length - o);  // a descriptor whose items show fewer positions
        if (has_currency)
            std::memcpy(image, out, length);
    }
};

// The edit plans of fixed pictures. For a fixed picture of digit positions, zero suppression,
// drifting signs and '$', insertion characters, static signs and CR/DB (no Y, no overpunch, no
// currency text), the image depends on the value only through the index f of the first
// non-zero digit and the sign: the positions left of significance are fixed by f, and from
// there each digit stands at its own position. A plan holds, for each f and sign, the image
// the editor writes, and the position of each digit; editing a value is then a copy of that
// image and of its significant digits.
//
// The plans are made by the editor itself, keyed by the descriptor's bytes, and kept for the
// process in a fixed set of slots: a slot is claimed once, filled, then published and never
// changed, so that every thread reads the published plans without a lock. When the slots are
// taken, further pictures are edited item by item.
namespace {

constexpr int kPlanDigits = 24, kPlanImage = 32, kPlanItems = 40, kPlans = 16;
enum : uint8_t { kSlotFree, kSlotBuilding, kSlotReady, kSlotUnused };

struct Plan {
    uint8_t key[8 + kPlanItems];
    uint8_t key_length;
    uint8_t length, precision;
    uint8_t position[kPlanDigits];
    uint8_t image[kPlanDigits + 1][2][kPlanImage];
    // For each f and sign, digit j's position and its character in the image XOR the digit 0
    // for j < f (the positions left of significance, where the digits are all 0), 0 from f
    // on: the image's byte at digit j's position is then digit j XOR this, whatever f is.
    uint8_t place[kPlanDigits + 1][2][kPlanDigits][2];
};

template <class C>
struct PlanSlots {
    static Plan plan[kPlans];
    static uint8_t state[kPlans];
    static int last;  // a hint: the slot found last
};
template <class C> Plan PlanSlots<C>::plan[kPlans];
template <class C> uint8_t PlanSlots<C>::state[kPlans];
template <class C> int PlanSlots<C>::last;

// Byte comparison and copy of a few dozen bytes, four at a time; from 4 bytes on, the last
// word overlaps the one before it rather than a loop over the bytes left.
inline uint32_t word_at(const uint8_t* p) {
    uint32_t w;
    std::memcpy(&w, p, 4);
    return w;
}
inline bool same_bytes(const uint8_t* a, const uint8_t* b, int n) {
    if (n < 4) {
        uint32_t differ = 0;
        for (int i = 0; i < n; ++i)
            differ |= uint32_t(a[i] ^ b[i]);
        return differ == 0;
    }
    uint32_t differ = word_at(a + n - 4) ^ word_at(b + n - 4);
    for (int i = 0; i + 4 < n; i += 4)
        differ |= word_at(a + i) ^ word_at(b + i);
    return differ == 0;
}
inline void copy_bytes(uint8_t* to, const uint8_t* from, int n) {
    if (n < 4) {
        for (int i = 0; i < n; ++i)
            to[i] = from[i];
        return;
    }
    const uint32_t tail = word_at(from + n - 4);
    for (int i = 0; i + 4 < n; i += 4) {
        const uint32_t w = word_at(from + i);
        std::memcpy(to + i, &w, 4);
    }
    std::memcpy(to + n - 4, &tail, 4);
}

bool plannable(const PictureHeader* h) {
    if (h->type != kTypeFixedPicture || h->precision == 0 || h->precision > kPlanDigits ||
        h->image_length > kPlanImage || h->item_count > kPlanItems)
        return false;
    for (int i = 0; i < h->item_count; ++i) {
        const uint8_t item = h->items[i];
        if ((item & 3) || item == kItemY || (item >= kItemE && item <= kItemR) || item >= kItemCurrencyLast)
            return false;
    }
    return true;
}

// Fills the plan; false when the picture does not show every digit at a position of its own.
template <class C, class P>
bool make_plan(Plan& plan, const PictureHeader* h, int key_length) {
    const int p = h->precision, length = h->image_length;
    std::memcpy(plan.key, h, key_length);
    plan.key_length = uint8_t(key_length);
    plan.length = uint8_t(length);
    plan.precision = uint8_t(p);
    uint8_t digits[kPlanDigits];
    for (int f = 0; f <= p; ++f)
        for (int negative = 0; negative < 2; ++negative) {
            std::memset(digits, C::zero, p);
            if (f < p)
                digits[f] = uint8_t(C::zero + 1);
            Editor<C, P>::write_image(digits, p, f == p, f == p || !negative ? C::plus : C::minus,
                                      plan.image[f][negative], h);
        }
    // The digits' positions: with every digit significant (f = 0), the positions at which a
    // change of the digits changes the image, in digit order.
    uint8_t a[kPlanImage], b[kPlanImage];
    std::memset(digits, C::zero + 1, p);
    Editor<C, P>::write_image(digits, p, false, C::plus, a, h);
    std::memset(digits, C::zero + 2, p);
    Editor<C, P>::write_image(digits, p, false, C::plus, b, h);
    int j = 0;
    for (int o = 0; o < length && j < p; ++o)
        if (a[o] != b[o])
            plan.position[j++] = uint8_t(o);
    if (j != p)
        return false;
    for (int f = 0; f <= p; ++f)
        for (int negative = 0; negative < 2; ++negative)
            for (j = 0; j < p; ++j) {
                plan.place[f][negative][j][0] = plan.position[j];
                plan.place[f][negative][j][1] =
                    j < f ? uint8_t(plan.image[f][negative][plan.position[j]] ^ C::zero) : uint8_t(0);
            }
    return true;
}

template <class C>
[[gnu::noinline]] const Plan* find_plan(const PictureHeader* h) {
    using P = std::conditional_t<C::kHost, HostPictureChars, NativePictureChars>;
    using S = PlanSlots<C>;
    const int key_length = 8 + h->item_count;
    const uint8_t* key = reinterpret_cast<const uint8_t*>(h);
    auto matches = [&](int i) {
        return S::plan[i].key_length == key_length && same_bytes(S::plan[i].key, key, key_length);
    };
    for (int i = 0; i < kPlans; ++i) {
        const uint8_t st = __atomic_load_n(&S::state[i], __ATOMIC_ACQUIRE);
        if (st == kSlotReady && matches(i)) {
            __atomic_store_n(&S::last, i, __ATOMIC_RELAXED);
            return &S::plan[i];
        }
        if (st == kSlotUnused && matches(i))
            return nullptr;  // a picture found to have no plan
        if (st != kSlotFree)
            continue;
        if (!plannable(h))
            return nullptr;
        uint8_t expected = kSlotFree;
        if (!__atomic_compare_exchange_n(&S::state[i], &expected, kSlotBuilding, false, __ATOMIC_ACQ_REL,
                                         __ATOMIC_ACQUIRE))
            continue;
        const bool ok = make_plan<C, P>(S::plan[i], h, key_length);
        __atomic_store_n(&S::state[i], ok ? kSlotReady : kSlotUnused, __ATOMIC_RELEASE);
        if (ok)
            __atomic_store_n(&S::last, i, __ATOMIC_RELAXED);
        return ok ? &S::plan[i] : nullptr;
    }
    return nullptr;
}

// The plan of the picture: the slot found last first.
template <class C>
inline const Plan* plan_of(const PictureHeader* h) {
    using S = PlanSlots<C>;
    const int hint = __atomic_load_n(&S::last, __ATOMIC_RELAXED);
    const int key_length = 8 + h->item_count;
    if (__atomic_load_n(&S::state[hint], __ATOMIC_ACQUIRE) == kSlotReady && S::plan[hint].key_length == key_length &&
        same_bytes(S::plan[hint].key, reinterpret_cast<const uint8_t*>(h), key_length))
        return &S::plan[hint];
    return find_plan<C>(h);
}

}  // namespace

// The editor item by item, for the pictures without a plan.
template <class C>
[[gnu::noinline]] void edit_window(const uint8_t* digits, bool zero, uint8_t sign, uint8_t* image, const PictureHeader* h) {
    using P = std::conditional_t<C::kHost, HostPictureChars, NativePictureChars>;
    Editor<C, P>::write_image(digits, h->precision, zero, zero ? C::plus : sign, image, h);
}

// Picture digit j is chars[first + j] where that index lies in 0 .. n-1, else 0; f is the
// first that is not 0, p for none.
template <class C>
inline void edit_digits(const uint8_t* chars, int n, int first, int f, bool negative, uint8_t* __restrict image,
                        const uint8_t* picture) {
    const auto* h = reinterpret_cast<const PictureHeader*>(picture);
    const int p = h->precision;
    // The picture's digits: in place when they all lie in the source, else with zeros around.
    uint8_t window[kMaxFixedPictureDigits];
    const uint8_t* digits = window;
    if (first >= 0 && first + p <= n) {
        digits = chars + first;
    } else {
        for (int j = 0; j < p; ++j) {
            const int i = first + j;
            window[j] = unsigned(i) < unsigned(n) ? chars[i] : C::zero;
        }
    }
    const bool zero = f == p;
    if (!(zero && (h->field_flags & kFieldAllSuppressed)))
        if (const Plan* plan = plan_of<C>(h)) {
            // Every digit position is written, from the image left of significance: the loop
            // follows the picture alone, whatever the value. Left of f the digits are 0, and
            // the XOR turns them into the image's characters there.
            const unsigned s = unsigned(negative) & unsigned(!zero);
            copy_bytes(image, plan->image[f][s], plan->length);
            const uint8_t(*place)[2] = plan->place[f][s];
            for (int j = 0; j < p; ++j)
                image[place[j][0]] = uint8_t(digits[j] ^ place[j][1]);
            return;
        }
    edit_window<C>(digits, zero, negative ? C::minus : C::plus, image, h);
}

// For each packed byte: its two digit characters in the low 16 bits, in memory order, bit 16
// set when it holds a nibble above 9, bits 17 and 18 when its first and its second nibble are
// not 0.
template <class C>
struct PairTable {
    uint32_t e[256];
    constexpr PairTable() : e() {
        for (int v = 0; v < 256; ++v)
            e[v] = uint32_t(C::zero + (v >> 4)) | uint32_t(C::zero + (v & 15)) << 8 |
                   uint32_t((v >> 4) > 9 || (v & 15) > 9) << 16 | uint32_t((v >> 4) != 0) << 17 |
                   uint32_t((v & 15) != 0) << 18;
    }
};
template <class C>
constexpr PairTable<C> kPairs{};

template <class C>
void edit_packed(const uint8_t* packed, const ArithDescriptor* sd, uint8_t* image, const uint8_t* picture) {
    const int p = picture[2];
    const int bytes = sd->precision / 2 + 1, n = 2 * bytes - 1;  // digit nibbles
    // Source digit i (0 the first nibble) stands at picture digit i - first.
    const int first = n - sd->scale() - p + (int(picture[3]) - 128);
    // The digit characters of the nibbles (the sign nibble's is never read), which digits are
    // not 0 (bit i for digit nibble i), and whether a digit or the sign nibble is bad: then the
    // packed check raises its ERROR.
    uint8_t chars[34];
    const uint8_t last = packed[bytes - 1];
    unsigned bad = unsigned((last & 0x0F) < 10) | unsigned((last >> 4) > 9);
    uint32_t bad_pairs = 0, nonzero = 0;
    for (int b = 0; b < bytes - 1; ++b) {
        const uint32_t e = kPairs<C>.e[packed[b]];
        const uint16_t pair = uint16_t(e);
        std::memcpy(chars + 2 * b, &pair, 2);
        bad_pairs |= e;
        nonzero |= (e >> 17 & 3) << 2 * b;
    }
    bad |= bad_pairs >> 16 & 1;
    const uint16_t pair = uint16_t(kPairs<C>.e[last]);
    std::memcpy(chars + 2 * bytes - 2, &pair, 2);
    nonzero |= uint32_t(last >> 4 != 0) << (n - 1);
    if (bad) {
        if constexpr (C::kHost)
            KVAPHDV(packed, sd);
        else
            KVABCDV(packed, sd);
    }
    // A significant digit left of the picture's first digit position: SIZE.
    const int left = first < 0 ? 0 : first < n ? first : n;  // the digits left of it
    if (nonzero & ((uint32_t(1) << left) - 1))
        raise_size();
    // The first significant digit within the picture's digits (those of the source, nibbles
    // left to hi - 1).
    const int hi = first + p < n ? first + p : n;
    const uint32_t window = left < hi ? nonzero & ~((uint32_t(1) << left) - 1) & ((uint32_t(1) << hi) - 1) : 0;
    const int f = window ? __builtin_ctz(window) - first : p;
    // The sign nibbles B and D are negative (bits 11 and 13), without a branch on the sign.
    const bool negative = (0x2800u >> (last & 0x0F)) & 1;
    edit_digits<C>(chars, n, first, f, negative, image, picture);
}
template void edit_packed<NativeChars>(const uint8_t*, const ArithDescriptor*, uint8_t*, const uint8_t*);
template void edit_packed<HostChars>(const uint8_t*, const ArithDescriptor*, uint8_t*, const uint8_t*);

}  // namespace plrt::convert

using namespace plrt::convert;

extern "C" {
void KVABCZIQ(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
    Editor<NativeChars, NativePictureChars>::edit(r, image, picture);
}
void KVAPHZIQ(const EditRecord* r, uint8_t* image, const uint8_t* picture) {
    Editor<HostChars, HostPictureChars>::edit(r, image, picture);
}
}
