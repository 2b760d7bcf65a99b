#pragma once
// The browser host (`--serve-ui=PORT`, for tests and development): no window, tray or
// notifications. It serves the page document on 127.0.0.1 only, behind a random token; renders
// reach the page as server-sent events and page events come back as POST requests. Requests
// without the token, for another host name or from another origin are refused. Window commands
// are recorded (and readable at /window-commands) instead of acted on.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <tl/expected.hpp>

#include "ui/component.hpp"
#include "ui/surface.hpp"

namespace host {

using RootFactory = std::function<std::unique_ptr<ui::Component>()>;

struct BrowserHostOptions {
  // The document title.
  std::string title;
  // Runs on the app runtime after every page event has been handled (the root's event hook).
  std::function<void()> event_hook;
};

// Reads a port argument: a decimal number 0..65535 (0 picks a free port).
tl::expected<std::uint16_t, std::string> parse_port(std::string_view text);

class BrowserHost {
 public:
  // Binds 127.0.0.1:port and shows the root made by `make_root` (called on `executor`, the app
  // runtime). The server runs on threads of its own until `stop()`.
  static tl::expected<std::unique_ptr<BrowserHost>, std::string> start(
      std::uint16_t port, RootFactory make_root, boost::asio::any_io_executor executor,
      BrowserHostOptions options = {});
  ~BrowserHost();

  std::uint16_t port() const;
  const std::string& token() const;
  // "http://127.0.0.1:PORT/?token=..."
  std::string url() const;
  // Window commands the page asked for, in order.
  std::vector<ui::WindowCommand> window_commands() const;
  // Blocks until the server has stopped (by `stop()` from another thread).
  void wait();
  // True once the server has stopped serving.
  bool listen_ended() const;
  void stop();

  struct Impl;

 private:
  explicit BrowserHost(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The process entry of the browser host: starts it on the app runtime, prints exactly one line
// "UI: http://127.0.0.1:PORT/?token=..." when ready and serves until the process is ended (or
// SIGINT/SIGTERM). Returns the exit status.
int run_browser_host(std::string_view port, RootFactory make_root, BrowserHostOptions options = {});

}  // namespace host
