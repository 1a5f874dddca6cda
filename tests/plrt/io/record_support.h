// Record statements as compiled code lays them (descriptor, record operand, key operand), and a
// recorder of the conditions the record exception routine raises with their ONCOUNT and ONKEY.
#pragma once

#include <string>
#include <vector>

#include "io_support.h"
#include "rt/record.h"

namespace io_test {

// One raised condition as the tests compare it. Equality takes in oncount and onkey, so an
// expected {16, 17, 1, 0, "    "} does not match the same codes with an empty key.
struct RecordRaised {
    int code, family, subcode;
    uint32_t oncount;
    std::string onkey;
    bool operator==(const RecordRaised& o) const {
        return code == o.code && family == o.family && subcode == o.subcode && oncount == o.oncount && onkey == o.onkey;
    }
};

inline std::ostream& operator<<(std::ostream& os, const RecordRaised& r) {
    return os << "(" << r.code << "," << r.family << "," << r.subcode << " oncount " << r.oncount << " onkey '"
              << r.onkey << "')";
}

// The one block shared by both sides: SetUp hands its address to the record routine, and
// record_sink reads ONCOUNT and ONKEY back from it.
inline PliConditionBlock& record_block() {
    static PliConditionBlock b{};
    return b;
}
inline std::vector<RecordRaised>& record_raised() {
    static std::vector<RecordRaised> r;
    return r;
}

inline void record_sink(uint8_t code, uint8_t family, uint8_t subcode) {
    const PliConditionBlock& b = record_block();
    std::string key;
    // The key is taken by its descriptor length, and only when its valid bit is set; otherwise
    // onkey stays empty.
    if (b.valid_strings & kValidOnKey)
        key.assign(static_cast<const char*>(b.strings[3].address), b.strings[3].descriptor.length);
    record_raised().push_back({code, family, subcode, b.oncount, key});
}
// Raises on this path carry no condition block, so they are recorded with oncount 0 and an empty
// key.
inline int record_file_sink(uint8_t code, uint8_t family, uint8_t subcode, const void*) {
    record_raised().push_back({code, family, subcode, 0, ""});
    return 0;
}

// One record statement.
struct Rec {
    RecordStatement d{};
    RecordOperand op{};
    KeyOperand key{};
    FileRequest r{};
    uint8_t locate = 0;

    // The request points into this same object (d, locate, later op and key), so a copied Rec
    // would still refer to the original's members.
    Rec(FileConstant* f, uint8_t kind, uint8_t options) {
        d.kind = kind;
        d.statements[1] = kind == kRecLocate ? kStmLocate : kind == kRecWrite ? kStmWrite : kind == kRecRewrite ? kStmRewrite
                          : kind == kRecDelete ? kStmDelete : kStmRead;
        d.options[1] = options;
        d.locate_byte = &locate;
        r.file = f;
        r.operand = &d;
    }
    // For LOCATE the address is that of the pointer to be set and the length that of the based
    // variable, as in data(&p, 4).
    Rec& data(void* address, uint32_t length, uint8_t kind = kOperandVariable, uint8_t flags = 0) {
        op = {address, kind, flags, {0, 0}, length};
        d.record = &op;
        return *this;
    }
    Rec& keyed(void* address, int16_t length, uint8_t flags = 0) {
        key = {address, flags, 0, length};
        d.key = &key;
        return *this;
    }
    // The kind picks the slot: 12 gives slot 0, 16 gives slot 1. A kind below 12 would index
    // before the table.
    void run() { current_block(r.file)->slots[d.kind / 4 - 3](&r); }
};

inline void write_record(FileConstant* f, std::string data, uint8_t kind = kOperandVariable) {
    Rec(f, kRecWrite, kRoFrom).data(data.data(), uint32_t(data.size()), kind).run();
}
// READ INTO a variable of `room` bytes; the bytes moved are those the last record length tells.
inline std::string read_record(FileConstant* f, uint32_t room = 200, uint8_t kind = kOperandVariable) {
    std::string into(room, '\0');
    Rec(f, kRecRead, kRoInto).data(into.data(), room, kind).run();
    // A length of zero or less yields an empty string, and substr stops at `room` when the length
    // is greater.
    const int32_t n = plrt::io::fcb_of(f)->last_length;
    return into.substr(0, n > 0 ? uint32_t(n) : 0);
}

class RecordTest : public IoTest {
protected:
    void SetUp() override {
        IoTest::SetUp();
        redirect_file_raises(record_file_sink);
        previous_sink_ = redirect_raises(record_sink);
        previous_block_ = redirect_condition_block([] { return &record_block(); });
        // The list is static and outlives each test, so leftovers are dropped here.
        record_raised().clear();
    }
    void TearDown() override {
        IoTest::TearDown();
        redirect_raises(previous_sink_);
        redirect_condition_block(previous_block_);
    }
    // Swapping empties the list, so each call returns just the conditions raised since the one
    // before, in order.
    static std::vector<RecordRaised> take() {
        std::vector<RecordRaised> r;
        r.swap(record_raised());
        return r;
    }
    RaiseSink previous_sink_ = nullptr;
    ConditionBlockSource previous_block_ = nullptr;
};

}  // namespace io_test
