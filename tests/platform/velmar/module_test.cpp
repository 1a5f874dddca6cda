// The module services: names in either case, the search path and its order, load counts and
// unloading, entry lookup, containing-module queries, and the refusals (missing module or
// entry, invalid and over-long names, foreign handles, small buffers). The modules come from
// tests/kit/CMakeLists.txt (one small module copied under several names into the folders).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "velmar/module.h"
#include "velmar/session.h"

namespace {

using namespace velmar;

// The build folder: the test program lies in its bin/ folder.
std::string binary_dir() {
    char exe[4096] = {};
    if (::readlink("/proc/self/exe", exe, sizeof exe - 1) <= 0)
        return "";
    std::string path = exe;
    path.resize(path.rfind('/'));
    return path.substr(0, path.rfind('/'));
}

// Started again by ProgramStartedByARelativeName with MODULE_TEST_REPORT naming a file: goes to
// the folder MODULE_TEST_CHDIR names (if any) before anything asks for the program's path,
// writes the program module's name and the program folder to the file, and ends.
[[gnu::constructor]] void report_program_path_when_asked() {
    const char* report = std::getenv("MODULE_TEST_REPORT");
    if (!report)
        return;
    if (const char* folder = std::getenv("MODULE_TEST_CHDIR"); folder && ::chdir(folder) != 0)
        ::_exit(3);
    ModuleHandle program = 0;
    char name[kModuleNameBuffer] = {};
    if (query_program_module(&program) != kModuleOk || query_module_name(program, name, sizeof name) != kModuleOk)
        ::_exit(4);
    std::ofstream(report) << name << '\n' << program_folder() << '\n';
    ::_exit(0);
}

std::string module_dir(const char* folder) { return binary_dir() + "/tests/kit/modules/" + folder; }

// Sets VELMAR_LIBPATH for one test and restores the old value after it.
class LibPath {
public:
    explicit LibPath(const std::string& value) {
        if (const char* old = std::getenv("VELMAR_LIBPATH"))
            old_ = old, had_ = true;
        ::setenv("VELMAR_LIBPATH", value.c_str(), 1);
    }
    ~LibPath() {
        if (had_)
            ::setenv("VELMAR_LIBPATH", old_.c_str(), 1);
        else
            ::unsetenv("VELMAR_LIBPATH");
    }

private:
    std::string old_;
    bool had_ = false;
};

// Loads a module, asks it where it lies, and frees it again; "" when it does not load.
std::string where(const char* name) {
    ModuleHandle h = 0;
    if (load_module(name, &h) != kModuleOk)
        return "";
    void* entry = nullptr;
    std::string answer = "no entry";
    if (query_entry(h, "kit_module_where", &entry) == kModuleOk)
        answer = reinterpret_cast<const char* (*)()>(entry)();
    EXPECT_EQ(free_module(h), kModuleOk);
    return answer;
}

TEST(ModuleNames, AnyCaseAndFormFindsTheSameModule) {
    ModuleHandle first = 0;
    ASSERT_EQ(load_module("KITMODA", &first), kModuleOk);
    for (const char* name : {"kitmoda", "KitModA", "KITMODA.DLL", "kitmoda.dll"}) {
        ModuleHandle h = 0;
        EXPECT_EQ(load_module(name, &h), kModuleOk) << name;
        EXPECT_EQ(h, first) << name;
        EXPECT_EQ(free_module(h), kModuleOk) << name;
    }
    char path[kModuleNameBuffer];
    ASSERT_EQ(query_module_name(first, path, sizeof path), kModuleOk);
    EXPECT_EQ(std::string(path), binary_dir() + "/lib/libKITMODA.so");
    ModuleHandle by_path = 0;
    EXPECT_EQ(load_module(path, &by_path), kModuleOk);
    EXPECT_EQ(by_path, first);
    EXPECT_EQ(free_module(by_path), kModuleOk);
    EXPECT_EQ(free_module(first), kModuleOk);
}

TEST(ModuleNames, SearchPathOrder) {
    LibPath path(module_dir("extra2") + ":" + module_dir("extra1"));
    struct Case { const char* name; const char* expected; } cases[] = {
        {"kitorder", "program"},    // in the program's folder, the libraries' folder and extra1
        {"KITORD2", "libraries"},   // in the libraries' folder and extra1
        {"kitord3", "extra1"},      // only in a VELMAR_LIBPATH folder, as kitord3.so
        {"KITORD4", "extra2"},      // in both VELMAR_LIBPATH folders: the first listed wins
    };
    for (const Case& c : cases)
        EXPECT_EQ(where(c.name), c.expected) << c.name;
}

TEST(ModuleNames, LibPathSeparatorsAndAbsence) {
    {
        LibPath path(";;" + module_dir("extra1") + ";");
        EXPECT_EQ(where("KITORD4"), "extra1");
    }
    ::unsetenv("VELMAR_LIBPATH");
    ModuleHandle h = 0;
    EXPECT_EQ(load_module("kitord3", &h), kModuleNotFound);
}

TEST(ModuleNames, RefusedNames) {
    const std::string longest(kMaxModuleName, 'A');
    const std::string too_long(kMaxModuleName + 1, 'A');
    struct Case { const char* name; uint32_t rc; } cases[] = {
        {nullptr, kModuleInvalidName},
        {"", kModuleInvalidName},
        {".DLL", kModuleInvalidName},
        {"KIT MODA", kModuleInvalidName},
        {"KIT\\MODA", kModuleInvalidName},
        {"kit*", kModuleInvalidName},
        {"NOSUCHMODULE", kModuleNotFound},
        {"/nonexistent/libKITMODA.so", kModuleNotFound},
        {longest.c_str(), kModuleNotFound},
        {too_long.c_str(), kModuleNameTooLong},
    };
    for (const Case& c : cases) {
        ModuleHandle h = 0xDEADBEEF;
        EXPECT_EQ(load_module(c.name, &h), c.rc) << (c.name ? c.name : "NULL");
        EXPECT_EQ(h, 0xDEADBEEFu) << "no handle stored on failure";
        EXPECT_EQ(query_module_handle(c.name, &h), c.rc) << "query of a module that is not loaded";
    }
}

TEST(ModuleNames, OverlongNameIsNotReadPastTheLimit) {
    // A name without its NUL inside the limit: only limit + 1 bytes may be read.
    std::string buffer(kMaxModuleName + 1, 'B');
    char* name = static_cast<char*>(std::malloc(buffer.size()));
    std::memcpy(name, buffer.data(), buffer.size());
    ModuleHandle h = 0;
    EXPECT_EQ(load_module(name, &h), kModuleNameTooLong);
    std::free(name);
}

TEST(ModuleLoads, CountsAndUnload) {
    ModuleHandle a = 0, b = 0;
    ASSERT_EQ(load_module("kitmoda", &a), kModuleOk);
    ASSERT_EQ(load_module("KITMODA", &b), kModuleOk);
    EXPECT_EQ(a, b);
    EXPECT_EQ(module_load_count(a), 2u);
    EXPECT_TRUE(module_is_loaded("KitModA"));

    EXPECT_EQ(free_module(a), kModuleOk);
    EXPECT_EQ(module_load_count(a), 1u);
    EXPECT_TRUE(module_handle_is_loaded(a));
    ModuleHandle queried = 0;
    EXPECT_EQ(query_module_handle("kitmoda", &queried), kModuleOk);
    EXPECT_EQ(queried, a);

    EXPECT_EQ(free_module(a), kModuleOk);
    EXPECT_EQ(module_load_count(a), 0u);
    EXPECT_FALSE(module_handle_is_loaded(a));
    EXPECT_FALSE(module_is_loaded("kitmoda"));
    EXPECT_EQ(query_module_handle("kitmoda", &queried), kModuleNotFound);
    EXPECT_EQ(free_module(a), kModuleInvalidHandle) << "one free too many";
    void* entry = nullptr;
    EXPECT_EQ(query_entry(a, "kit_module_where", &entry), kModuleInvalidHandle);
    char path[kModuleNameBuffer];
    EXPECT_EQ(query_module_name(a, path, sizeof path), kModuleInvalidHandle);
}

TEST(ModuleLoads, ModulesOfTheProcessStartAreNotFreed) {
    ModuleHandle self = 0;
    ASSERT_EQ(query_module_from_address(reinterpret_cast<void*>(&binary_dir), &self, nullptr, 0), kModuleOk);
    EXPECT_EQ(free_module(self), kModuleInvalidHandle);
    EXPECT_TRUE(module_handle_is_loaded(self));
    EXPECT_EQ(free_module(0), kModuleInvalidHandle);
}

TEST(ModuleEntries, ByNameOnlyFromTheModuleItself) {
    ModuleHandle h = 0;
    ASSERT_EQ(load_module("kitmoda", &h), kModuleOk);
    void* entry = nullptr;
    EXPECT_EQ(query_entry(h, "kit_module_where", &entry), kModuleOk);
    EXPECT_STREQ(reinterpret_cast<const char* (*)()>(entry)(), "libraries");
    void* missing = reinterpret_cast<void*>(1);
    EXPECT_EQ(query_entry(h, "kit_module_nowhere", &missing), kModuleEntryNotFound);
    EXPECT_EQ(query_entry(h, "malloc", &missing), kModuleEntryNotFound) << "an entry of a dependency";
    EXPECT_EQ(query_entry(h, "", &missing), kModuleEntryNotFound);
    EXPECT_EQ(query_entry(h, nullptr, &missing), kModuleEntryNotFound);
    EXPECT_EQ(missing, reinterpret_cast<void*>(1)) << "nothing stored on failure";
    EXPECT_EQ(query_entry_by_ordinal(h, 1, &missing), kModuleOrdinalsUnsupported);
    EXPECT_EQ(free_module(h), kModuleOk);
    EXPECT_EQ(query_entry_by_ordinal(h, 1, &missing), kModuleInvalidHandle);
}

}  // namespace

// An entry of the test program itself, in its dynamic symbol table (tests/platform/CMakeLists.txt).
extern "C" [[gnu::used, gnu::noinline]] int module_test_program_entry() { return 42; }

namespace {

// The program's module is the module of its own code, and its entries are its own: an entry of a
// library it is linked with is not one of them.
TEST(ModuleEntries, TheProgramsOwnEntries) {
    ModuleHandle program = 0, own = 0;
    ASSERT_EQ(query_program_module(&program), kModuleOk);
    ASSERT_EQ(query_module_from_address(reinterpret_cast<void*>(&binary_dir), &own, nullptr, 0), kModuleOk);
    EXPECT_EQ(program, own);
    EXPECT_TRUE(module_handle_is_loaded(program));
    void* entry = nullptr;
    ASSERT_EQ(query_entry(program, "module_test_program_entry", &entry), kModuleOk);
    EXPECT_EQ(entry, reinterpret_cast<void*>(&module_test_program_entry));
    void* missing = reinterpret_cast<void*>(1);
    EXPECT_EQ(query_entry(program, "getauxval", &missing), kModuleEntryNotFound) << "an entry of the C library";
    EXPECT_EQ(query_entry(program, "velmar::load_module", &missing), kModuleEntryNotFound);
    EXPECT_EQ(query_entry(program, "module_test_no_such_entry", &missing), kModuleEntryNotFound);
    EXPECT_EQ(missing, reinterpret_cast<void*>(1)) << "nothing stored on failure";
}

// A module loaded by a path through a symbolic link and ".." is named by its resolved path, and
// found again by either path; a module whose file was removed after its load keeps the name it
// was loaded by.
TEST(ModuleQueries, NamesAreResolvedPaths) {
    char pattern[] = "/tmp/module_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string link = folder + "/link";
    ASSERT_EQ(::symlink((binary_dir() + "/lib").c_str(), link.c_str()), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    const std::string roundabout = folder + "/sub/../link/libKITMODA.so";

    ModuleHandle h = 0;
    ASSERT_EQ(load_module(roundabout.c_str(), &h), kModuleOk);
    char path[kModuleNameBuffer];
    ASSERT_EQ(query_module_name(h, path, sizeof path), kModuleOk);
    EXPECT_EQ(std::string(path), binary_dir() + "/lib/libKITMODA.so");
    ModuleHandle found = 0;
    EXPECT_EQ(query_module_handle(path, &found), kModuleOk);
    EXPECT_EQ(found, h);
    EXPECT_EQ(query_module_handle(roundabout.c_str(), &found), kModuleOk);
    EXPECT_EQ(found, h);
    EXPECT_EQ(free_module(h), kModuleOk);

    const std::string copy = folder + "/libKITGONE.so";
    ASSERT_EQ(std::system(("cp " + binary_dir() + "/lib/libKITMODA.so " + copy).c_str()), 0);
    ModuleHandle gone = 0;
    ASSERT_EQ(load_module(copy.c_str(), &gone), kModuleOk);
    ASSERT_EQ(::unlink(copy.c_str()), 0);
    ASSERT_EQ(query_module_name(gone, path, sizeof path), kModuleOk);
    EXPECT_EQ(std::string(path), copy);
    EXPECT_EQ(free_module(gone), kModuleOk);
    ::unlink(link.c_str());
    ::rmdir((folder + "/sub").c_str());
    ::rmdir(folder.c_str());
}

// Whatever form of a path a module is loaded by, its name is the resolved path: the name as
// given only when it is resolved already; a link in a folder or as the file itself, a "." or an
// empty component is resolved.
TEST(ModuleQueries, EveryFormOfAPathGivesTheResolvedName) {
    char pattern[] = "/tmp/module_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    const std::string resolved = binary_dir() + "/lib/libKITMODA.so";
    ASSERT_EQ(::symlink((binary_dir() + "/lib").c_str(), (folder + "/folder").c_str()), 0);
    ASSERT_EQ(::symlink(resolved.c_str(), (folder + "/file.so").c_str()), 0);
    const std::string forms[] = {resolved, folder + "/folder/libKITMODA.so", folder + "/file.so",
                                 binary_dir() + "/lib/./libKITMODA.so", binary_dir() + "//lib/libKITMODA.so"};
    for (const std::string& form : forms) {
        ModuleHandle h = 0;
        ASSERT_EQ(load_module(form.c_str(), &h), kModuleOk) << form;
        char path[kModuleNameBuffer];
        ASSERT_EQ(query_module_name(h, path, sizeof path), kModuleOk) << form;
        EXPECT_EQ(std::string(path), resolved) << form;
        EXPECT_EQ(free_module(h), kModuleOk) << form;
    }
    ::unlink((folder + "/file.so").c_str());
    ::unlink((folder + "/folder").c_str());
    ::rmdir(folder.c_str());
}

TEST(ModuleQueries, ContainingModuleOfAnAddress) {
    ModuleHandle h = 0;
    ASSERT_EQ(load_module("kitmoda", &h), kModuleOk);
    void* entry = nullptr;
    ASSERT_EQ(query_entry(h, "kit_module_where", &entry), kModuleOk);

    ModuleHandle owner = 0;
    char path[kModuleNameBuffer];
    ASSERT_EQ(query_module_from_address(entry, &owner, path, sizeof path), kModuleOk);
    EXPECT_EQ(owner, h);
    EXPECT_EQ(std::string(path), binary_dir() + "/lib/libKITMODA.so");

    // The program itself: its full path, as the process file names it.
    char exe[kModuleNameBuffer] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    ASSERT_EQ(query_module_from_address(reinterpret_cast<void*>(&binary_dir), &owner, path, sizeof path), kModuleOk);
    EXPECT_STREQ(path, exe);
    EXPECT_TRUE(module_handle_is_loaded(owner));

    // A small buffer: refused, nothing written.
    char small[8];
    std::memset(small, '#', sizeof small);
    EXPECT_EQ(query_module_from_address(entry, &owner, small, sizeof small), kModuleBadLength);
    EXPECT_EQ(query_module_name(h, small, sizeof small), kModuleBadLength);
    EXPECT_EQ(std::string(small, sizeof small), std::string(sizeof small, '#'));

    int on_stack = 0;
    EXPECT_EQ(query_module_from_address(&on_stack, &owner, path, sizeof path), kModuleInvalidAddress);
    EXPECT_EQ(query_module_from_address(nullptr, &owner, path, sizeof path), kModuleInvalidAddress);
    EXPECT_EQ(free_module(h), kModuleOk);
}

// A program started by a relative name knows its resolved path and folder however it was
// started: from its own folder or one above, through a link to its file or to a folder, with
// a ".." in the name, and when it changes folder before it first asks, even into a folder where
// the same relative name names another file.
TEST(ModuleQueries, ProgramStartedByARelativeName) {
    char exe[kModuleNameBuffer] = {};
    ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
    const std::string program = exe;
    const std::string bin = program.substr(0, program.rfind('/'));
    const std::string file = program.substr(program.rfind('/') + 1);
    char pattern[] = "/tmp/module_test.XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::string folder = pattern;
    ASSERT_EQ(::symlink(program.c_str(), (folder + "/prog").c_str()), 0);
    ASSERT_EQ(::symlink(bin.c_str(), (folder + "/bin").c_str()), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((folder + "/other").c_str(), 0700), 0);
    // Another file by the program's name, in the folder the program moves to.
    std::ofstream(folder + "/other/" + file) << "not the program\n";
    const std::string report = folder + "/report";

    struct Case {
        std::string start_in, started_as, move_to;
    };
    const Case cases[] = {
        {bin, "./" + file, ""},
        {bin, file, ""},
        {bin, ".//./" + file, ""},
        {bin.substr(0, bin.rfind('/')), "bin/" + file, ""},
        {folder, "./prog", ""},
        {folder, "bin/" + file, ""},
        {folder + "/sub", "../bin/" + file, ""},
        {bin, "./" + file, folder + "/other"},
        {bin, file, "/"},
    };
    for (const Case& c : cases) {
        const std::string what = c.start_in + " : " + c.started_as + " -> " + c.move_to;
        ::unlink(report.c_str());
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::setenv("MODULE_TEST_REPORT", report.c_str(), 1);
            if (!c.move_to.empty())
                ::setenv("MODULE_TEST_CHDIR", c.move_to.c_str(), 1);
            if (::chdir(c.start_in.c_str()) != 0)
                ::_exit(2);
            char* argv[] = {const_cast<char*>(c.started_as.c_str()), nullptr};
            ::execv(c.started_as.c_str(), argv);
            ::_exit(1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child) << what;
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << " status " << status;
        std::ifstream in(report);
        std::string name, program_folder_seen;
        std::getline(in, name);
        std::getline(in, program_folder_seen);
        EXPECT_EQ(name, program) << what;
        EXPECT_EQ(program_folder_seen, bin) << what;
    }
    ::unlink(report.c_str());
    ::unlink((folder + "/other/" + file).c_str());
    ::rmdir((folder + "/other").c_str());
    ::rmdir((folder + "/sub").c_str());
    ::unlink((folder + "/bin").c_str());
    ::unlink((folder + "/prog").c_str());
    ::rmdir(folder.c_str());
}

}  // namespace
