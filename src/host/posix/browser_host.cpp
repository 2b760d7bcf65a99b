#include "host/browser_host.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include <httplib.h>

#include "assets.hpp"
#include "runtime/runtime.hpp"
#include "ui/document.hpp"
#include "ui/event.hpp"
#include "ui/view.hpp"
#include "util/log.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"

namespace host {

namespace asio = boost::asio;

namespace {

// Events carry the token in this header: a custom header makes any cross-origin request a
// preflighted one, which this server never answers with a permission.
constexpr const char* kTokenHeader = "X-Korvane-Token";
// Page events and nothing else arrive as bodies; anything larger is refused before it is read.
constexpr std::size_t kMaxBody = 64 * 1024;
constexpr auto kHeartbeat = std::chrono::seconds(15);
// A request must arrive whole within this time of its connection's start; a page sends each in
// a few milliseconds.
constexpr auto kReadDeadline = std::chrono::seconds(5);
// Connections whose request has not arrived yet, from any address: every address of 127/8 is
// loopback, so a bound per address holds nothing back. A further one ends the oldest of them, so
// slow connections can neither hold every server thread nor keep the page's own requests out;
// the page's requests arrive within milliseconds of their connection.
constexpr std::size_t kMaxWaiting = 16;
// Server threads: one per connection, each open page holds one for its update stream.
constexpr std::size_t kServerThreads = 32;

// An empty token never matches: a host without one refuses every page.
bool same_token(std::string_view a, std::string_view b) {
  return !a.empty() && util::same_secret(a, b);
}

const char* command_name(ui::WindowCommand c) {
  switch (c) {
    case ui::WindowCommand::Minimize:
      return "Minimize";
    case ui::WindowCommand::ToggleMaximize:
      return "ToggleMaximize";
    case ui::WindowCommand::Hide:
      return "Hide";
    case ui::WindowCommand::ShowAndFocus:
      return "ShowAndFocus";
    case ui::WindowCommand::StartDrag:
      return "StartDrag";
  }
  return "Unknown";
}

// One server-sent event: every line of the data gets its own "data:" field. Line breaks of any
// kind end a field, so CR and CRLF are sent as LF (the HTML parser would turn them into LF too).
std::string sse_event(std::string_view name, std::string_view data) {
  std::string out = "event: ";
  out += name;
  out += "\ndata: ";
  out.reserve(out.size() + data.size() + 16);
  for (std::size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < data.size() && data[i + 1] == '\n') ++i;
      out += "\ndata: ";
    } else {
      out += c;
    }
  }
  out += "\n\n";
  return out;
}

// What the view shows, kept for the page requests and streams of the server threads.
class BrowserSurface final : public ui::Surface {
 public:
  void present(std::string body_html) override {
    std::lock_guard lock(m_);
    body_ = std::move(body_html);
    ++body_gen_;
    cv_.notify_all();
  }
  void set_title(std::string title) override {
    std::lock_guard lock(m_);
    title_ = std::move(title);
    ++title_gen_;
    cv_.notify_all();
  }
  void window_command(ui::WindowCommand command) override {
    std::lock_guard lock(m_);
    commands_.push_back(command);
  }

  struct Snapshot {
    std::string body;
    std::string title;
    std::uint64_t body_gen = 0;
    std::uint64_t title_gen = 0;
    bool stopping = false;
  };
  // Waits until something newer than the generations given is there, the host stops, or the
  // heartbeat interval passes.
  Snapshot wait_newer(std::uint64_t body_gen, std::uint64_t title_gen,
                      std::chrono::steady_clock::duration timeout) {
    std::unique_lock lock(m_);
    cv_.wait_for(lock, timeout,
                 [&] { return stopping_ || body_gen_ != body_gen || title_gen_ != title_gen; });
    return snapshot_locked();
  }
  Snapshot snapshot() {
    std::lock_guard lock(m_);
    return snapshot_locked();
  }
  void stop() {
    std::lock_guard lock(m_);
    stopping_ = true;
    cv_.notify_all();
  }
  std::vector<ui::WindowCommand> commands() {
    std::lock_guard lock(m_);
    return commands_;
  }

 private:
  Snapshot snapshot_locked() { return {body_, title_, body_gen_, title_gen_, stopping_}; }

  std::mutex m_;
  std::condition_variable cv_;
  std::string body_;
  std::string title_;
  std::uint64_t body_gen_ = 0;
  std::uint64_t title_gen_ = 0;
  bool stopping_ = false;
  std::vector<ui::WindowCommand> commands_;
};

std::string peer_of(int fd) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
      addr.sin_family != AF_INET)
    return {};
  char ip[INET_ADDRSTRLEN] = {};
  if (::inet_ntop(AF_INET, &addr.sin_addr, ip, sizeof ip) == nullptr) return {};
  return std::string(ip) + ":" + std::to_string(ntohs(addr.sin_port));
}

std::string peer_of(const httplib::Request& req) {
  return req.remote_addr + ":" + std::to_string(req.remote_port);
}

bool is_connection_to(int fd, std::uint16_t port) {
  sockaddr_in addr{};
  socklen_t len = sizeof addr;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0 &&
         addr.sin_family == AF_INET && ntohs(addr.sin_port) == port;
}

// The read deadline per connection and the limit on connections still waiting. The library reads a
// request with a time limit per read only, so a client sending a byte now and then would hold a
// server thread for ever, and it offers no hook on an accepted connection. Its task queue is told
// of each one right after the accept, though: the queue finds the new socket (the one connection to
// our port it does not know yet), keeps a descriptor of its own to it, and a watch thread ends
// every connection whose request has not arrived whole in time. One request per connection, so the
// deadline covers each request.
class ConnectionWatch {
 public:
  explicit ConnectionWatch(std::uint16_t port) : port_(port), watch_([this] { watch(); }) {}
  ~ConnectionWatch() {
    {
      std::lock_guard lock(m_);
      ending_ = true;
    }
    cv_.notify_all();
    watch_.join();
    for (auto& [peer, c] : by_peer_) ::close(c->fd);
  }

  // On the accepting thread, right after an accept: the connection to watch, or none when the
  // socket cannot be found.
  std::string track_new_connection() {
    int max_fd = 4096;
    if (rlimit lim{}; ::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
      max_fd = static_cast<int>(std::min<rlim_t>(lim.rlim_cur, 65536));
    std::lock_guard lock(m_);
    for (int fd = 0; fd < max_fd; ++fd) {
      if (::fcntl(fd, F_GETFD) < 0 || !is_connection_to(fd, port_)) continue;
      std::string peer = peer_of(fd);
      if (peer.empty() || by_peer_.count(peer) != 0) continue;
      // Our own descriptor: the socket stays the same object whatever happens to the number.
      int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
      if (own < 0 || !is_connection_to(own, port_) || peer_of(own) != peer) {
        if (own >= 0) ::close(own);
        return {};
      }
      auto c = std::make_shared<Connection>();
      c->fd = own;
      c->peer = peer;
      c->deadline = std::chrono::steady_clock::now() + kReadDeadline;
      c->seq = ++seq_;
      limit_waiting_locked();
      by_peer_[peer] = c;
      cv_.notify_all();
      return peer;
    }
    return {};
  }

  // The connection's request has arrived whole: its deadline no longer applies.
  void arrived(const std::string& peer) {
    std::lock_guard lock(m_);
    if (auto it = by_peer_.find(peer); it != by_peer_.end()) it->second->arrived = true;
  }

  // The connection has been served and closed.
  void done(const std::string& peer) {
    std::lock_guard lock(m_);
    if (auto it = by_peer_.find(peer); it != by_peer_.end()) {
      ::close(it->second->fd);
      by_peer_.erase(it);
    }
  }

 private:
  struct Connection {
    int fd = -1;
    std::string peer;
    std::chrono::steady_clock::time_point deadline;
    std::uint64_t seq = 0;
    bool arrived = false;
    bool ended = false;
  };

  // The oldest connection still waiting for its request makes room.
  void limit_waiting_locked() {
    Connection* oldest = nullptr;
    std::size_t waiting = 0;
    for (auto& [peer, c] : by_peer_) {
      if (c->arrived || c->ended) continue;
      ++waiting;
      if (oldest == nullptr || c->seq < oldest->seq) oldest = c.get();
    }
    if (waiting >= kMaxWaiting && oldest != nullptr)
      end_locked(*oldest, "too many connections waiting for their request");
  }

  // Ends the connection's socket; the thread serving it sees it closed and lets it go.
  void end_locked(Connection& c, const char* why) {
    if (c.ended) return;
    c.ended = true;
    ::shutdown(c.fd, SHUT_RDWR);
    util::log::debug(std::string("page server: connection ended: ") + why);
  }

  void watch() {
    std::unique_lock lock(m_);
    while (!ending_) {
      auto now = std::chrono::steady_clock::now();
      auto next = now + kReadDeadline;
      for (auto& [peer, c] : by_peer_) {
        if (c->arrived || c->ended) continue;
        if (c->deadline <= now)
          end_locked(*c, "its request did not arrive in time");
        else
          next = std::min(next, c->deadline);
      }
      cv_.wait_until(lock, next);
    }
  }

  const std::uint16_t port_;
  std::mutex m_;
  std::condition_variable cv_;
  std::map<std::string, std::shared_ptr<Connection>> by_peer_;
  std::uint64_t seq_ = 0;
  bool ending_ = false;
  std::thread watch_;
};

// TaskQueue::enqueue returns nothing up to cpp-httplib 0.14 and, since 0.15, whether the queue
// took the task (the server closes the connection itself when it did not). Debian 12 ships the
// former, Homebrew and vcpkg the latter; the pool is a template parameter so that only the branch
// of the release at hand is compiled.
using EnqueueResult =
    decltype(std::declval<httplib::TaskQueue&>().enqueue(std::declval<std::function<void()>>()));

template <typename Pool>
auto hand_over(Pool& pool, ConnectionWatch& watch, std::function<void()> task,
               const std::string& peer) {
  if constexpr (std::is_void_v<decltype(pool.enqueue(std::move(task)))>) {
    pool.enqueue(std::move(task));
  } else {
    if (pool.enqueue(std::move(task))) return true;
    // Refused (the pool is shutting down): the task never runs, so nothing else ends the watch.
    if (!peer.empty()) watch.done(peer);
    return false;
  }
}

// The server's thread pool, telling the watch of every connection it is handed.
class WatchedQueue final : public httplib::TaskQueue {
 public:
  WatchedQueue(ConnectionWatch& watch, std::size_t threads) : watch_(watch), pool_(threads) {}
  EnqueueResult enqueue(std::function<void()> fn) override {
    std::string peer = watch_.track_new_connection();
    return hand_over(
        pool_, watch_,
        [this, fn = std::move(fn), peer] {
          fn();
          if (!peer.empty()) watch_.done(peer);
        },
        peer);
  }
  void shutdown() override { pool_.shutdown(); }

 private:
  ConnectionWatch& watch_;
  httplib::ThreadPool pool_;
};

}  // namespace

struct BrowserHost::Impl {
  httplib::Server server;
  std::unique_ptr<ConnectionWatch> watch;  // set once the port is bound
  BrowserSurface surface;
  asio::any_io_executor executor;
  BrowserHostOptions options;
  std::shared_ptr<ui::View> view;  // app runtime only
  std::uint16_t port = 0;
  std::string token;
  std::string host_names[2];  // "127.0.0.1:PORT", "localhost:PORT"
  std::string origins[2];     // "http://" + each of the above
  std::thread thread;
  std::atomic<bool> stopped{false};
  std::atomic<bool> listen_ended{false};
  std::once_flag stop_once;

  bool allowed(const httplib::Request& req) const {
    const std::string host = req.get_header_value("Host");
    if (host != host_names[0] && host != host_names[1]) return false;
    if (req.has_header("Origin")) {
      const std::string origin = req.get_header_value("Origin");
      if (origin != origins[0] && origin != origins[1]) return false;
    }
    if (req.has_header("Sec-Fetch-Site")) {
      const std::string site = req.get_header_value("Sec-Fetch-Site");
      if (site != "same-origin" && site != "none") return false;
    }
    // Embedded assets hold nothing private; images and the icon load without the token.
    if (req.method == "GET" && !ui::asset_name_for_path(req.path).empty()) return true;
    // No cookie: browsers send loopback cookies to every port, so any local server would get it.
    if (req.path == "/event") return same_token(req.get_header_value(kTokenHeader), token);
    return same_token(req.get_param_value("token"), token);
  }

  void routes() {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("Cache-Control", "no-store");
      res.set_header("Referrer-Policy", "no-referrer");
      res.set_header("X-Content-Type-Options", "nosniff");
      if (!allowed(req)) {
        watch->arrived(peer_of(req));
        res.status = 403;
        res.set_content("forbidden\n", "text/plain; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
      }
      // Only page events carry a body, of a declared and small length: the size is refused
      // from the header, before a byte of the body is read.
      const bool takes_body = req.method == "POST" && req.path == "/event";
      const bool chunked = req.has_header("Transfer-Encoding");
      const std::string length_text = req.get_header_value("Content-Length");
      std::uint64_t length = 0;
      if (req.has_header("Content-Length")) {
        auto [end, ec] =
            std::from_chars(length_text.data(), length_text.data() + length_text.size(), length);
        if (ec != std::errc() || end != length_text.data() + length_text.size()) {
          watch->arrived(peer_of(req));
          res.status = 400;
          return httplib::Server::HandlerResponse::Handled;
        }
      }
      if (!takes_body) {
        watch->arrived(peer_of(req));
        if (chunked || length > 0) {
          res.status = 400;
          return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
      }
      if (chunked || !req.has_header("Content-Length")) {
        watch->arrived(peer_of(req));
        res.status = 411;
        return httplib::Server::HandlerResponse::Handled;
      }
      if (length > kMaxBody) {
        watch->arrived(peer_of(req));
        res.status = 413;
        return httplib::Server::HandlerResponse::Handled;
      }
      // The body is read next, still within the connection's deadline.
      return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Get("/", [this](const httplib::Request&, httplib::Response& res) {
      auto snap = surface.snapshot();
      res.set_header("X-Frame-Options", "DENY");
      res.set_header("Content-Security-Policy", ui::content_security_policy());
      res.set_content(ui::page_document(snap.body, snap.title.empty() ? options.title : snap.title),
                      "text/html; charset=utf-8");
    });

    server.Get("/updates", [this](const httplib::Request&, httplib::Response& res) {
      auto body_gen = std::make_shared<std::uint64_t>(0);
      auto title_gen = std::make_shared<std::uint64_t>(0);
      res.set_chunked_content_provider(
          "text/event-stream", [this, body_gen, title_gen](std::size_t, httplib::DataSink& sink) {
            // The first call sends what is shown now: a render may have landed between the
            // document and this stream.
            auto snap = *body_gen == 0 ? surface.snapshot()
                                       : surface.wait_newer(*body_gen, *title_gen, kHeartbeat);
            if (snap.stopping) return false;
            std::string out;
            if (snap.body_gen != *body_gen) out += sse_event("render", snap.body);
            if (snap.title_gen != *title_gen && !snap.title.empty())
              out += sse_event("title", snap.title);
            if (out.empty()) out = ": heartbeat\n\n";
            *body_gen = snap.body_gen == 0 ? 1 : snap.body_gen;
            *title_gen = snap.title_gen;
            if (!sink.is_writable()) return false;
            return sink.write(out.data(), out.size());
          });
    });

    server.Post("/event", [this](const httplib::Request& req, httplib::Response& res) {
      watch->arrived(peer_of(req));
      const std::string type = req.get_header_value("Content-Type");
      if (type.rfind("application/json", 0) != 0) {
        res.status = 415;
        return;
      }
      auto event = ui::parse_page_event(req.body);
      if (!event) {
        res.status = 400;
        res.set_content(event.error() + "\n", "text/plain; charset=utf-8");
        return;
      }
      asio::post(executor, [this, ev = std::move(*event)] {
        if (!view) return;
        view->dispatch(ev);
        if (options.event_hook) options.event_hook();
      });
      res.status = 204;
    });

    server.Get("/window-commands", [this](const httplib::Request&, httplib::Response& res) {
      std::string out = "[";
      for (auto c : surface.commands()) {
        if (out.size() > 1) out += ",";
        out += "\"";
        out += command_name(c);
        out += "\"";
      }
      out += "]";
      res.set_content(out, "application/json");
    });

    auto asset = [](const httplib::Request& req, httplib::Response& res) {
      std::string_view name = ui::asset_name_for_path(req.path);
      if (name.empty()) {
        res.status = 404;
        return;
      }
      std::string_view bytes = assets::get_text(name);
      res.set_content(std::string(bytes), std::string(ui::content_type_for(name)));
    };
    server.Get("/favicon.ico", asset);
    server.Get(R"(/assets/.+)", asset);
  }
};

tl::expected<std::uint16_t, std::string> parse_port(std::string_view text) {
  auto value = util::text::whole_number<unsigned>(text);
  if (!value || *value > 65535) return tl::unexpected("invalid port: " + std::string(text));
  return static_cast<std::uint16_t>(*value);
}

BrowserHost::BrowserHost(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BrowserHost::~BrowserHost() {
  stop();
}

tl::expected<std::unique_ptr<BrowserHost>, std::string> BrowserHost::start(
    std::uint16_t port, RootFactory make_root, asio::any_io_executor executor,
    BrowserHostOptions options) {
  auto impl = std::make_unique<Impl>();
  impl->executor = executor;
  impl->options = std::move(options);
  impl->token = util::random_hex(32);
  if (impl->token.empty()) return tl::unexpected(std::string("cannot make a random token"));

  // One thread per connection; each open page holds one for its update stream.
  Impl* raw_impl = impl.get();
  impl->server.new_task_queue = [raw_impl] {
    return new WatchedQueue(*raw_impl->watch, kServerThreads);
  };
  // One request per connection: the read deadline then covers every request, and nothing idles.
  impl->server.set_keep_alive_max_count(1);
  impl->server.set_keep_alive_timeout(1);
  impl->server.set_payload_max_length(kMaxBody);
  int bound = port == 0 ? impl->server.bind_to_any_port("127.0.0.1")
                        : (impl->server.bind_to_port("127.0.0.1", port) ? port : -1);
  if (bound <= 0) return tl::unexpected("cannot listen on 127.0.0.1:" + std::to_string(port));
  impl->port = static_cast<std::uint16_t>(bound);
  impl->watch = std::make_unique<ConnectionWatch>(impl->port);
  const std::string p = std::to_string(impl->port);
  impl->host_names[0] = "127.0.0.1:" + p;
  impl->host_names[1] = "localhost:" + p;
  impl->origins[0] = "http://" + impl->host_names[0];
  impl->origins[1] = "http://" + impl->host_names[1];

  // The root and its view live on the app runtime; wait for the first body.
  std::promise<std::string> ready;
  Impl* raw = impl.get();
  asio::post(executor, [raw, &ready, make_root = std::move(make_root)] {
    try {
      raw->view = ui::View::create(raw->executor, raw->surface, make_root());
      raw->view->start();
      ready.set_value({});
    } catch (const std::exception& e) {
      ready.set_value(std::string("cannot show the page: ") + e.what());
    }
  });
  if (std::string error = ready.get_future().get(); !error.empty()) return tl::unexpected(error);

  impl->routes();
  impl->thread = std::thread([raw] {
    raw->server.listen_after_bind();
    raw->listen_ended = true;
  });
  return std::unique_ptr<BrowserHost>(new BrowserHost(std::move(impl)));
}

std::uint16_t BrowserHost::port() const {
  return impl_->port;
}
const std::string& BrowserHost::token() const {
  return impl_->token;
}
std::string BrowserHost::url() const {
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->token;
}
std::vector<ui::WindowCommand> BrowserHost::window_commands() const {
  return impl_->surface.commands();
}

bool BrowserHost::listen_ended() const {
  return impl_->listen_ended;
}

void BrowserHost::wait() {
  if (impl_->thread.joinable()) impl_->thread.join();
}

void BrowserHost::stop() {
  if (!impl_) return;
  std::call_once(impl_->stop_once, [this] {
    impl_->surface.stop();
    impl_->server.stop();
    if (impl_->thread.joinable() && impl_->thread.get_id() != std::this_thread::get_id())
      impl_->thread.join();
    // The view goes away on its own thread (its tasks and timers live there).
    Impl* raw = impl_.get();
    auto close = [raw] {
      if (raw->view) raw->view->close();
      raw->view.reset();
    };
    if (raw->executor.target<asio::io_context::executor_type>() &&
        raw->executor.target<asio::io_context::executor_type>()->running_in_this_thread()) {
      close();
    } else {
      std::promise<void> done;
      asio::post(raw->executor, [&] {
        close();
        done.set_value();
      });
      done.get_future().wait();
    }
    impl_->stopped = true;
  });
}

namespace {
std::atomic<bool> g_signalled{false};
extern "C" void on_stop_signal(int) {
  g_signalled = true;
}
}  // namespace

int run_browser_host(std::string_view port_text, RootFactory make_root,
                     BrowserHostOptions options) {
  auto port = parse_port(port_text);
  if (!port) {
    std::fprintf(stderr, "%s\n", port.error().c_str());
    return 2;
  }
  auto host = BrowserHost::start(*port, std::move(make_root), runtime::app_runtime().executor(),
                                 std::move(options));
  if (!host) {
    std::fprintf(stderr, "%s\n", host.error().c_str());
    return 1;
  }
  std::signal(SIGINT, on_stop_signal);
  std::signal(SIGTERM, on_stop_signal);
  std::printf("UI: %s\n", (*host)->url().c_str());
  std::fflush(stdout);

  // Serve until a stop signal comes (or the server ends by itself).
  while (!g_signalled && !(*host)->listen_ended())
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  (*host)->stop();
  return 0;
}

}  // namespace host
