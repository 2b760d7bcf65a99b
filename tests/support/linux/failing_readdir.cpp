#include "support/linux/failing_readdir.hpp"

#include <dirent.h>
#include <dlfcn.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace {

std::mutex g_mu;
std::string g_name;
bool g_armed = false;
std::atomic<bool> g_fired{false};
// The entry held back by the failed read; given out by the next read of the same folder.
DIR* g_held_dir = nullptr;
dirent* g_held = nullptr;

template <class Entry>
Entry* read_through(DIR* dir, Entry* (*real)(DIR*)) {
  {
    std::lock_guard lock(g_mu);
    if (g_held != nullptr && g_held_dir == dir) {
      auto* entry = reinterpret_cast<Entry*>(g_held);
      g_held = nullptr;
      return entry;
    }
  }
  Entry* entry = real(dir);
  std::lock_guard lock(g_mu);
  if (entry != nullptr && g_armed && g_name == entry->d_name) {
    g_armed = false;
    g_fired = true;
    g_held_dir = dir;
    g_held = reinterpret_cast<dirent*>(entry);
    errno = EIO;
    return nullptr;
  }
  return entry;
}

}  // namespace

extern "C" dirent* readdir(DIR* dir) {
  static auto* real = reinterpret_cast<dirent* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir"));
  return read_through(dir, real);
}

extern "C" dirent64* readdir64(DIR* dir) {
  static auto* real = reinterpret_cast<dirent64* (*)(DIR*)>(::dlsym(RTLD_NEXT, "readdir64"));
  return read_through(dir, real);
}

namespace test_support {

void fail_readdir_before(const std::string& name) {
  std::lock_guard lock(g_mu);
  g_name = name;
  g_armed = true;
  g_fired = false;
  g_held = nullptr;
  g_held_dir = nullptr;
}

bool readdir_failure_fired() {
  return g_fired.load();
}

}  // namespace test_support
