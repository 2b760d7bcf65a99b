#pragma once
// The system-information probe of macOS. Processors, memory and the system's name and product
// version come from `sysctl -n` through the collectors' runner (recorded outputs in tests); the
// mounted volumes come from a small system call (macos/native_probe.cpp) handed in as a
// function, since no tool answers them as plainly.
#include <functional>
#include <vector>

#include "inventory/command_runner.hpp"
#include "inventory/probe.hpp"

namespace inventory::mac_tools {

class MacProbe final : public Probe {
 public:
  using VolumeLister = std::function<std::vector<Volume>()>;

  // `run` must outlive the probe. Without `volumes` the probe lists none.
  explicit MacProbe(CommandRunner& run = CommandRunner::direct(), VolumeLister volumes = {})
      : run_(run), volumes_(std::move(volumes)) {}

  // machdep.cpu.brand_string once per logical processor (hw.logicalcpu); with no count, one
  // processor when the brand is known.
  std::vector<std::string> cpu_brands() const override;
  // hw.memsize; 0 when unreadable.
  uint64_t total_memory_bytes() const override;
  std::vector<Volume> volumes() const override;
  // kern.ostype, "Darwin" when unreadable.
  std::optional<std::string> os_name() const override;
  // kern.osproductversion ("14.5", not the kernel's "23.5.0"); none when unreadable.
  std::optional<std::string> os_version() const override;

 private:
  std::optional<std::string> sysctl(const char* name) const;

  CommandRunner& run_;
  VolumeLister volumes_;
};

// The mounted volumes from `df -k -l` with each one's name and file system from `diskutil info`
// (a volume diskutil does not know is left out): the mount table's stand-in where the macOS
// collector runs on another system against recorded tools.
std::vector<Volume> volumes_from_tools(CommandRunner& run);

}  // namespace inventory::mac_tools
