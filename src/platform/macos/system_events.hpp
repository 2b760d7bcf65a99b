#pragma once
// The macOS network and wake reports: the Network framework's path monitor (every change of
// the usable paths after the first report) and the workspace's did-wake notification.
#include <functional>
#include <memory>

#include "tasks/event_reconnect.hpp"

namespace platform {

class MacSystemEventWatch {
 public:
  // Starts watching; `on_event` runs on a private serial queue (network) or the main thread
  // (wake). Main thread.
  static std::unique_ptr<MacSystemEventWatch> start(
      std::function<void(tasks::SystemEvent)> on_event);
  ~MacSystemEventWatch();
  MacSystemEventWatch(const MacSystemEventWatch&) = delete;
  MacSystemEventWatch& operator=(const MacSystemEventWatch&) = delete;

  struct Impl;

 private:
  explicit MacSystemEventWatch(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
