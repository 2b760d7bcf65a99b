// The simulated service's MQTT side: a real mosquitto on a loopback port with per-device
// credentials (user name = device id, password = the token handed out at sign-in), and admin
// endpoints to publish push messages to one device or to every device.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "service.hpp"

extern char** environ;

namespace devservice {
namespace {
namespace fs = std::filesystem;

constexpr const char* ADMIN_USER = "korvane-admin";

int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
    port = ntohs(a.sin_port);
  ::close(fd);
  return port;
}

bool port_accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(uint16_t(port));
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  ::close(fd);
  return ok;
}

// Starts a program directly (no shell), stdin from `in` (or /dev/null), output to `out` (or
// inherited stderr). Returns its pid or -1.
pid_t spawn(const std::vector<std::string>& argv, const std::string& in = "",
            const std::string& out = "") {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, in.empty() ? "/dev/null" : in.c_str(), O_RDONLY, 0);
  if (!out.empty()) {
    posix_spawn_file_actions_addopen(&fa, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  } else {
    posix_spawn_file_actions_adddup2(&fa, 2, 1);
  }
  // The simulator blocks its stop signals (a thread waits for them) and ignores SIGPIPE; a child
  // must start with the defaults, or it could not be stopped with SIGTERM.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&defaults, sig);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, args[0], &fa, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  return rc == 0 ? pid : -1;
}

// Like spawn, but the child is stopped when this thread ends, so a simulator that is killed
// outright does not leave its broker running. Call from the main thread.
pid_t spawn_tied(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t parent = ::getpid();
  pid_t pid = ::fork();
  if (pid != 0) return pid;
  // Child: only async-signal-safe calls until exec.
  ::prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (::getppid() != parent) ::_exit(1);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) ::signal(sig, SIG_DFL);
  int null_in = ::open("/dev/null", O_RDONLY);
  if (null_in >= 0) ::dup2(null_in, 0);
  ::dup2(2, 1);
  ::execvp(args[0], args.data());
  ::_exit(127);
}

int run(const std::vector<std::string>& argv, const std::string& in = "") {
  pid_t pid = spawn(argv, in);
  if (pid <= 0) return -1;
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A certificate authority made for this run and a server certificate for 127.0.0.1 and
// localhost signed by it, with the openssl tool; nothing is kept after the run. False when the
// tool is missing or fails (then the broker offers no TLS listener).
bool make_tls_material(const fs::path& dir) {
  const std::string ca_key = (dir / "ca.key").string(), ca_crt = (dir / "ca.crt").string();
  const std::string key = (dir / "server.key").string(), csr = (dir / "server.csr").string();
  const std::string crt = (dir / "server.crt").string(), ext = (dir / "server.ext").string();
  {
    std::ofstream(ext) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                       << "extendedKeyUsage=serverAuth\n";
  }
  const std::vector<std::string> make_ca{"openssl",
                                         "req",
                                         "-x509",
                                         "-newkey",
                                         "ec",
                                         "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1",
                                         "-nodes",
                                         "-keyout",
                                         ca_key,
                                         "-out",
                                         ca_crt,
                                         "-days",
                                         "2",
                                         "-subj",
                                         "/CN=Korvane Simulator Test CA"};
  const std::vector<std::string> make_csr{
      "openssl",      "req",     "-newkey", "ec",   "-pkeyopt", "ec_paramgen_curve:prime256v1",
      "-nodes",       "-keyout", key,       "-out", csr,        "-subj",
      "/CN=localhost"};
  const std::vector<std::string> sign{
      "openssl",         "x509", "-req", "-in",   csr, "-CA",      ca_crt, "-CAkey", ca_key,
      "-CAcreateserial", "-out", crt,    "-days", "2", "-extfile", ext};
  return run(make_ca) == 0 && run(make_csr) == 0 && run(sign) == 0;
}

class Broker {
 public:
  bool start() {
    char tmpl[] = "/tmp/korvane-devservice-mqtt-XXXXXX";
    if (!::mkdtemp(tmpl)) return false;
    dir_ = tmpl;
    port_ = free_port();
    admin_password_ = random_hex(16);
    std::ofstream(passwd()).close();
    fs::permissions(passwd(), fs::perms::owner_read | fs::perms::owner_write);
    if (!set_user(ADMIN_USER, admin_password_, /*reload=*/false)) return false;
    {
      // Each device reads its own topic and the broadcast topic; only the admin publishes.
      std::ofstream acl(dir_ / "acl");
      acl << "pattern read device/%u/#\n"
          << "pattern read broadcast/#\n"
          << "user " << ADMIN_USER << "\n"
          << "topic readwrite #\n";
    }
    if (make_tls_material(dir_)) {
      tls_port_ = free_port();
      if (tls_port_ == port_) tls_port_ = free_port();
    } else {
      std::fprintf(stderr, "korvane-devservice: no TLS material; no TLS listener\n");
    }
    std::ofstream conf(dir_ / "mosquitto.conf");
    if (tls_port_ > 0) {
      // The TLS listener, with the certificate of the authority made for this run.
      conf << "listener " << tls_port_ << " 127.0.0.1\n"
           << "cafile " << (dir_ / "ca.crt").string() << "\n"
           << "certfile " << (dir_ / "server.crt").string() << "\n"
           << "keyfile " << (dir_ / "server.key").string() << "\n";
    }
    conf << "listener " << port_ << " 127.0.0.1\n"
         << "allow_anonymous false\n"
         << "password_file " << passwd().string() << "\n"
         << "acl_file " << (dir_ / "acl").string() << "\n"
         << "persistence false\n"
         << "log_dest stderr\n"
         << "log_type error\n"
         << "max_queued_messages 10000\n";
    // Started as root, mosquitto would switch to its own user and lose access to this folder.
    if (::geteuid() == 0) conf << "user root\n";
    conf.close();
    pid_ = spawn_tied({"mosquitto", "-c", (dir_ / "mosquitto.conf").string()});
    if (pid_ <= 0) return false;
    for (int i = 0; i < 500; ++i) {
      if (port_accepts(port_) && (tls_port_ <= 0 || port_accepts(tls_port_))) return true;
      int status = 0;
      if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
  }

  // Adds or changes a user; the running broker re-reads its password file on SIGHUP.
  bool set_user(const std::string& user, const std::string& password, bool reload = true) {
    std::lock_guard lock(mu_);
    if (run({"mosquitto_passwd", "-b", passwd().string(), user, password}) != 0) return false;
    if (reload && pid_ > 0) ::kill(pid_, SIGHUP);
    return true;
  }

  // Publishes one payload at QoS 1 through mosquitto_pub (the payload goes through a file, so
  // any bytes are carried as they are).
  bool publish(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(mu_);
    auto file = dir_ / ("payload-" + std::to_string(++seq_));
    {
      std::ofstream out(file, std::ios::binary);
      out << payload;
    }
    int rc = run({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-u", ADMIN_USER,
                  "-P", admin_password_, "-q", "1", "-t", topic, "-f", file.string()});
    std::error_code ec;
    fs::remove(file, ec);
    return rc == 0;
  }

  void stop() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      bool gone = false;
      for (int i = 0; i < 250 && !gone; ++i) {
        gone = ::waitpid(pid_, &status, WNOHANG) == pid_;
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      if (!gone) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, &status, 0);
      }
      pid_ = -1;
    }
    std::error_code ec;
    if (!dir_.empty()) fs::remove_all(dir_, ec);
  }

  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  fs::path ca_file() const { return dir_ / "ca.crt"; }
  const std::string& admin_password() const { return admin_password_; }

 private:
  fs::path passwd() const { return dir_ / "passwd"; }
  std::mutex mu_;
  fs::path dir_;
  int port_ = 0;
  int tls_port_ = 0;
  pid_t pid_ = -1;
  std::string admin_password_;
  uint64_t seq_ = 0;
};

// A topic segment chosen by the caller must not reach into other topics.
bool valid_segment_path(const std::string& s) {
  return s.find_first_of("+#") == std::string::npos && s.find('\0') == std::string::npos;
}

std::string payload_text(const nlohmann::json& b) {
  auto it = b.find("payload");
  if (it == b.end()) throw std::runtime_error("missing `payload`");
  // A string is sent as it is (so tests can push anything); other values as JSON.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

void register_mqtt(DevService& svc) {
  auto broker = std::make_shared<Broker>();
  if (!broker->start()) {
    std::fprintf(stderr, "korvane-devservice: mosquitto did not start; no push messages\n");
    broker->stop();
    return;
  }
  {
    std::lock_guard lock(svc.mu);
    if (svc.mqtt_port <= 0) svc.mqtt_port = broker->port();
  }
  svc.on_device_credentials.push_back(
      [broker](const std::string& device_id, const std::string& token) {
        broker->set_user(device_id, token);
      });
  svc.on_shutdown.push_back([broker] { broker->stop(); });

  auto admin = [](auto inner) {
    return [inner](const httplib::Request& req, httplib::Response& res) {
      if (!is_loopback(req.remote_addr)) {
        reply_json(res, 403, Json{{"error", "loopback only"}});
        return;
      }
      try {
        inner(req, res);
      } catch (const std::exception& e) {
        reply_json(res, 400, Json{{"error", e.what()}});
      }
    };
  };

  // {"device_id": "...", "topic": "notify" (optional), "payload": <JSON or text>}
  svc.server.Post("/admin/mqtt/publish",
                  admin([broker](const httplib::Request& req, httplib::Response& res) {
                    auto b = nlohmann::json::parse(req.body);
                    auto device_id = b.at("device_id").get<std::string>();
                    auto sub = b.value("topic", std::string("push"));
                    if (device_id.empty() || device_id.find('/') != std::string::npos ||
                        !valid_segment_path(device_id) || !valid_segment_path(sub))
                      throw std::runtime_error("invalid device id or topic");
                    bool ok = broker->publish("device/" + device_id + "/" + sub, payload_text(b));
                    reply_json(res, ok ? 200 : 502, Json{{"ok", ok}});
                  }));
  // {"topic": "all" (optional), "payload": <JSON or text>}
  svc.server.Post("/admin/mqtt/broadcast",
                  admin([broker](const httplib::Request& req, httplib::Response& res) {
                    auto b = nlohmann::json::parse(req.body);
                    auto sub = b.value("topic", std::string("all"));
                    if (!valid_segment_path(sub)) throw std::runtime_error("invalid topic");
                    bool ok = broker->publish("broadcast/" + sub, payload_text(b));
                    reply_json(res, ok ? 200 : 502, Json{{"ok", ok}});
                  }));
  // The broker's port and the publishing account, for tools that publish directly.
  svc.server.Get("/admin/mqtt/broker",
                 admin([broker](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 200,
                              Json{{"host", "127.0.0.1"},
                                   {"port", broker->port()},
                                   {"user", ADMIN_USER},
                                   {"password", broker->admin_password()},
                                   // TLS listener (0: none) and the authority that signed it.
                                   {"tls_port", broker->tls_port()},
                                   {"ca_file", broker->ca_file().string()}});
                 }));
}

}  // namespace devservice
