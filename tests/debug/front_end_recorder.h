// A front end inside the test program, linked in place of the debugger library's front-end start
// (debug/front_end_start.cpp) and pipe transport (debug/pipe_transport.cpp): the session starts
// at once, every message the back end writes goes to the test program's front_end_answer, and
// its reply is what the back end's next read returns.
#pragma once

#include <string>
#include <vector>

// Defined by the test program: the reply to one message (its two code characters and payload).
// An empty reply is an end of input.
std::string front_end_answer(const std::string& message);

// Every message and reply of the session so far, as "B <message>" and "F <reply>" lines with
// bytes outside printable ASCII written \xHH.
const std::vector<std::string>& front_end_transcript();
void front_end_clear_transcript();
// Adds a line of the test's own to the transcript.
void front_end_note(const std::string& line);
// How many times the session was started.
int front_end_starts();
