// Both ends close-on-exec from their creation: no window in which a child could inherit them.
#include <fcntl.h>
#include <unistd.h>

#include "util/pipe.hpp"

namespace util {

bool open_cloexec_pipe(int (&fds)[2]) {
  return ::pipe2(fds, O_CLOEXEC) == 0;
}

}  // namespace util
