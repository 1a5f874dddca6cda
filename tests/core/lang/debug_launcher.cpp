// The debugger's side of the attach tests: starts the program (argv[2]) as a child and, in
// mode "announce", announces the module named by argv[3] in the pipe of the child's process id
// before the child runs; mode "plain" starts it without an announcement. The launcher ends with
// the child's exit status; its full return code comes through VELMAR_RC_FILE as usual.
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "velmar/pipe.h"

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    bool announce = std::strcmp(argv[1], "announce") == 0;
    int go[2];
    if (::pipe(go) != 0)
        return 2;
    pid_t child = ::fork();
    if (child == 0) {
        char byte;
        ::close(go[1]);
        if (::read(go[0], &byte, 1) != 1)
            _exit(2);
        ::execv(argv[2], argv + 2);
        _exit(2);
    }
    ::close(go[0]);
    velmar::PipeHandle pipe = velmar::kNoPipe;
    if (announce) {
        char name[32];
        std::snprintf(name, sizeof name, "\\PIPE\\%08X.DBG", static_cast<unsigned>(child));
        if (velmar::create_pipe(name, velmar::PipeAccess::kServerWrites, &pipe) != velmar::kNoError) {
            std::fprintf(stderr, "launcher: cannot create %s\n", name);
            return 2;
        }
    }
    if (::write(go[1], "g", 1) != 1)
        return 2;
    if (announce) {
        velmar::PeerRequirement who{velmar::current_user_id(), static_cast<uint32_t>(child)};
        if (velmar::connect_pipe(pipe, 20000, who) == velmar::kNoError) {
            uint32_t written = 0;
            velmar::write_pipe(pipe, argv[3], static_cast<uint32_t>(std::strlen(argv[3]) + 1), &written, 5000);
        }
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (pipe != velmar::kNoPipe)
        velmar::close_pipe(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 3;
}
