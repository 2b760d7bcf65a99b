#pragma once
// The client's one log: standard error and a rotating file in the platform's log folder
// (util::paths::log_dir(), 1 MB × 3 files, owner-only), at the level of the setting KORVANE_LOG
// ("trace", "debug", "info" (default), "warn", "error", "off"). Safe from any thread; before
// `init` (and in tests that never call it) messages go to standard error only.
//
// Never pass a password, a session cookie or a broker token: messages are written as given.
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace util::log {

enum class Level { Trace, Debug, Info, Warn, Error, Off };

// Opens the file sink in `folder` (default: the platform's log folder; an empty path: standard
// error only) and reads KORVANE_LOG. Failing to open the file leaves standard error alone; it
// never stops the client.
void init(std::optional<std::filesystem::path> folder = std::nullopt);

// Whether a message at `level` would be written (skip building expensive texts).
bool enabled(Level level);
void write(Level level, std::string_view message);

inline void debug(std::string_view message) {
  write(Level::Debug, message);
}
inline void info(std::string_view message) {
  write(Level::Info, message);
}
inline void warn(std::string_view message) {
  write(Level::Warn, message);
}
inline void error(std::string_view message) {
  write(Level::Error, message);
}

// Flushes every sink (tests read the file afterwards; the process flushes at warn and above).
void flush();

// The name of an exception for the log: its what() when it has one, else `unknown`.
std::string exception_text(std::exception_ptr e, std::string_view unknown = "unknown exception");
// The same for the current exception, in catch (...) blocks.
std::string current_exception_text();

}  // namespace util::log
