#pragma once
// A D-Bus bus of a test's own (dbus-daemon), listening on a socket in a given folder and stopped
// by its pid. No service folders: nothing is started on demand, so every process on it is one
// the test knows. Any connection may own any name, as the tests play the desktop's services.
#include <sys/types.h>

#include <filesystem>
#include <string>

namespace test_support {

class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir);
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  bool started() const { return pid_ > 0; }
  const std::string& address() const { return address_; }  // "unix:path=..."

 private:
  pid_t pid_ = -1;
  std::string address_;
};

}  // namespace test_support
