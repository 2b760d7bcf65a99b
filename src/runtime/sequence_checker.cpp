#include "runtime/sequence_checker.hpp"

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace runtime {

void detail::off_sequence(const char* what, const char* file, int line, std::thread::id owner) {
  std::ostringstream text;
  text << "korvane: " << what << " called on thread " << std::this_thread::get_id()
       << ", but the object belongs to thread " << owner << " (" << file << ":" << line << ")\n";
  // Straight to standard error, unbuffered: the process ends on the next line.
  const std::string out = text.str();
  std::fputs(out.c_str(), stderr);
  std::fflush(stderr);
  std::abort();
}

}  // namespace runtime
