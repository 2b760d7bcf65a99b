#pragma once
// Starting other programs: by name through the search path or by path, with the arguments passed
// as they are (no shell in between). A run that is waited for has a deadline and an output cap,
// so a hung or endlessly printing program never holds its caller (a pool thread, a sign-in) for
// ever; past either it is killed together with the children of its process group, and so is
// every run still going when the client ends.
#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace util::process {

struct Limits {
  std::chrono::milliseconds deadline{30000};
  std::size_t max_output = 32u * 1024 * 1024;  // bytes of captured standard output
};

struct Options {
  // Standard output read into `Finished::output`; otherwise inherited (or discarded when quiet).
  bool capture_output = false;
  // With `capture_output`: standard error joins the captured output (tools that report there).
  bool error_to_output = false;
  // Standard input from /dev/null and standard error discarded; otherwise both inherited.
  bool quiet = false;
  Limits limits;
};

struct Finished {
  int exit_code = -1;  // -1 when ended by a signal
  std::string output;  // standard output as raw bytes, when captured
  bool success() const { return exit_code == 0; }
};

// Runs and waits. The error is the system's text when the program could not be started, or a
// text saying which limit it passed (then no output is kept: half an output is not one).
tl::expected<Finished, std::string> run(const std::vector<std::string>& argv,
                                        const Options& options = {});

// Ends, with their whole process groups, the runs still being waited for, and lets no new run
// start. For the end of the process: every way out calls it (a normal end of `main` through
// `atexit`; the immediate exits explicitly), so that no hung tool outlives the client.
void end_running_groups();

// Starts a program that may outlive this process (not ended with it): in a session of its own,
// with the standard streams inherited and no other descriptor of ours, default signal handling.
// Not waited for. The error is the system's text.
tl::expected<pid_t, std::string> spawn(const std::vector<std::string>& argv);

}  // namespace util::process
