// The work pools running out in the middle of a session, over the fixture program: at the first
// stop the pools' memory source (service_recorders.cpp) starts refusing new segments, and the
// front end sets breakpoints with names of 8,183 characters until the general pool needs a
// second segment. The refusal releases the pools with every list in them; the session then ends
// in order ("02" with the shortage diagnostic, "15"), and the program runs on to its end with no
// further message from any hook. The conversation is printed by message code and length.
#include <cstdio>
#include <string>

#include "debug/session.h"
#include "debug/work_pools.h"
#include "front_end_recorder.h"
#include "service_recorders.h"

namespace {

int commands = 0;
bool ended = false;
std::string last;
int repeats = 0;

void* refuse(uint32_t) { return nullptr; }

// One line per message, runs of the same line counted.
void show(const std::string& line) {
    if (line == last) {
        ++repeats;
        return;
    }
    if (!last.empty())
        std::printf("%s%s\n", last.c_str(), repeats > 1 ? (" x" + std::to_string(repeats)).c_str() : "");
    last = line;
    repeats = 1;
}

}  // namespace

std::string front_end_answer(const std::string& message) {
    const std::string code = message.substr(0, 2);
    if (ended) {
        show("message after the end: " + code);
        return "00";
    }
    std::string reply = "00";
    if (code == "01") {
        if (commands++ == 0)
            redirect_pool_memory({refuse, nullptr});
        // A breakpoint a statement, so that each takes room of its own; a run that never runs
        // short ends the session after 100.
        char statement[8];
        std::snprintf(statement, sizeof statement, "%07d", commands);
        reply = commands > 100 ? "02" : "05" + std::string(statement) + std::string(8183, 'N');
    }
    show("B " + code + " (" + std::to_string(message.size()) + " bytes)" +
         (code == "02" ? ": " + message.substr(2) : "") + ", F " + reply.substr(0, 2) + " (" +
         std::to_string(reply.size()) + " bytes)");
    if (code == "15") {
        ended = true;
        show("session ended: pools " + std::string(dbg_pool_anchor(0) ? "present" : "released") + ", active " +
             (dbg_session().active ? "yes" : "no"));
        show("");
        std::fflush(stdout);
    }
    return reply;
}
