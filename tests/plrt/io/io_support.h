// Shared set-up of the file and stream tests: storage of the test's own, a recorder of the
// conditions raised, file constants and PUT statements built as compiled code builds them,
// and a scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../service_recorders.h"
#include "plrt/io/io.h"

namespace io_test {

// Lets a test drive the file services through request blocks and service slots, as compiled code
// does, and see which conditions they raise. IoTest installs record_raise, which appends each
// condition it receives to the shared raised() list. A test then declares a TestFile, opens it by
// constructing an Open, writes with Put or put_list and finishes with close_file. The blocks point
// into the objects that hold them, so those objects must stay in place while a service may use
// them.
struct Raised {
    int code, family, subcode;
    const void* file;
};

inline std::vector<Raised>& raised() {
    static std::vector<Raised> r;
    return r;
}

// What an ENDPAGE ON-unit does while a test runs one; null: no ON-unit.
using OnUnit = void (*)(const void* file);
inline OnUnit& endpage_unit() {
    static OnUnit u = nullptr;
    return u;
}

// The condition is listed before the unit runs, so whatever the unit itself raises comes after it.
// The answer is 1 only when an ENDPAGE unit ran; other conditions get 0 even with a unit set.
inline int record_raise(uint8_t code, uint8_t family, uint8_t subcode, const void* file) {
    raised().push_back({code, family, subcode, file});
    if (code == plrt::kCondEndPage && endpage_unit()) {
        endpage_unit()(file);
        return 1;
    }
    return 0;
}

// A declared file: its constant, current-block word and name, as compiled code lays them.
struct TestFile {
    // fc holds the address of this member, so a copied TestFile would still refer to the
    // original's word and name.
    FileBlockHead* current_block_word = &KVABOFC1;
    FileConstant fc{};
    std::vector<uint8_t> name;

    explicit TestFile(const std::string& n, std::initializer_list<uint8_t> declared = {0x00, 0x00, 0x04, 0x00},
                      std::initializer_list<uint8_t> excluded = {0, 0, 0, 0}) {
        name.resize(2 + n.size());
        // The length takes two bytes, low byte first, then comes the text without a terminator:
        // KEYF gives 4, 0, 'K', 'E', 'Y', 'F'. The high byte stays 0, so a name may have at most
        // 255 bytes.
        name[0] = uint8_t(n.size());
        name[1] = 0;
        std::memcpy(name.data() + 2, n.data(), n.size());
        fc.current_block_word = &current_block_word;
        std::copy(declared.begin(), declared.end(), fc.declared.b);
        std::copy(excluded.begin(), excluded.end(), fc.excluded.b);
        fc.name = reinterpret_cast<const FileName*>(name.data());
    }
    FileControlBlock* fcb() { return plrt::io::fcb_of(&fc); }
    uint32_t state() { return plrt::io::query_state(current_block(&fc)); }
};

inline const uint8_t kCharacterType[2] = {kTypeCharacter, 0};
inline const uint8_t kBitType[2] = {kTypeBit, 0};

// One PUT statement: options, then items (CHARACTER texts), then the end.
struct Put {
    StreamStatementBlock s{};
    FileRequest r{};

    Put(FileConstant* file, uint8_t options = 0, int32_t count = 0, uint8_t flags = kStmtList) {
        s.statement_flags = flags;
        s.option_flags = options;
        s.count = count;
        r.file = file;
        r.operand = &s;
    }
    // Must come first: item and end go through s.fcb, which is null until the start service fills
    // it in.
    void start() { current_block(r.file)->slots[kSlotStreamStart](&r); }
    void item(const void* data, const void* type, const StringDescriptor* d) {
        s.source = data;
        s.source_type = type;
        s.source_descriptor = d;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    void text(const std::string& t) {
        // Held by pointer, so descriptors and texts keep their addresses when the vectors grow; s
        // still points at the last pair after the call returns.
        descriptors.push_back(std::make_unique<StringDescriptor>(StringDescriptor{2, kStrCharacter, 0, 0, uint32_t(t.size())}));
        texts.push_back(std::make_unique<std::string>(t));
        item(texts.back()->data(), kCharacterType, descriptors.back().get());
    }
    void end() {
        // The end uses the same slot as an item; this flag tells them apart, as the source fields
        // still hold the last item.
        s.call_flags |= kCallEnd;
        s.fcb->head.slots[kSlotPutItem](&r);
    }
    std::vector<std::unique_ptr<StringDescriptor>> descriptors;
    std::vector<std::unique_ptr<std::string>> texts;
};

inline void put_list(FileConstant* f, std::initializer_list<std::string> items, uint8_t options = 0, int32_t count = 0) {
    Put p(f, options, count);
    p.start();
    for (const std::string& t : items)
        p.text(t);
    p.end();
}

inline void close_file(FileConstant* f) {
    FileRequest r{nullptr, f, nullptr, 0};
    current_block(f)->slots[kSlotCloseFile](&r);
}

// OPEN with options; the TITLE, when given, as a CHARACTER string.
struct Open {
    OpenOptions o{};
    StringDescriptor title_d{2, kStrCharacter, 0, 0, 0};
    std::string title;
    FileRequest r{};
    Open(FileConstant* f, std::initializer_list<uint8_t> attributes, std::initializer_list<uint8_t> excluded = {0, 0, 0, 0},
         const std::string& t = "", int16_t linesize = 0, int16_t pagesize = 0)
        : title(t) {
        std::copy(attributes.begin(), attributes.end(), o.attributes.b);
        std::copy(excluded.begin(), excluded.end(), o.excluded.b);
        o.linesize = linesize;
        o.pagesize = pagesize;
        if (!title.empty()) {
            title_d.length = uint32_t(title.size());
            o.title = title.data();
            o.title_descriptor = &title_d;
        }
        r.file = f;
        r.operand = &o;
        current_block(f)->slots[kSlotOpenFile](&r);
    }
};

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class IoTest : public ::testing::Test {
protected:
    void SetUp() override {
        io_storage_from_c_heap(true);
        previous_ = redirect_file_raises(record_raise);
        raised().clear();
        endpage_unit() = nullptr;
        KVAPPTCA.open_files = nullptr;
        KVAPPTCA.pending_terminal = nullptr;
        // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
        char tmpl[] = "/tmp/io_test_XXXXXX";
        dir_ = mkdtemp(tmpl);
    }
    void TearDown() override {
        // Closing comes before the sink is restored, so conditions raised by the close still reach
        // record_raise.
        plrt::io::close_all_files(1);
        redirect_file_raises(previous_);
        io_storage_from_c_heap(false);
        std::string cmd = "rm -rf '" + dir_ + "'";
        (void)std::system(cmd.c_str());
    }
    std::string path(const std::string& name) const { return dir_ + "/" + name; }

    std::string dir_;
    FileRaiseSink previous_ = nullptr;
};

}  // namespace io_test
