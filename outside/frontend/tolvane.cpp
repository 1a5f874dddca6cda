// tolvane: a small debugger front end. The back end of a program being debugged starts it with
// the names of two pipes in its argument string ("\PIPE\KVA0000  \PIPE\KVA0001 "): it opens
// the back end's outbound pipe (to read messages) and then the inbound pipe (to write replies),
// and answers every message with exactly one reply. The reply to "01" is the next command.
//
// Interactive use (no script): each message is shown; at "01" a command is read from the
// terminal as its two-digit code and operand ("07X" lists X, "01" goes on, "18" steps), "quit"
// sends "02". The end of the terminal input ends the session.
//
// Scripted use, for tests: TOLVANE_SCRIPT names a script, TOLVANE_TRANSCRIPT a file that gets
// the argument string, every message ("B ...") and every reply ("F ..."). Script lines, taken
// in order, each waiting for the message it applies to:
//   command TEXT      the reply to the next "01"
//   answer CC TEXT    the reply to the next message with code CC
//   die-at CC         end at once, without a reply, when the next message with code CC comes
//   start exit|hang|half   (before anything else) end without opening the pipes, wait without
//                     opening them, or open only the outbound pipe and wait
// A message that the head line does not apply to is answered "00"; a "01" when the head line
// is no command, or when the script is used up, is answered "02" (end the session). TEXT may
// hold \xHH, \t and \\.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <string>

#include "velmar/pipe.h"

namespace {

constexpr uint32_t kBufferBytes = 8192;

struct Step {
    enum Kind { kCommand, kAnswer, kDieAt } kind;
    std::string code;   // the message code it waits for
    std::string text;   // the reply
};

std::deque<Step> steps;
std::string start_mode;
FILE* transcript = nullptr;

std::string unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[i + 1];
            if (c == 't') { out += '\t'; ++i; continue; }
            if (c == '\\') { out += '\\'; ++i; continue; }
            if (c == 'x' && i + 3 < text.size()) {
                out += char(std::strtol(text.substr(i + 2, 2).c_str(), nullptr, 16));
                i += 3;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string escape(const char* data, size_t length) {
    std::string out;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(data[i]);
        if (c == '\\') {
            out += "\\\\";
        } else if (c >= 0x20 && c < 0x7F) {
            out += char(c);
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

void log_line(const char* tag, const std::string& text) {
    if (transcript) {
        std::fprintf(transcript, "%s %s\n", tag, text.c_str());
        std::fflush(transcript);
    }
}

bool load_script(const char* path) {
    FILE* f = std::fopen(path, "r");
    if (!f) {
        std::fprintf(stderr, "tolvane: cannot read the script %s\n", path);
        return false;
    }
    char line[kBufferBytes + 64];
    while (std::fgets(line, sizeof line, f)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
            s.pop_back();
        if (s.empty() || s[0] == '#')
            continue;
        if (s.rfind("command ", 0) == 0) {
            steps.push_back({Step::kCommand, "01", unescape(s.substr(8))});
        } else if (s.rfind("answer ", 0) == 0 && s.size() >= 10) {
            steps.push_back({Step::kAnswer, s.substr(7, 2), unescape(s.size() > 10 ? s.substr(10) : "")});
        } else if (s.rfind("die-at ", 0) == 0 && s.size() >= 9) {
            steps.push_back({Step::kDieAt, s.substr(7, 2), ""});
        } else if (s.rfind("start ", 0) == 0) {
            start_mode = s.substr(6);
        } else {
            std::fprintf(stderr, "tolvane: script line not understood: %s\n", s.c_str());
            std::fclose(f);
            return false;
        }
    }
    std::fclose(f);
    return true;
}

[[noreturn]] void wait_for_ever() {
    for (;;)
        pause();
}

// Opens one end, giving the back end a moment in case its pipe is not there yet.
velmar::PipeHandle open_end(const std::string& name, velmar::PipeAccess access) {
    velmar::PipeHandle handle = velmar::kNoPipe;
    for (int attempt = 0; attempt < 100; ++attempt) {
        velmar::ApiRet rc = velmar::open_pipe(name.c_str(), access, &handle);
        if (rc == velmar::kNoError)
            return handle;
        if (rc != velmar::kErrorFileNotFound && rc != velmar::kErrorPipeBusy) {
            std::fprintf(stderr, "tolvane: cannot open %s (rc = %u)\n", name.c_str(), unsigned(rc));
            return velmar::kNoPipe;
        }
        usleep(50000);
    }
    std::fprintf(stderr, "tolvane: %s is not there\n", name.c_str());
    return velmar::kNoPipe;
}

std::string show(const std::string& code, const char* payload, size_t length) {
    static const char* const kNames[] = {
        "", "ready", "diagnostic", "listing", "dump", "animation ended", "active block",
        "location", "watch change", "condition", "fetch", "breakpoint", "watch",
        "breakpoint removed", "breakpoint shown", "session end", "end of output", "watch stop"};
    int n = std::atoi(code.c_str());
    std::string name = (n >= 1 && n <= 17) ? kNames[n] : "?";
    return "[" + code + " " + name + "] " + escape(payload, length);
}

// The interactive reply to "01".
std::string ask_terminal() {
    for (;;) {
        std::cout << "tolvane> " << std::flush;
        std::string line;
        if (!std::getline(std::cin, line))
            return "02";
        if (line == "quit")
            return "02";
        if (line == "help" || line.size() < 2 || line[0] < '0' || line[0] > '9' ||
            line[1] < '0' || line[1] > '9') {
            std::cout << "A command is its two-digit code and its operand: 01 go, 02 end the session,\n"
                         "07<expression> list, 08<reference> dump, 05<7-digit statement><source> set a\n"
                         "breakpoint, 18 step, 24 active blocks, 29 breakpoints; quit ends the session.\n";
            continue;
        }
        return line;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string arguments;
    for (int i = 1; i < argc; ++i)
        arguments += (i > 1 ? " " : "") + std::string(argv[i]);
    char out_name[kBufferBytes] = {}, in_name[kBufferBytes] = {};
    if (std::sscanf(arguments.c_str(), "%8191s %8191s", out_name, in_name) != 2) {
        std::fprintf(stderr, "usage: tolvane <outbound pipe> <inbound pipe>\n");
        return 2;
    }

    const char* script = std::getenv("TOLVANE_SCRIPT");
    const char* transcript_path = std::getenv("TOLVANE_TRANSCRIPT");
    if (transcript_path && *transcript_path)
        transcript = std::fopen(transcript_path, "w");
    log_line("args", "\"" + escape(arguments.data(), arguments.size()) + "\"");
    bool scripted = script && *script;
    if (scripted && !load_script(script))
        return 2;

    if (start_mode == "exit")
        return 3;
    if (start_mode == "hang")
        wait_for_ever();
    velmar::PipeHandle messages = open_end(out_name, velmar::PipeAccess::kServerWrites);
    if (messages == velmar::kNoPipe)
        return 1;
    if (start_mode == "half")
        wait_for_ever();
    velmar::PipeHandle replies = open_end(in_name, velmar::PipeAccess::kServerReads);
    if (replies == velmar::kNoPipe)
        return 1;

    static char buffer[kBufferBytes];
    for (;;) {
        uint32_t got = 0;
        velmar::ApiRet rc = velmar::read_pipe(messages, buffer, kBufferBytes, &got, -1);
        if (rc != velmar::kNoError || got == 0) {
            log_line("end", rc ? "read failed" : "pipe closed");
            return 0;
        }
        std::string code(buffer, got < 2 ? got : 2);
        log_line("B", escape(buffer, got));
        if (!scripted)
            std::cout << show(code, buffer + code.size(), got - code.size()) << "\n";

        std::string reply = "00";
        if (scripted) {
            if (!steps.empty() && steps.front().code == code) {
                Step step = steps.front();
                steps.pop_front();
                if (step.kind == Step::kDieAt) {
                    log_line("die", "");
                    std::_Exit(9);
                }
                reply = step.text;
            } else if (code == "01") {
                reply = "02";
            }
        } else if (code == "01") {
            reply = ask_terminal();
        }
        uint32_t written = 0;
        rc = velmar::write_pipe(replies, reply.data(), uint32_t(reply.size()), &written, -1);
        log_line("F", escape(reply.data(), reply.size()));
        if (rc != velmar::kNoError) {
            log_line("end", "write failed");
            return 0;
        }
        if (code == "15")
            return 0;
    }
}
