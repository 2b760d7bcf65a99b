#pragma once
// The native system-information probe: processors, memory, mounted volumes and the operating
// system's name and version. Every call reads the system afresh. One implementation per platform
// (`make_native_probe`); tests hand the collectors a fixed probe instead.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace inventory {

struct Volume {
  // Raw bytes as the system reports them; the collectors decode them.
  std::string name;
  std::string mount_point;
  std::string file_system;
  uint64_t total_bytes = 0;
  uint64_t available_bytes = 0;
};

class Probe {
 public:
  virtual ~Probe() = default;
  // Brand string of each logical processor, in the system's order.
  virtual std::vector<std::string> cpu_brands() const = 0;
  virtual uint64_t total_memory_bytes() const = 0;
  virtual std::vector<Volume> volumes() const = 0;
  // One word each (for example "Linux" / "Darwin"), so that "name version" splits at the blank.
  virtual std::optional<std::string> os_name() const = 0;
  virtual std::optional<std::string> os_version() const = 0;
};

std::unique_ptr<Probe> make_native_probe();

// A probe answering fixed values (tests and benchmarks).
struct FixedProbe final : Probe {
  std::vector<std::string> brands;
  uint64_t memory = 0;
  std::vector<Volume> mounted;
  std::optional<std::string> name;
  std::optional<std::string> version;

  std::vector<std::string> cpu_brands() const override { return brands; }
  uint64_t total_memory_bytes() const override { return memory; }
  std::vector<Volume> volumes() const override { return mounted; }
  std::optional<std::string> os_name() const override { return name; }
  std::optional<std::string> os_version() const override { return version; }
};

}  // namespace inventory
