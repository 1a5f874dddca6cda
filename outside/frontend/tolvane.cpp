// tolvane: a small debugger front end.
//
// A person runs "tolvane [options] PROGRAM [ARGUMENT...]": tolvane puts the run-time option TEST
// in force and starts the program; the program's debugger back end starts tolvane again as its
// front end (the back end finds it as TOLVANE.EXE), with the names of two pipes in its argument
// string ("\PIPE\KVA0000  \PIPE\KVA0001 "). That front end opens the back end's outbound pipe
// (to read messages) and then the inbound pipe (to write replies), and answers every message with
// exactly one reply; the reply to "01" is the next command. It shows each stop and each listing
// as a sentence and reads the person's commands, in words, at its prompt from the terminal or,
// with --script (TOLVANE_COMMANDS), from a file. "tolvane --help" lists the commands.
//
// Protocol-level use, for tests of the back end: TOLVANE_SCRIPT names a script, TOLVANE_TRANSCRIPT a file that gets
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
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iostream>
#include <sstream>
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

// ---- The person's side: commands in words, messages shown as sentences ----

const char kUsage[] =
    "usage: tolvane [--script FILE] [--level all|error|none] [--no-prompt] PROGRAM [ARGUMENT...]\n"
    "       tolvane --help\n"
    "\n"
    "Runs PROGRAM under the debugger: the run-time option TEST is put in force, the program's\n"
    "debugger back end starts tolvane again as its front end, and the program stops at its first\n"
    "procedure compiled for debugging (not with --no-prompt: then it stops only where it calls the\n"
    "debugger or a condition stops it). At each stop tolvane shows where the program is and reads\n"
    "commands at its prompt, or from FILE with --script (each line shown after the prompt as if it\n"
    "were typed). --level says which conditions stop the program: all (every condition), error\n"
    "(ERROR and ATTENTION; the default) or none. tolvane ends with the program's own return code.\n"
    "\n"
    "Commands at the prompt:\n"
    "  go | g                 let the program go on\n"
    "  step | s               go on to the next statement or procedure entry\n"
    "  animate [N] | a [N]    go on, showing every statement; stop after N of them\n"
    "  break STMT [FILE]      stop before statement STMT of FILE (default: the file of this stop)\n"
    "  clear STMT [FILE]      remove that breakpoint\n"
    "  breaks                 list the breakpoints;  delete N / show N: remove / show breakpoint N\n"
    "  at CONDITION           stop when the condition (name or number) is raised;  noat CONDITION\n"
    "  fetch on|off           stop when a module is fetched\n"
    "  entry on|off           stop at every procedure entry\n"
    "  blocks                 the active blocks;  block N: names are looked up in block N\n"
    "  dump ADDRESS [LENGTH]  show storage: 8 hexadecimal digits, then a decimal length (16)\n"
    "  list EXPR | hex REF | watch REF | unwatch REF | watches | forget N | set ASSIGNMENT\n"
    "                         expressions: list a value, dump a reference, watch its storage\n"
    "  raw TEXT               send TEXT as it is (two-digit command code and operand; \\xHH)\n"
    "  quit | q               end the debug session; the program runs on to its end\n"
    "  help                   this text\n"
    "The end of the input (Ctrl-D, or the end of the script) ends the session as quit does.\n";

const char* const kConditionNames[] = {
    "AREA", "ATTENTION", "CONDITION", "CONVERSION", "ENDFILE", "ENDPAGE", "ERROR", "FINISH",
    "FIXEDOVERFLOW", "INVALIDOP", "KEY", "NAME", "OVERFLOW", "RECORD", "SIZE", "STORAGE",
    "STRINGRANGE", "STRINGSIZE", "SUBSCRIPTRANGE", "TRANSMIT", "UNDEFINEDFILE", "UNDERFLOW",
    "ZERODIVIDE"};

struct Person {
    std::istream* in = &std::cin;
    std::ifstream script;
    bool echo = false;            // script lines are shown after the prompt
    std::string source;           // the source file of the last stop
    bool animating = false;
    int animate_left = -1;        // location reports until the animation is ended; -1: never
    bool ended_input = false;
};
Person person;

std::string upper(std::string s) {
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string statement_text(const std::string& seven) {
    size_t i = 0;
    while (i + 1 < seven.size() && seven[i] == '0')
        ++i;
    return seven.substr(i);
}

bool all_digits(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::string padded(const std::string& digits, size_t width) {
    return digits.size() >= width ? digits.substr(digits.size() - width) : std::string(width - digits.size(), '0') + digits;
}

// The person's command as the reply to "01"; false (and nothing to send) for a command handled
// here or refused, with what to show.
bool translate(const std::string& line, std::string* reply, std::string* shown) {
    std::istringstream words(line);
    std::string verb;
    words >> verb;
    std::string rest;
    std::getline(words, rest);
    const size_t first = rest.find_first_not_of(' ');
    rest = first == std::string::npos ? "" : rest.substr(first);
    std::istringstream args(rest);
    std::string a1, a2;
    args >> a1 >> a2;
    const std::string v = upper(verb);
    auto need = [&](bool ok, const char* what) {
        if (!ok)
            *shown = std::string("  ") + verb + ": " + what;
        return ok;
    };
    if (v == "GO" || v == "G") { *reply = "01"; return true; }
    if (v == "QUIT" || v == "Q") { *reply = "02"; return true; }
    if (v == "STEP" || v == "S") { *reply = "18"; return true; }
    if (v == "ANIMATE" || v == "A") {
        if (!need(a1.empty() || all_digits(a1), "the count is a number"))
            return false;
        person.animate_left = a1.empty() ? -1 : std::atoi(a1.c_str());
        person.animating = true;
        *reply = "17";
        return true;
    }
    if (v == "BREAK" || v == "B" || v == "CLEAR") {
        if (!need(all_digits(a1) && a1.size() <= 7, "give a statement number (at most 7 digits) and a file"))
            return false;
        const std::string file = a2.empty() ? person.source : a2;
        *reply = (v == "CLEAR" ? "06" : "05") + padded(a1, 7) + file;
        return true;
    }
    if (v == "BREAKS") { *reply = "29"; return true; }
    if (v == "DELETE" || v == "SHOW") {
        if (!need(all_digits(a1) && a1.size() <= 4, "give a breakpoint number"))
            return false;
        *reply = (v == "DELETE" ? "31" : "34") + padded(a1, 4);
        return true;
    }
    if (v == "AT" || v == "NOAT") {
        std::string n;
        if (all_digits(a1) && a1.size() <= 2) {
            n = a1;
        } else {
            for (int i = 0; i < 23; ++i)
                if (upper(a1) == kConditionNames[i])
                    n = std::to_string(i + 1);
        }
        if (!need(!n.empty(), "give a condition name or number"))
            return false;
        *reply = (v == "AT" ? "11" : "12") + n;
        return true;
    }
    if (v == "FETCH" || v == "ENTRY") {
        const std::string on = upper(a1);
        if (!need(on == "ON" || on == "OFF", "say on or off"))
            return false;
        *reply = v == "FETCH" ? (on == "ON" ? "13" : "14") : (on == "ON" ? "15" : "16");
        return true;
    }
    if (v == "BLOCKS") { *reply = "24"; return true; }
    if (v == "BLOCK") {
        if (!need(!a1.empty(), "give a block number"))
            return false;
        *reply = "26" + a1;
        return true;
    }
    if (v == "DUMP") { *reply = "20" + rest; return true; }
    if (v == "LIST" || v == "L") { *reply = "07" + rest; return true; }
    if (v == "HEX") { *reply = "08" + rest; return true; }
    if (v == "WATCH") { *reply = "09" + rest; return true; }
    if (v == "UNWATCH") { *reply = "10" + rest; return true; }
    if (v == "WATCHES") { *reply = "30"; return true; }
    if (v == "FORGET") { *reply = "32" + a1; return true; }
    if (v == "SET") { *reply = "27" + rest; return true; }
    if (v == "RAW") { *reply = unescape(rest); return true; }
    if (v == "HELP" || v == "?") {
        *shown = std::string(kUsage).substr(std::string(kUsage).find("Commands at the prompt:"));
        if (!shown->empty() && shown->back() == '\n')
            shown->pop_back();
        return false;
    }
    *shown = "  unknown command " + verb + "; help lists the commands";
    return false;
}

// The next command, asked for at the prompt; false at the end of the input.
bool next_command(std::string* reply) {
    for (;;) {
        if (!person.echo)
            std::cout << "tolvane> " << std::flush;
        std::string line;
        if (!std::getline(*person.in, line)) {
            std::cout << (person.echo ? "tolvane> " : "") << "\n(end of input)\n" << std::flush;
            return false;
        }
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A script shows each line after the prompt, as if typed; its lines starting with "#"
        // are remarks.
        if (person.echo) {
            if (!line.empty() && line[0] == '#')
                continue;
            std::cout << "tolvane> "
                      << (line.size() > 200 ? line.substr(0, 200) + "... (" + std::to_string(line.size()) + " characters)" : line)
                      << "\n" << std::flush;
        }
        if (line.find_first_not_of(" \t") == std::string::npos)
            continue;
        std::string shown;
        if (translate(line, reply, &shown)) {
            if (reply->size() <= kBufferBytes)
                return true;
            shown = "  the command is " + std::to_string(reply->size()) + " bytes long; at most " +
                    std::to_string(kBufferBytes) + " can be sent";
        }
        std::cout << shown << "\n" << std::flush;
    }
}

// Shows one message; the reply to it (the next command for "01").
std::string person_reply(const std::string& code, const std::string& payload) {
    const std::string p = escape(payload.data(), payload.size());
    auto say = [](const std::string& text) { std::cout << text << "\n" << std::flush; };
    if (code == "01") {
        person.animating = false;
        std::string reply;
        if (next_command(&reply))
            return reply;
        person.ended_input = true;
        return "";
    }
    if (code == "07") {
        const std::string stmt = statement_text(payload.substr(0, 7));
        person.source = payload.size() > 7 ? payload.substr(7) : "";
        const std::string where = "statement " + stmt + (person.source.empty() ? "" : " in " + escape(person.source.data(), person.source.size()));
        if (person.animating) {
            say("  at " + where);
            if (person.animate_left > 0 && --person.animate_left == 0)
                return "35";
            return "00";
        }
        say("stopped at " + where);
        return "00";
    }
    if (code == "02")
        say("  ! " + (p.size() > 4 ? p.substr(4) : p) + " (message " + p.substr(0, 4) + ")");
    else if (code == "03" || code == "04")
        say("  " + p);
    else if (code == "05") {
        person.animating = false;
        say("  animation ended");
    } else if (code == "06")
        say("  block " + p);
    else if (code == "08") {
        // The reference as typed, then " := " and its new value when the back end can show it.
        const std::string text = p.size() > 4 ? p.substr(4) : "";
        const size_t at = text.find(" := ");
        if (at == std::string::npos) {
            say("  watch " + p.substr(0, 4) + ": " + text + " changed");
        } else {
            size_t v = at + 4;
            while (v < text.size() && text[v] == ' ')
                ++v;
            say("  watch " + p.substr(0, 4) + ": " + text.substr(0, at) + " changed, now " + text.substr(v));
        }
    }
    else if (code == "09")
        say("condition " + p.substr(0, 2) + ": " + p.substr(2));
    else if (code == "10")
        say("fetch: " + p);
    else if (code == "11")
        say("  breakpoint " + p.substr(0, 4) + ": statement " + statement_text(payload.substr(4, 7)) + " in " + p.substr(11));
    else if (code == "12")
        say("  watch " + p.substr(0, 4) + ": " + p.substr(4));
    else if (code == "13" || code == "14")
        say(std::string(code == "13" ? "  removed the breakpoint at statement " : "  breakpoint at statement ") +
            statement_text(payload.substr(0, 7)) + " in " + p.substr(7));
    else if (code == "15")
        say("session ended");
    else if (code == "17")
        say("a watched variable changed");
    else if (code != "16")
        say("  message " + escape(code.data(), code.size()) + ": " + p);
    return "00";
}

// ---- Starting a program under the debugger ----

int launch(int argc, char** argv) {
    std::string script, level = "ERROR";
    bool prompt = true;
    int i = 1;
    for (; i < argc && argv[i][0] == '-'; ++i) {
        const std::string a = argv[i];
        if (a == "--script" && i + 1 < argc) {
            script = argv[++i];
        } else if (a == "--level" && i + 1 < argc) {
            level = upper(argv[++i]);
            if (level != "ALL" && level != "ERROR" && level != "NONE") {
                std::fprintf(stderr, "tolvane: --level is all, error or none\n");
                return 2;
            }
        } else if (a == "--no-prompt") {
            prompt = false;
        } else {
            std::fprintf(stderr, "tolvane: unknown option %s\n%s", a.c_str(), kUsage);
            return 2;
        }
    }
    if (i >= argc) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (!script.empty()) {
        char* full = realpath(script.c_str(), nullptr);
        if (!full) {
            std::fprintf(stderr, "tolvane: cannot read the script %s\n", script.c_str());
            return 2;
        }
        setenv("TOLVANE_COMMANDS", full, 1);
        std::free(full);
    } else {
        unsetenv("TOLVANE_COMMANDS");
    }
    unsetenv("TOLVANE_SCRIPT");
    const char* options = std::getenv("ZAR.OPTIONS");
    std::string test = "TEST(" + level + ",*," + (prompt ? "PROMPT" : "NOPROMPT") + ",*)";
    setenv("ZAR.OPTIONS", (options && *options ? std::string(options) + "," : std::string()).append(test).c_str(), 1);
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) {
        std::perror("tolvane: fork");
        return 2;
    }
    if (child == 0) {
        execvp(argv[i], argv + i);
        std::fprintf(stderr, "tolvane: cannot start %s: %s\n", argv[i], std::strerror(errno));
        std::_Exit(127);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

// Started by a back end with the two pipe names.
int attached(const std::string& arguments) {
    char out_name[kBufferBytes] = {}, in_name[kBufferBytes] = {};
    if (std::sscanf(arguments.c_str(), "%8191s %8191s", out_name, in_name) != 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* script = std::getenv("TOLVANE_SCRIPT");
    const char* transcript_path = std::getenv("TOLVANE_TRANSCRIPT");
    if (transcript_path && *transcript_path)
        transcript = std::fopen(transcript_path, "w");
    log_line("args", "\"" + escape(arguments.data(), arguments.size()) + "\"");
    const bool scripted = script && *script;
    if (scripted && !load_script(script))
        return 2;
    if (!scripted) {
        const char* commands = std::getenv("TOLVANE_COMMANDS");
        if (commands && *commands) {
            person.script.open(commands);
            if (!person.script) {
                std::fprintf(stderr, "tolvane: cannot read the script %s\n", commands);
                return 2;
            }
            person.in = &person.script;
            person.echo = true;
        }
    }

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
            if (!scripted && !person.ended_input)
                std::cout << "the program has gone\n" << std::flush;
            return 0;
        }
        std::string code(buffer, got < 2 ? got : 2);
        log_line("B", escape(buffer, got));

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
        } else {
            reply = person_reply(code, std::string(buffer + code.size(), got - code.size()));
            if (person.ended_input) {
                // The end of the input: our end of the reply pipe closes, which the back end
                // reads as the end of the session; its last messages are still shown.
                if (replies != velmar::kNoPipe) {
                    velmar::close_pipe(replies);
                    replies = velmar::kNoPipe;
                    log_line("F", "(closed)");
                }
                if (code == "15")
                    return 0;
                continue;
            }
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

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // A back end passes one argument string that starts with the outbound pipe's name.
    if (argc >= 2 && std::strncmp(argv[1], "\\PIPE\\", 6) == 0) {
        std::string arguments;
        for (int i = 1; i < argc; ++i)
            arguments += (i > 1 ? " " : "") + std::string(argv[i]);
        return attached(arguments);
    }
    return launch(argc, argv);
}
