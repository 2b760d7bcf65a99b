#pragma once
// Starting the installer's tools: by name through the search path, or by absolute path, with the
// arguments passed as they are (no shell in between).
#include <sys/types.h>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace updater::process {

struct Finished {
  int exit_code = -1;  // -1 when ended by a signal
  std::string output;  // standard output, when captured
  bool success() const { return exit_code == 0; }
};

// Runs and waits. Standard streams are inherited unless `capture_output`. The error is the
// system's text when the program could not be started.
tl::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                        bool capture_output = false);

// Starts without waiting; standard streams inherited.
tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv);

}  // namespace updater::process
