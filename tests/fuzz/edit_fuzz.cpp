// Fuzz driver of EDIT-directed I/O: a format list built from the input's first bytes (F, E, P,
// C, A, B, X, COLUMN, line items and iteration groups, with any widths and counts, negative
// ones too), then GET STRING(S) EDIT(A, B, C) (list) over the rest of the input as the string S,
// into targets chosen by byte 1, and PUT STRING(T) EDIT(A, B, C) (list) of what was read into a
// CHARACTER string T whose length byte 2 chooses. Both strings are held in storage of exactly
// their length, so that any byte read or written past them is caught by the sanitizer build.
// Raised conditions are counted and the routines go on as after a normal return of an ON-unit;
// x87 exceptions stay masked (see convert_fuzz.cpp).
//
// Input: byte 0 the number of format entries (1 to 12), byte 1 the targets, byte 2 the PUT
// string's length, then three bytes per entry (kind, width, d), then the GET string.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/fuzz_target.h"
#include "plrt/control/condition_block.h"
#include "plrt/io/io.h"
#include "rt/x87.h"
#include "raise_counter.h"
#include "service_recorders.h"


extern "C" const char* const fuzz_dictionary[] = {
    " ", "1", "0", "-", "+", ".", "E", "12345", "1.5E+2", "101", "ABC", "\r\n", nullptr};

namespace {

struct Target {
    uint8_t type[4];
    StringDescriptor d;
};
const Target kTargets[] = {
    {{kTypeFixedBinary, kArithLong, 31, 128}, {}},
    {{kTypeFixedDecimal, kArithDecimal, 7, 128 + 2}, {}},
    {{kTypeFloat, kArithDecimal | kArithLong, 16, 128}, {}},
    {{kTypeFixedDecimal, kArithDecimal | kArithComplex, 5, 128}, {}},
    {{kTypeCharacter, 0, 0, 0}, {kDescriptorString, kStrCharacter, 0, 0, 10}},
    {{kTypeCharVarying, 0, 0, 0}, {kDescriptorString, kStrCharVarying, 0, 0, 10}},
    {{kTypeBit, 0, 0, 0}, {kDescriptorString, kStrBit, 0, 0, 12}},
};
constexpr size_t kTargetCount = sizeof kTargets / sizeof kTargets[0];

// The numeric picture 99V9 (precision 3, scale 1, image 3).
const uint8_t kPicture[] = {0x05, 0x04, 0x03, 0x81, 0x04, 0x03, 0x00, 0x00, 0x00, 0x00, 0x84, 0x00};

struct FormatList {
    std::vector<std::unique_ptr<std::vector<uint8_t>>> entries;
    std::vector<void*> list;
    void add(uint8_t kind, std::vector<uint8_t> item) {
        auto e = std::make_unique<std::vector<uint8_t>>();
        const size_t n = 4 + item.size();
        e->resize(n);
        (*e)[0] = uint8_t(n);
        (*e)[1] = uint8_t(n >> 8);
        (*e)[2] = kind;
        (*e)[3] = 0x80;
        for (size_t k = 0; k < item.size(); ++k)
            (*e)[4 + k] = item[k];
        entries.push_back(std::move(e));
    }
};

std::vector<uint8_t> head(uint8_t code, uint8_t flags, int16_t w) {
    return {code, flags, uint8_t(w), uint8_t(uint16_t(w) >> 8)};
}

void build(FormatList& f, const uint8_t* spec, size_t entries) {
    int open = 0;
    for (size_t i = 0; i < entries; ++i) {
        const uint8_t kind = spec[3 * i];
        const int16_t w = int16_t(int8_t(spec[3 * i + 1]));  // -128 .. 127
        const uint8_t d = spec[3 * i + 2];
        std::vector<uint8_t> item;
        switch (kind % 14) {
        case 0: item = head(0x50, 0, w); item.push_back(d % 12); item.push_back(uint8_t(128 + int8_t(d) / 16)); break;
        case 1: item = head(0x50, 0x08, w); item.push_back(d % 18); item.push_back(d / 14); break;
        case 2: item = head(0x54, 0, 3); item.insert(item.end(), kPicture, kPicture + sizeof kPicture); break;
        case 3: {
            item = head(0x5C, 0, 0);
            const auto part = head(0x50, 0, int16_t(w / 2));
            item.insert(item.end(), part.begin(), part.end());
            item.push_back(d % 6);
            item.push_back(128);
            break;
        }
        case 4: item = head(0x58, 0x00, w); break;
        case 5: item = head(0x58, 0x01, 0); break;
        case 6: item = head(0x58, 0x40, w); break;
        case 7: f.add(2, head(0x60, 0, w)); continue;
        case 8: f.add(2, head(0x64, 0, w)); continue;
        case 9: item = head(0x74, 0, 0); break;
        case 10: {
            const int32_t count = int8_t(d) / 32;  // -4 .. 3
            std::vector<uint8_t> c(4);
            std::memcpy(c.data(), &count, 4);
            f.add(3, c);
            ++open;
            continue;
        }
        case 11:
            if (open > 0) {
                f.add(5, {});
                --open;
            }
            continue;
        case 12: {
            // A character picture of w (at most 16) positions of A, 9 and X.
            const int16_t n = int16_t((w < 0 ? -w : w) % 17);
            item = head(0x58, 0x80, n);
            item.push_back(uint8_t(n));
            item.push_back(0);
            for (int16_t k = 0; k < n; ++k)
                item.push_back(uint8_t(((d >> (k % 8)) % 3) * 4));
            break;
        }
        default: item = head(0x58, 0x41, 0); break;  // B without a width
        }
        f.add(1, item);
    }
    while (open-- > 0)
        f.add(5, {});
    f.add(5, {});
    for (auto& e : f.entries)
        f.list.push_back(e->data());
}

}  // namespace

extern "C" void fuzz_setup() {
    redirect_raises(fuzz::count_raise);
    redirect_file_raises(fuzz::count_file_raise);
    redirect_condition_block(fuzz::condition_block);
    io_storage_from_c_heap(true);
}

extern "C" int fuzz_target(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    const size_t entries = size_t(data[0] % 12) + 1;
    if (size < 3 + 3 * entries)
        return 0;
    const Target& t = kTargets[data[1] % kTargetCount];
    const uint32_t put_length = data[2] % 48;
    FormatList format;
    build(format, data + 3, entries);
    const uint8_t* text = data + 3 + 3 * entries;
    const uint32_t length = uint32_t(size - 3 - 3 * entries);
    uint8_t* source = static_cast<uint8_t*>(std::malloc(length ? length : 1));
    std::memcpy(source, text, length);

    static const uint8_t kName[] = {1, 0, 'S'};
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{&current_block_word, {{0, 0, 0, 0}}, {{0, 0, 0, 0}}, reinterpret_cast<const FileName*>(kName),
                    nullptr, 0};
    __asm__ volatile("fnclex");
    x87::set_control_word(0x037F);

    // GET STRING(S) EDIT(A, B, C) (list).
    const StringDescriptor sd{kDescriptorString, kStrCharacter, 0, 0, length};
    StreamStatementBlock s{};
    s.statement_flags = kStmtGet | kStmtEdit | kStmtString;
    s.string = source;
    s.string_descriptor = &sd;
    s.format_list = format.list.data();
    FileRequest r{nullptr, &fc, &s, 0};
    KVABOFC1.slots[kSlotStreamStart](&r);
    alignas(16) uint8_t target[3][16] = {};
    for (auto& item : target) {
        if (!s.active)
            break;
        s.target = item;
        s.target_type = t.type;
        s.target_descriptor = &t.d;
        s.fcb->head.slots[kSlotGetItem](&r);
    }
    s.call_flags |= kCallEnd;
    s.fcb->head.slots[kSlotGetItem](&r);

    // PUT STRING(T) EDIT(A, B, C) (list) of the same targets.
    uint8_t* out = static_cast<uint8_t*>(std::malloc(put_length ? put_length : 1));
    const StringDescriptor od{kDescriptorString, kStrCharacter, 0, 0, put_length};
    StreamStatementBlock p{};
    p.statement_flags = kStmtEdit | kStmtString;
    p.string = out;
    p.string_descriptor = &od;
    p.format_list = format.list.data();
    FileRequest pr{nullptr, &fc, &p, 0};
    KVABOFC1.slots[kSlotStreamStart](&pr);
    for (auto& item : target) {
        p.source = item;
        p.source_type = t.type;
        p.source_descriptor = &t.d;
        p.fcb->head.slots[kSlotPutItem](&pr);
    }
    p.call_flags |= kCallEnd;
    p.fcb->head.slots[kSlotPutItem](&pr);

    fuzz::condition_block()->pending_conversion = 0xFF;
    fuzz::condition_block()->conversion_context = 0;
    fuzz::condition_block()->assigned = 0;
    KVAPPTCA.current_statement = nullptr;
    std::free(out);
    std::free(source);
    return 0;
}
