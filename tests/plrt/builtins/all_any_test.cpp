// ALL and ANY over bit arrays, aligned, unaligned and VARYING, against a model on lists of bits:
// the result bits, and the bits around the target left as they were.
#include <gtest/gtest.h>

#include <random>

#include "builtins/array_support.h"
#include "convert/decimal_support.h"
#include "plrtlib/arrays.h"

using arraytest::Descriptor;
using arraytest::Dim;

namespace {

// Compares ALL and ANY with a slow bit-by-bit model over random data, then with a few cases worked
// out by hand. The Boolean function is passed in as a bit string, one value for ALL and one for
// ANY. _KVAPAAHA serves the aligned arrays and _KVAPAAHB the others, with a flag for elements
// packed by bits. Bits are numbered from the top of each byte, and the bytes around a target are
// filled beforehand so that stray writes show.
const uint8_t kAnd[] = {0x10};  // '0001'B
// Read as a truth table for the operand pairs 00, 01, 10 and 11: OR is 0 only for the first, AND
// is 1 only for the last.
const uint8_t kOr[] = {0x70};   // '0111'B

using BitList = std::vector<int>;

// Position 10 is byte 1, shifted right by 7 - 2 = 5, the bit with value 0x20.
int get_bit(const std::vector<uint8_t>& s, size_t pos) { return (s[pos / 8] >> (7 - pos % 8)) & 1; }
void put_bit(std::vector<uint8_t>& s, size_t pos, int v) {
    const uint8_t m = uint8_t(0x80 >> (pos % 8));
    s[pos / 8] = uint8_t(v ? s[pos / 8] | m : s[pos / 8] & ~m);
}

// The model: the first element fills the target (padded with zeros or cut), every element is
// then folded in.
BitList model(const std::vector<BitList>& elements, size_t target_length, bool all) {
    BitList t(target_length, 0);
    auto fold = [&](const BitList& e) {
        for (size_t i = 0; i < target_length; ++i) {
            // A shorter element counts as padded with zeros, so ALL clears the target bits beyond
            // its end.
            const int x = i < e.size() ? e[i] : 0;
            t[i] = all ? (x & t[i]) : (x | t[i]);
        }
    };
    for (size_t i = 0; i < target_length; ++i)
        t[i] = i < elements[0].size() ? elements[0][i] : 0;
    // The first element is folded in again, which changes nothing: x & x and x | x are both x.
    for (const auto& e : elements)
        fold(e);
    return t;
}

TEST(AllAny, BitArraysAtEveryOffsetAndLength) {
    // A fixed seed, so a failure comes back with the same data on the next run.
    std::mt19937 rng(4103);
    for (int offset = 0; offset < 8; ++offset)
        for (uint32_t length = 0; length <= 40; ++length)
            for (int form = 0; form < 3; ++form) {  // 0 aligned (A), 1 shared offset (B), 2 unaligned (B)
                const bool all = rng() % 2;
                const int count = int(rng() % 5) + 1;
                std::vector<BitList> elements(count, BitList(length));
                for (auto& e : elements)
                    for (auto& b : e)
                        b = rng() % 4 != 0;  // mostly ones, so that ALL keeps some
                const int used_offset = form == 0 ? 0 : offset;
                // Counted in bits for form 2 and in bytes otherwise. Offset 5 and length 10 in
                // form 1 need (5 + 10 + 7) / 8 = 2 bytes, to which up to one spare byte is added.
                int32_t stride;
                if (form == 2)
                    stride = int32_t(length + rng() % 3);
                else
                    stride = int32_t((used_offset + length + 7) / 8 + rng() % 2);
                // Eight bytes per element are enough: the widest case, offset 7 and length 40,
                // takes 6 bytes plus the spare one.
                std::vector<uint8_t> storage(size_t(count) * 8 + 16);
                // Random bits in the gaps, so that reading beside an element is likely to spoil
                // the result.
                for (auto& b : storage)
                    b = uint8_t(rng());
                for (int k = 0; k < count; ++k)
                    for (uint32_t i = 0; i < length; ++i) {
                        const size_t pos = form == 2 ? size_t(offset) + size_t(k) * size_t(stride) + i
                                                     : size_t(k) * size_t(stride) * 8 + size_t(used_offset) + i;
                        put_bit(storage, pos, elements[k][i]);
                    }
                const StringDescriptor ed{2, kStrBit, uint8_t(used_offset), 0, length};
                Descriptor d(uint32_t(stride), {{-1, count, stride}}, &ed, sizeof ed);
                // Lengths from 2 up give targets from 2 bits shorter to 2 longer. For 0 and 1
                // nothing is subtracted, since the unsigned value could wrap around.
                const uint32_t tlen = length + uint32_t(rng() % 5) - (length >= 2 ? 2 : 0);
                const int toff = form == 0 ? 0 : int(rng() % 8);
                // At most 42 bits from offset 7, that is 49 of the 64.
                std::vector<uint8_t> target(8);
                for (auto& b : target)
                    b = uint8_t(rng());
                const auto before = target;
                StringDescriptor td{2, kStrBit, uint8_t(toff), 0, tlen};
                const uint8_t nc = 0, unaligned = form == 2 ? 1 : 0;
                if (form == 0)
                    _KVAPAAHA(storage.data(), d.get(), all ? kAnd : kOr, target.data(), &td, &nc);
                else
                    _KVAPAAHB(storage.data(), d.get(), all ? kAnd : kOr, &unaligned, target.data(), &td, &nc);
                const std::string where = "offset " + std::to_string(offset) + " length " + std::to_string(length) +
                                          " form " + std::to_string(form);
                // Elements of length 0 set the target's length to 0 and leave its bytes alone, so
                // the model is not asked.
                if (length == 0) {
                    EXPECT_EQ(td.length, 0u) << where;
                    EXPECT_EQ(target, before) << where;
                    continue;
                }
                const BitList expected = model(elements, tlen, all);
                for (size_t pos = 0; pos < target.size() * 8; ++pos) {
                    const bool inside = pos >= size_t(toff) && pos < size_t(toff) + tlen;
                    const int want = inside ? expected[pos - size_t(toff)] : get_bit(before, pos);
                    ASSERT_EQ(get_bit(target, pos), want) << where << " bit " << pos;
                }
            }
}

TEST(AllAny, VaryingElementsAndTargets) {
    // ANY of '1'B and '01'B into a VARYING target of maximum 8, current length 0: '11'B, length 2.
    const uint8_t elements[] = {1, 0, 0x80, 2, 0, 0x40};
    const StringDescriptor ed{2, kStrBitVarying, 0, 0, 2};
    Descriptor d(3, {{1, 2, 3}}, &ed, sizeof ed);
    for (int form = 0; form < 2; ++form) {
        // The data byte starts as 00111111, so setting the two result bits gives 0xFF only if the
        // other six survive.
        uint8_t target[3] = {0, 0, 0x3F};
        StringDescriptor td{2, kStrBitVarying, 0, 0, 8};
        const uint8_t nc = 0, aligned = 0;
        if (form == 0)
            _KVAPAAHA(elements, d.get(), kOr, target, &td, &nc);
        else
            _KVAPAAHB(elements, d.get(), kOr, &aligned, target, &td, &nc);
        EXPECT_EQ(target[0] | target[1] << 8, 2);
        EXPECT_EQ(target[2], 0xFF) << "'11'B, and the bits past the current length untouched";
    }
    // A VARYING target shorter than the elements: cut to its maximum.
    const uint8_t wide[] = {0xFF, 0xF0, 0xF0, 0xF0};
    const StringDescriptor wed{2, kStrBit, 0, 0, 12};
    Descriptor wd(2, {{1, 2, 2}}, &wed, sizeof wed);
    uint8_t target[3] = {0, 0, 0};
    StringDescriptor td{2, kStrBitVarying, 0, 0, 5};
    const uint8_t nc = 0;
    _KVAPAAHA(wide, wd.get(), kAnd, target, &td, &nc);
    EXPECT_EQ(target[0], 5);
    EXPECT_EQ(target[2], 0xF0);
    // ALL of '1100'B and '1010'B into BIT(6): '100000'B.
    const uint8_t four[] = {0xC0, 0xA0};
    const StringDescriptor fed{2, kStrBit, 0, 0, 4};
    Descriptor fd(1, {{1, 2, 1}}, &fed, sizeof fed);
    // The target starts as 01111111. The result 100000 replaces the first six bits and the last
    // two stay 11, giving 10000011, which is 0x83.
    uint8_t six[1] = {0x7F};
    StringDescriptor sd{2, kStrBit, 0, 0, 6};
    _KVAPAAHA(four, fd.get(), kAnd, six, &sd, &nc);
    EXPECT_EQ(six[0], 0x83);
}

TEST(AllAny, BadOffsetsRaiseErrorAndWriteNothing) {
    const uint8_t bits[] = {0xFF, 0xFF};
    // A bit offset runs from 0 to 7, so 8 is the first bad value. The second call has good
    // elements and a bad offset in the target instead.
    const StringDescriptor ed{2, kStrBit, 8, 0, 3};
    Descriptor d(1, {{1, 2, 1}}, &ed, sizeof ed);
    uint8_t target[2] = {0x12, 0x34};
    StringDescriptor td{2, kStrBit, 0, 0, 3};
    const uint8_t nc = 0, unaligned = 1;
    // Has to exist before the calls, so that it is there to record what they raise.
    dectest::RaiseRecorder rec;
    _KVAPAAHB(bits, d.get(), kOr, &unaligned, target, &td, &nc);
    StringDescriptor bad_target{2, kStrBit, 9, 0, 3};
    const StringDescriptor ok{2, kStrBit, 0, 0, 3};
    Descriptor d2(1, {{1, 2, 1}}, &ok, sizeof ok);
    _KVAPAAHB(bits, d2.get(), kOr, &unaligned, target, &bad_target, &nc);
    // Parentheses, not braces: two equal entries, one for each call.
    EXPECT_EQ(rec.raised(), (std::vector<dectest::Raised>(2, dectest::Raised{11, 12, 0})));
    EXPECT_EQ(target[0], 0x12);
    EXPECT_EQ(target[1], 0x34);
}

}  // namespace
