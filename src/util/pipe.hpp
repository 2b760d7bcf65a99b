#pragma once
// A pipe whose two ends are closed in every program started later, so that a tool started from
// another thread never holds our end open. One file per system (linux/pipe.cpp, macos/pipe.cpp).

namespace util {

// fds[0] reads, fds[1] writes. False (errno set) when no pipe could be made.
bool open_cloexec_pipe(int (&fds)[2]);

}  // namespace util
