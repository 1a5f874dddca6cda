// Shared set-up of the message service tests: standard output and standard error captured into
// files, the options and the message output reset around each test, and folders that hold
// chosen message files only.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "core/internal.h"
#include "core/messages/message_event.h"
#include "core/messages/message_options.h"
#include "core/messages/messages.h"
#include "rbcore/services.h"
#include "velmar/message.h"

namespace msgtest {

namespace fs = std::filesystem;

inline std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Catches what the services write on one of the standard handles.
class Capture {
public:
    explicit Capture(int fd) : fd_(fd) {
        std::fflush(nullptr);
        char name[] = "/tmp/msgcapXXXXXX";
        file_ = ::mkstemp(name);
        path_ = name;
        saved_ = ::dup(fd_);
        ::dup2(file_, fd_);
    }
    ~Capture() { finish(); }
    std::string finish() {
        if (saved_ >= 0) {
            std::fflush(nullptr);
            ::dup2(saved_, fd_);
            ::close(saved_);
            ::close(file_);
            saved_ = -1;
            text_ = read_file(path_);
            ::unlink(path_.c_str());
        }
        return text_;
    }

private:
    int fd_, file_ = -1, saved_ = -1;
    std::string path_, text_;
};

inline std::string built_message_file(const char* name) {
    std::string path;
    EXPECT_EQ(velmar::find_message_file(name, &path), velmar::kNoError) << name;
    return path;
}

class MessageTest : public ::testing::Test {
protected:
    void SetUp() override {
        zar2_heap_setup(nullptr, kHeapUser);   // message texts are built in the user heap
        char name[] = "/tmp/msgtestXXXXXX";
        dir_ = ::mkdtemp(name);
        reset();
    }
    void TearDown() override {
        reset();
        fs::remove_all(dir_);
    }
    static void reset() {
        zar2_msg_set_options(nullptr, nullptr);
        zar2_msg_set_file_folder(nullptr);
        zar2_msg_install_event_handler(nullptr);
        zar2_msgfile_close();
    }
    // A folder of message files holding copies of the named built files only.
    std::string folder_with(std::initializer_list<const char*> names) {
        fs::path folder = dir_ / "msg";
        fs::create_directories(folder);
        for (const char* n : names)
            fs::copy_file(built_message_file(n), folder / n, fs::copy_options::overwrite_existing);
        return folder.string();
    }
    static std::string hex(const ConditionToken& t) {
        static const char digits[] = "0123456789ABCDEF";
        const uint8_t* b = reinterpret_cast<const uint8_t*>(&t);
        std::string s;
        for (int i = 0; i < 12; ++i) {
            s += digits[b[i] >> 4];
            s += digits[b[i] & 15];
        }
        return s;
    }
    // The whole text of a token's message, as the message service formats it.
    static std::string text_of(const ConditionToken& token, int count = 0, const char* const* inserts = nullptr) {
        char buffer[1024];
        int32_t n = count, capacity = sizeof buffer, length = 0;
        ConditionToken fc;
        _ZAR2MGET(&token, &n, inserts, buffer, &capacity, &length, &fc);
        EXPECT_TRUE(fc.is_success()) << hex(fc);
        return std::string(buffer, size_t(length));
    }

    fs::path dir_;
};

}  // namespace msgtest
