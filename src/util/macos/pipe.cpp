// macOS has no pipe call that takes flags: close-on-exec is set right after creation. Our spawns
// also pass POSIX_SPAWN_CLOEXEC_DEFAULT, which closes every descriptor the child is not handed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "util/pipe.hpp"

namespace util {

bool open_cloexec_pipe(int (&fds)[2]) {
  if (::pipe(fds) != 0) return false;
  for (int fd : fds) {
    if (::fcntl(fd, F_SETFD, FD_CLOEXEC) != 0) {
      int err = errno;
      ::close(fds[0]);
      ::close(fds[1]);
      errno = err;
      return false;
    }
  }
  return true;
}

}  // namespace util
