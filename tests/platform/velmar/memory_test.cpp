// The safe copy: as many bytes as can be read, from storage that ends in an unmapped or
// unreadable page, through the kernel's copy and, where that call is refused, through a pipe.
// The memory object table: objects are known by their bases however many a process holds, so
// that the table's growth (from its first room to mapped room, and on) loses none, and release
// and query act only on the objects handed out. Objects made by one request are objects of
// their own: each released apart, the others still usable, and a refused request makes none.
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <cstdint>
#include <random>
#include <vector>

#include "velmar/memory.h"

namespace {

using namespace velmar;

TEST(VelmarMemory, ManyObjectsStayKnownThroughTheTablesGrowth) {
    constexpr uint32_t kFlags = kMemRead | kMemWrite | kMemCommit;
    std::vector<std::pair<uint8_t*, uint32_t>> objects;
    std::mt19937 random(1234);
    for (int i = 0; i < 1200; ++i) {
        const uint32_t size = 4096u * (1 + random() % 3);
        void* p = nullptr;
        ASSERT_EQ(allocate_memory(&p, size, kFlags), kNoError) << i;
        static_cast<uint8_t*>(p)[size - 1] = static_cast<uint8_t>(i);
        objects.emplace_back(static_cast<uint8_t*>(p), size);
    }
    for (const auto& [base, size] : objects) {
        void* found = nullptr;
        uint32_t found_size = 0;
        ASSERT_EQ(query_memory(base + size / 2, &found, &found_size), kNoError);
        EXPECT_EQ(found, base);
        EXPECT_EQ(found_size, size);
        if (size > 4096) {
            EXPECT_NE(release_memory(base + 4096), kNoError) << "inside an object, not its base";
        }
    }
    std::shuffle(objects.begin(), objects.end(), random);
    for (const auto& [base, size] : objects) {
        EXPECT_EQ(release_memory(base), kNoError);
        EXPECT_NE(release_memory(base), kNoError) << "released twice";
    }
}

TEST(VelmarMemory, ObjectsMadeTogetherAreReleasedApart) {
    constexpr uint32_t kFlags = kMemRead | kMemWrite | kMemCommit;
    const uint32_t sizes[3] = {3 * 4096, 100, 2 * 4096 + 1};
    const uint32_t rounded[3] = {3 * 4096, 4096, 3 * 4096};
    void* memory[3];
    ASSERT_EQ(allocate_memory_objects(memory, sizes, 3, kFlags), kNoError);
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(memory[i], nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(memory[i]) % 4096, 0u);
        void* base = nullptr;
        uint32_t size = 0;
        ASSERT_EQ(query_memory(static_cast<uint8_t*>(memory[i]) + rounded[i] - 1, &base, &size), kNoError);
        EXPECT_EQ(base, memory[i]) << i;
        EXPECT_EQ(size, rounded[i]) << i;
        EXPECT_EQ(static_cast<uint8_t*>(memory[i])[rounded[i] - 1], 0) << "zero-filled";
        std::memset(memory[i], 0x5A, rounded[i]);
    }
    // The middle one goes; its neighbours keep their bytes and stay known.
    EXPECT_EQ(release_memory(memory[1]), kNoError);
    EXPECT_NE(query_memory(memory[1], nullptr, nullptr), kNoError);
    EXPECT_EQ(static_cast<uint8_t*>(memory[0])[rounded[0] - 1], 0x5A);
    EXPECT_EQ(static_cast<uint8_t*>(memory[2])[0], 0x5A);
    EXPECT_EQ(release_memory(memory[2]), kNoError);
    EXPECT_EQ(release_memory(memory[0]), kNoError);
    EXPECT_NE(release_memory(memory[0]), kNoError) << "released twice";

    // A refused request leaves no object: a size 0, bad flags, more than the address space.
    struct Refused {
        uint32_t sizes[2];
        uint32_t flags;
        ApiRet rc;
    } const refused[] = {
        {{4096, 0}, kFlags, kErrorInvalidParameter},
        {{4096, 4096}, kMemRead | kMemWrite, kErrorInvalidParameter},
        {{0x7FFFF000u, 0x7FFFF000u}, kFlags, kErrorNotEnoughMemory},
        {{0x80000001u, 4096}, kFlags, kErrorNotEnoughMemory},
    };
    for (const Refused& r : refused) {
        void* out[2] = {memory, memory};
        EXPECT_EQ(allocate_memory_objects(out, r.sizes, 2, r.flags), r.rc) << r.sizes[0] << " " << r.sizes[1];
        EXPECT_EQ(out[0], nullptr);
        EXPECT_EQ(out[1], nullptr);
    }
    EXPECT_EQ(allocate_memory_objects(memory, sizes, 0, kFlags), kErrorInvalidParameter);
}

// Four pages: readable, readable, not mapped, not readable. Each case copies `length` bytes
// from `offset` bytes into the first page and expects `copied` of them, equal to the source.
struct CopyCase {
    uint32_t offset, length, copied;
};
constexpr uint32_t kPage = 4096;
const CopyCase kCopyCases[] = {
    {0, 0, 0},                          // nothing asked
    {100, 16, 16},                      // inside one page
    {kPage - 8, 16, 16},                // across two readable pages
    {2 * kPage - 40, 64, 40},           // into the page that is not mapped
    {2 * kPage, 16, 0},                 // inside it
    {3 * kPage, 16, 0},                 // inside the page that cannot be read
    {2 * kPage - 1, 1, 1},              // the last readable byte
};

// Runs the cases; returns the number that went wrong (reported on standard error).
int run_copy_cases() {
    auto* region = static_cast<uint8_t*>(mmap(nullptr, 4 * kPage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    for (uint32_t i = 0; i < 2 * kPage; ++i)
        region[i] = uint8_t(i * 7 + 3);
    munmap(region + 2 * kPage, kPage);
    mprotect(region + 3 * kPage, kPage, PROT_NONE);
    int wrong = 0;
    for (const CopyCase& c : kCopyCases) {
        uint8_t target[128];
        std::memset(target, 0xEE, sizeof target);
        const uint32_t n = copy_readable(target, region + c.offset, c.length);
        if (n != c.copied || std::memcmp(target, region + c.offset, n) != 0 || (n < sizeof target && target[n] != 0xEE)) {
            std::fprintf(stderr, "copy of %u at %u: %u bytes\n", c.length, c.offset, n);
            ++wrong;
        }
    }
    munmap(region, 2 * kPage);
    munmap(region + 3 * kPage, kPage);
    return wrong;
}

TEST(VelmarMemory, CopyReadableStopsAtTheFirstByteThatCannotBeRead) { EXPECT_EQ(run_copy_cases(), 0); }

// In a child whose process_vm_readv is refused (a seccomp filter answers EPERM, as a sandbox
// without the call does), the same cases go through the pipe.
TEST(VelmarMemory, CopyReadableWithoutTheKernelsCopy) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        sock_filter filter[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_I386, 1, 0),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{uint16_t(sizeof filter / sizeof filter[0]), filter};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            _exit(99);
        uint8_t probe = 0, source = 1;
        iovec local{&probe, 1}, remote{&source, 1};
        if (syscall(__NR_process_vm_readv, getpid(), &local, 1, &remote, 1, 0) != -1 || errno != EPERM)
            _exit(98);
        _exit(run_copy_cases() == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "99: no filter, 98: the filter did not refuse, 1: a case went wrong";
}

}  // namespace
