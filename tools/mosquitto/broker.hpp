#pragma once
// A real mosquitto for the simulator and the tests: its own folder with configuration and
// password file, a free loopback port, started without a shell and stopped by its pid. One
// starter, so that the simulator's broker and a test's broker behave the same.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <tl/expected.hpp>

namespace mosquitto_broker {

// A free TCP port on 127.0.0.1 (bound and released; the caller binds it soon after), below the
// range the system assigns to servers that ask for any port.
uint16_t free_loopback_port();
// True when something accepts TCP connections on 127.0.0.1:port.
bool port_accepts(uint16_t port);
// Runs a program without a shell and waits; gives its exit status (-1 when it could not run).
// stdout and stderr go to `output` when given; stdin comes from `input` (else /dev/null). The
// child starts with default signal dispositions and no blocked signals.
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr,
                const std::filesystem::path* input = nullptr);

// What a caller adds in the broker's folder before it starts (an ACL file, TLS material):
// configuration lines written before the main listener, and further ports to wait for.
struct Extras {
  std::vector<std::string> lines;
  std::vector<uint16_t> ports;
};

struct BrokerOptions {
  std::map<std::string, std::string> users;  // user name -> password
  std::vector<std::string> extra_config;     // lines for the main listener's section
  std::function<Extras(const std::filesystem::path& folder)> prepare;
  // Connection and subscription lines in the log (tests read them); otherwise errors only.
  bool verbose_log = true;
  // The broker's output goes to `mosquitto.log` in its folder; otherwise to our stderr.
  bool log_to_file = true;
  // The broker is stopped when this process ends, however it ends (Linux; elsewhere the
  // caller's stop() is the only way). For a simulator that may be killed outright.
  bool end_with_parent = false;
};

class Broker {
 public:
  static tl::expected<std::unique_ptr<Broker>, std::string> start(BrokerOptions options = {});
  ~Broker();
  Broker(const Broker&) = delete;
  Broker& operator=(const Broker&) = delete;

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // SIGTERM, then SIGKILL after five seconds; waits for the process.
  void stop();
  // Starts it again on the same port with the same configuration.
  bool restart();
  // Adds or changes a user; a running broker re-reads its password file (SIGHUP).
  bool set_user(const std::string& user, const std::string& password, bool reload = true);
  // The broker's log so far (empty when it logs to stderr).
  std::string log() const;
  const std::filesystem::path& folder() const { return dir_; }

 private:
  Broker() = default;
  void write_config(const Extras& extras) const;
  bool launch();

  BrokerOptions options_;
  std::vector<uint16_t> wait_ports_;
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
  std::mutex users_;
};

}  // namespace mosquitto_broker
