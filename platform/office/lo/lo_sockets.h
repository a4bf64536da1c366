#pragma once
// What /proc tells of the processes: the named sockets a process listens on (the office makes its pipes, the
// connection the program reaches it through and the one a second office of the same profile would find it by, as
// socket files in /tmp, which stay there when the office is killed) and the command lines of the running processes
// (an office names its profile on its command line). Apart from the process code so that it needs nothing of the
// office.
#include <sys/types.h>

#include <string>
#include <vector>

namespace stx::office::lo {

// The paths of the sockets bound to a file name that process pid holds open and whose name starts with prefix
// (e.g. "OSL_PIPE_"); empty when /proc cannot tell (the process has ended, or another user's).
std::vector<std::string> NamedSockets(pid_t pid, const std::string& prefix);

// The command lines of the running processes, each ended by a zero byte (its arguments within it too): an empty one
// for a process that ended while it was read.
std::string RunningCommands();

// The rest of a process's command line from fd, open on its /proc/<pid>/cmdline: what was read by the time a read
// failed, as every read does once the process has ended (empty when it ended before the first). Never throws.
std::string CommandLineRead(int fd);

}  // namespace stx::office::lo
