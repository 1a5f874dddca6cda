// Named pipes: "\PIPE\name" as Unix-domain sequenced-packet sockets in a directory that only the
// user can enter. One write is one message and one read returns one whole message, as the
// debugger's pipe protocol needs. Used by the debugger back end (server ends) and by its front
// end (client ends).
//
// Where the pipes live: the directory named by VELMAR_PIPEDIR when it is set, else
// $XDG_RUNTIME_DIR/velmar-pipes, else /tmp/velmar-<uid>. It is created with mode 0700 when
// missing, and refused (kErrorAccessDenied) when it is not a real directory owned by the user
// with no access for group or others. Each socket is made 0600.
//
// A name belongs to one server from creation to close_pipe (a lock file beside the socket
// holds it, so the name of a server that died can be taken again). A server end accepts one
// client: once a client is accepted the socket is removed from the directory, so every later
// client is refused, until disconnect_pipe puts the pipe back into the listening state.
#pragma once

#include <cstdint>
#include <string>

#include "velmar/velmar.h"

namespace velmar {

using PipeHandle = int32_t;
inline constexpr PipeHandle kNoPipe = -1;

// Which way the data go, seen from the server end.
enum class PipeAccess { kServerWrites, kServerReads };

// The credentials of the process at the other end of a connected pipe.
struct PeerCredentials {
    uint32_t uid;
    uint32_t gid;
    uint32_t pid;
};

// Who may connect to a server end. A client whose credentials differ is refused (its
// connection is closed at once) and the wait goes on.
struct PeerRequirement {
    uint32_t uid;      // normally the user's own effective uid
    uint32_t pid;      // 0: any process of that uid
};

// The socket path of a pipe name ("\PIPE\KVA0000", case-insensitive), checking (and creating)
// the directory. kErrorInvalidName for a name that is not "\PIPE\" and letters, digits, ".",
// "_", "-" or inner backslashes; kErrorAccessDenied for an unsafe directory.
ApiRet pipe_path(const char* name, std::string* path);

// Creates the server end, listening. kErrorPipeBusy when another server holds the name.
ApiRet create_pipe(const char* name, PipeAccess access, PipeHandle* handle);

// Waits up to timeout_ms (-1: without limit) for a client that meets the requirement, and
// connects it. kErrorTimeout when none came; kErrorAccessDenied when the time ran out after a
// client was refused. A pipe that is already connected answers at once.
ApiRet connect_pipe(PipeHandle handle, int timeout_ms, const PeerRequirement& requirement);

// Drops the client (if any) and puts the pipe into the listening state again.
ApiRet disconnect_pipe(PipeHandle handle);

// Whether a server end may be listening under the name: false only when the pipes' directory
// or the pipe's socket is not there at all, found without creating the directory; so a client
// that merely asks whether a pipe is there costs no more than a look at two names. True in every
// other case (an unsafe directory or a bad name too), where open_pipe gives its answer.
bool pipe_may_exist(const char* name);
// Whether anything is there under the pipe's socket name: one look, which neither makes nor
// checks the directory. False when nothing is (the directory may be missing, unsafe or not a
// directory at all); true
// also for a bad name, where open_pipe gives its answer. For a client that needs to hear of an
// unsafe directory only when it opens a pipe that is there.
bool pipe_name_taken(const char* name);

// Opens the client end of an existing pipe. kErrorFileNotFound when no server listens under
// that name (or it has its client already); kErrorAccessDenied when the server is not a
// process of this user.
ApiRet open_pipe(const char* name, PipeAccess access, PipeHandle* handle);

// Writes one message (all of it). kErrorBrokenPipe when the other end has gone; never raises
// SIGPIPE. timeout_ms bounds the wait for room (-1: without limit).
ApiRet write_pipe(PipeHandle handle, const void* data, uint32_t length, uint32_t* written,
                  int timeout_ms);

// Reads one message of at most capacity bytes (a longer one is cut). *got = 0 means the other
// end has closed. kErrorTimeout when nothing came within timeout_ms (-1: without limit).
ApiRet read_pipe(PipeHandle handle, void* buffer, uint32_t capacity, uint32_t* got,
                 int timeout_ms);

// The credentials of the connected peer. kErrorPipeNotConnected when there is none.
ApiRet pipe_peer(PipeHandle handle, PeerCredentials* peer);

// Closes either end; a server end gives up its name.
ApiRet close_pipe(PipeHandle handle);

// The user's effective uid, for a PeerRequirement.
uint32_t current_user_id();

}  // namespace velmar
