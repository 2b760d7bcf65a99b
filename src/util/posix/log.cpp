#include "util/log.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include "util/paths.hpp"

namespace util::log {
namespace {

constexpr std::size_t FILE_BYTES = 1024 * 1024;
constexpr std::size_t FILE_COUNT = 3;
constexpr const char* FILE_NAME = "korvane-client.log";

spdlog::level::level_enum to_spd(Level level) {
  switch (level) {
    case Level::Trace:
      return spdlog::level::trace;
    case Level::Debug:
      return spdlog::level::debug;
    case Level::Info:
      return spdlog::level::info;
    case Level::Warn:
      return spdlog::level::warn;
    case Level::Error:
      return spdlog::level::err;
    case Level::Off:
      return spdlog::level::off;
  }
  return spdlog::level::info;
}

spdlog::level::level_enum level_from_setting() {
  const char* v = std::getenv("KORVANE_LOG");
  if (v == nullptr || *v == '\0') return spdlog::level::info;
  auto level = spdlog::level::from_str(v);
  // An unknown name would read as "off": keep the default instead.
  if (level == spdlog::level::off && std::string_view(v) != "off") return spdlog::level::info;
  return level;
}

struct Logger {
  std::mutex m;
  std::shared_ptr<spdlog::logger> logger;
};

Logger& state() {
  // Never destroyed: threads still running at exit may log.
  static auto* s = [] {
    auto* s = new Logger();
    s->logger = std::make_shared<spdlog::logger>("korvane",
                                                 std::make_shared<spdlog::sinks::stderr_sink_mt>());
    s->logger->set_level(level_from_setting());
    s->logger->flush_on(spdlog::level::warn);
    return s;
  }();
  return *s;
}

std::shared_ptr<spdlog::logger> current() {
  auto& s = state();
  std::lock_guard lock(s.m);
  return s.logger;
}

// The file holds what the client did on this computer: owner-only, like the session file, in a
// folder nobody else can write (else another user could plant a link named like the file and
// have the client change and append to whatever it points at). The file is never opened through
// a link. The error says why there is no log file.
tl::expected<void, std::string> prepare_folder(const std::filesystem::path& folder) {
  auto dir = util::paths::ensure_private_folder(folder);
  if (!dir) return tl::unexpected(dir.error());
  ::chmod(folder.c_str(), 0700);
  auto file = folder / FILE_NAME;
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return tl::unexpected(file.string() + ": " + std::strerror(errno));
  struct stat st {};
  bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  if (plain) ::fchmod(fd, 0600);
  ::close(fd);
  if (!plain) return tl::unexpected(file.string() + ": not a plain file of this user");
  return {};
}

}  // namespace

void init(std::optional<std::filesystem::path> folder) {
  if (!folder) folder = util::paths::log_dir();
  std::vector<spdlog::sink_ptr> sinks{std::make_shared<spdlog::sinks::stderr_sink_mt>()};
  std::string file_error;
  tl::expected<void, std::string> prepared;
  if (folder && !folder->empty()) prepared = prepare_folder(*folder);
  if (!prepared) file_error = prepared.error();
  if (folder && !folder->empty() && prepared) {
    // Every file the sink opens (the first one and each after a rotation) is made owner-only
    // before anything is written to it; rotated files keep that mode when renamed.
    spdlog::file_event_handlers events;
    events.after_open = [](const spdlog::filename_t&, std::FILE* file) {
      if (file != nullptr) ::fchmod(::fileno(file), 0600);
    };
    try {
      sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
          (*folder / FILE_NAME).string(), FILE_BYTES, FILE_COUNT, false, events));
    } catch (const std::exception& e) {
      file_error = e.what();
    }
  }
  auto logger = std::make_shared<spdlog::logger>("korvane", sinks.begin(), sinks.end());
  logger->set_level(level_from_setting());
  logger->flush_on(spdlog::level::warn);
  {
    auto& s = state();
    std::lock_guard lock(s.m);
    s.logger = logger;
  }
  if (!file_error.empty()) warn("log file not opened: " + file_error);
}

bool enabled(Level level) {
  return current()->should_log(to_spd(level));
}

void write(Level level, std::string_view message) {
  auto logger = current();
  auto spd = to_spd(level);
  if (!logger->should_log(spd)) return;
  logger->log(spd, "{}", message);
}

void flush() {
  current()->flush();
}

std::string current_exception_text() {
  return exception_text(std::current_exception());
}

std::string exception_text(std::exception_ptr e, std::string_view unknown) {
  if (!e) return "no exception";
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return std::string(unknown);
  }
}

}  // namespace util::log
