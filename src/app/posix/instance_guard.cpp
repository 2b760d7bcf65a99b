#include "app/instance_guard.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

#include "util/paths.hpp"
#include "util/pipe.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"

namespace app {
namespace {

bool set_cloexec(int fd) {
  int flags = ::fcntl(fd, F_GETFD);
  return flags >= 0 && ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool set_nonblocking(int fd) {
  int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

sockaddr_in loopback(uint16_t port) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return addr;
}

constexpr size_t NONCE_DIGITS = 64;
constexpr size_t KEY_DIGITS = 64;
// How long the holder waits for a challenge on one connection: the asking copy sends it at once.
constexpr int CHALLENGE_WAIT_MS = 1000;

bool is_hex(std::string_view text, size_t digits) {
  return text.size() == digits && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// Never raises SIGPIPE: a peer that has gone already simply misses what is sent.
void send_quietly(int fd, std::string_view text) {
#ifdef SO_NOSIGPIPE
  int one = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_NOSIGPIPE, &one, sizeof one);
#endif
  int flags = 0;
#ifdef MSG_NOSIGNAL
  flags = MSG_NOSIGNAL;
#endif
  (void)::send(fd, text.data(), text.size(), flags);
}

// Reads until a line feed, `limit` bytes or the end of `wait_ms`; the bytes read.
std::string read_line(int fd, size_t limit, int wait_ms) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
  std::string got;
  while (got.size() < limit && (got.empty() || got.back() != '\n')) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    int ready = ::poll(&p, 1, static_cast<int>(std::max<long long>(0, left.count())));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buf[64];
    ssize_t n = ::recv(fd, buf, std::min(sizeof buf, limit - got.size()), 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
  }
  return got;
}

// One connection to the holder: the answer to its challenge, when it sends one in time.
void answer(int fd, const std::string& key) {
  set_nonblocking(fd);
  if (key.empty()) return;
  const size_t line = INSTANCE_CHALLENGE_PREFIX.size() + NONCE_DIGITS + 1;
  std::string got = read_line(fd, line, CHALLENGE_WAIT_MS);
  if (got.size() != line || got.back() != '\n' ||
      std::string_view(got).substr(0, INSTANCE_CHALLENGE_PREFIX.size()) !=
          INSTANCE_CHALLENGE_PREFIX)
    return;
  std::string_view nonce =
      std::string_view(got).substr(INSTANCE_CHALLENGE_PREFIX.size(), NONCE_DIGITS);
  if (!is_hex(nonce, NONCE_DIGITS)) return;
  send_quietly(fd, instance_answer(key, nonce));
}

// The key in `file` when it is a plain file of this user's, for them alone, holding a key.
std::optional<std::string> read_key(const std::filesystem::path& file) {
  int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  std::string text(KEY_DIGITS + 1, '\0');
  ssize_t n = -1;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
      (st.st_mode & 077) == 0)
    n = ::read(fd, text.data(), text.size());
  ::close(fd);
  if (n != static_cast<ssize_t>(KEY_DIGITS)) return std::nullopt;
  text.resize(KEY_DIGITS);
  if (!is_hex(text, KEY_DIGITS)) return std::nullopt;
  return text;
}

}  // namespace

struct InstanceGuard::Listener {
  int fd = -1;
  std::string key;
  int wake[2] = {-1, -1};  // written to by `release` to end the answering thread
  std::thread answering;

  void run() {
    for (;;) {
      pollfd fds[2] = {{fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0 || fds[1].revents != 0) return;
      if ((fds[0].revents & POLLIN) == 0) continue;
      int conn = ::accept(fd, nullptr, nullptr);
      if (conn < 0) continue;
      set_cloexec(conn);
      answer(conn, key);
      ::close(conn);
    }
  }

  ~Listener() {
    if (answering.joinable()) {
      char one = 1;
      (void)!::write(wake[1], &one, 1);
      answering.join();
    }
    for (int f : {fd, wake[0], wake[1]})
      if (f >= 0) ::close(f);
  }
};

uint16_t instance_port() {
  const char* env = std::getenv("KORVANE_INSTANCE_PORT");
  if (env == nullptr) return DEFAULT_INSTANCE_PORT;
  auto value = util::text::whole_number<unsigned>(env);
  if (!value || *value == 0 || *value > 65535) return DEFAULT_INSTANCE_PORT;
  return static_cast<uint16_t>(*value);
}

tl::expected<std::string, std::string> instance_key(
    const std::optional<std::filesystem::path>& config_dir) {
  if (!config_dir) return tl::unexpected(std::string("no configuration folder"));
  auto folder = util::paths::ensure_private_folder(*config_dir / util::paths::CLIENT_FOLDER);
  if (!folder) return tl::unexpected(folder.error());
  const auto file = *folder / INSTANCE_KEY_FILE;
  if (auto key = read_key(file)) return *key;
  // Made beside it and linked into place, so that two copies starting at once agree on one key;
  // one that is not fit for a key is replaced.
  std::string key = util::random_hex(KEY_DIGITS / 2);
  if (key.empty()) return tl::unexpected(std::string("no random numbers"));
  auto made = *folder / (std::string(INSTANCE_KEY_FILE) + ".new-" + util::random_hex(4));
  int fd = ::open(made.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return tl::unexpected(std::error_code(errno, std::generic_category()).message());
  bool written = ::write(fd, key.data(), key.size()) == static_cast<ssize_t>(key.size());
  written = ::fsync(fd) == 0 && written;
  ::close(fd);
  if (written && ::link(made.c_str(), file.c_str()) != 0 && errno == EEXIST && !read_key(file))
    (void)::rename(made.c_str(), file.c_str());
  ::unlink(made.c_str());
  if (auto stored = read_key(file)) return *stored;
  return tl::unexpected(file.string() + ": cannot be written");
}

std::string instance_answer(std::string_view key, std::string_view nonce) {
  return std::string(INSTANCE_ANSWER_PREFIX) + util::hmac_sha256_hex(key, nonce) + "\n";
}

std::optional<InstanceGuard> InstanceGuard::acquire(uint16_t port, std::string key) {
  auto l = std::make_unique<Listener>();
  l->key = std::move(key);
  l->fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (l->fd < 0) return std::nullopt;
  // Close-on-exec: a program we start (the updater) must not inherit the port, or the restarted
  // client would find it taken and leave. Set with fcntl, which every POSIX system has; nothing
  // else runs between socket() and here at start-up, so no child can slip in between.
  if (!set_cloexec(l->fd)) return std::nullopt;
  // The connections it answers leave TIME_WAIT entries on the port once closed; a copy started
  // right after this one ends must still bind it. A second listener is refused all the same.
  int one = 1;
  ::setsockopt(l->fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  auto addr = loopback(port);
  if (::bind(l->fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(l->fd, 8) != 0)
    return std::nullopt;
  if (!util::open_cloexec_pipe(l->wake)) return std::nullopt;
  l->answering = std::thread([raw = l.get()] { raw->run(); });
  return InstanceGuard(std::move(l));
}

InstanceGuard::InstanceGuard(std::unique_ptr<Listener> l) : listener_(std::move(l)) {}
InstanceGuard::InstanceGuard(InstanceGuard&&) noexcept = default;
InstanceGuard& InstanceGuard::operator=(InstanceGuard&&) noexcept = default;
InstanceGuard::~InstanceGuard() = default;

void InstanceGuard::release() {
  listener_.reset();
}

PortHolder port_holder(uint16_t port, std::string_view key, std::chrono::milliseconds wait,
                       std::string* met) {
  auto other = [met](std::string what) {
    if (met != nullptr) *met = std::move(what);
    return PortHolder::Other;
  };
  const auto deadline = std::chrono::steady_clock::now() + wait;
  auto left_ms = [&] {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, left.count()));
  };
  const std::string nonce = util::random_hex(NONCE_DIGITS / 2);
  if (key.empty() || nonce.size() != NONCE_DIGITS)
    return other("no key of this user's to ask it with");
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return other("no socket to ask it with");
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  set_cloexec(fd);
  if (!set_nonblocking(fd)) return other("no socket to ask it with");
  auto addr = loopback(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    if (errno != EINPROGRESS) return other("it takes no connection");
    pollfd p{fd, POLLOUT, 0};
    while (::poll(&p, 1, left_ms()) < 0 && errno == EINTR) {
    }
    int err = 0;
    socklen_t len = sizeof err;
    if ((p.revents & POLLOUT) == 0 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) != 0 ||
        err != 0)
      return other("it takes no connection");
  }
  send_quietly(fd, std::string(INSTANCE_CHALLENGE_PREFIX) + nonce + "\n");
  const std::string expected = instance_answer(key, nonce);
  std::string got = read_line(fd, expected.size(), left_ms());
  if (util::same_secret(got, expected)) return PortHolder::Client;
  if (got.empty()) return other("it gave no answer");
  return other("it answered " + std::to_string(got.size()) +
               " bytes that are not this user's client's answer");
}

std::string port_taken_text(uint16_t port) {
  return "the single-instance port 127.0.0.1:" + std::to_string(port) +
         " is held by another program, not by this client";
}

}  // namespace app
