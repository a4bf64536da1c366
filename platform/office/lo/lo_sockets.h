#pragma once
// The named sockets a process listens on, read from /proc: the office makes its pipes (the connection the program
// reaches it through, and the one a second office of the same profile would find it by) as socket files in /tmp,
// which stay there when the office is killed. Apart from the process code so that it needs nothing of the office.
#include <sys/types.h>

#include <string>
#include <vector>

namespace stx::office::lo {

// The paths of the sockets bound to a file name that process pid holds open and whose name starts with prefix
// (e.g. "OSL_PIPE_"); empty when /proc cannot tell (the process has ended, or another user's).
std::vector<std::string> NamedSockets(pid_t pid, const std::string& prefix);

}  // namespace stx::office::lo
