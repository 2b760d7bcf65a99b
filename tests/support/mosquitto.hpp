#pragma once
// A real mosquitto broker for one test: own configuration and password file in a temporary
// folder, listening on a free loopback port, stopped by its pid.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace test_support {

struct MosquittoOptions {
  std::map<std::string, std::string> users;  // user name -> password
  std::vector<std::string> extra_config;     // further configuration lines
};

class Mosquitto {
 public:
  // Starts the broker and waits until it accepts connections. Fails the current test (and
  // returns nullptr) when it cannot.
  static std::unique_ptr<Mosquitto> start(MosquittoOptions options = {});
  ~Mosquitto();
  Mosquitto(const Mosquitto&) = delete;
  Mosquitto& operator=(const Mosquitto&) = delete;

  uint16_t port() const { return port_; }
  pid_t pid() const { return pid_; }
  bool running() const { return pid_ > 0; }
  // Stops it (SIGTERM, then waits for the process).
  void stop();
  // Starts it again on the same port with the same configuration.
  bool restart();
  // Adds or changes a user and makes the running broker reload its password file.
  bool set_user(const std::string& user, const std::string& password);
  // The broker's log so far (for failure messages).
  std::string log() const;
  const std::filesystem::path& folder() const { return dir_; }

 private:
  Mosquitto() = default;
  bool launch();
  std::filesystem::path dir_;
  uint16_t port_ = 0;
  pid_t pid_ = -1;
};

// A free TCP port on 127.0.0.1 (bound and released; the caller binds it soon after).
uint16_t free_loopback_port();
// True when something accepts TCP connections on 127.0.0.1:port.
bool port_accepts(uint16_t port);
// Runs a program without a shell and waits; gives its exit status (-1 when it could not run).
// stdout and stderr go to `output` when given; stdin comes from `input` (else /dev/null).
int run_program(const std::vector<std::string>& argv, std::string* output = nullptr,
                const std::filesystem::path* input = nullptr);

// Publishes each line of `lines` as one message with mosquitto_pub (QoS 1).
bool publish_lines(const Mosquitto& broker, const std::string& user, const std::string& password,
                   const std::string& topic, const std::vector<std::string>& lines);

}  // namespace test_support
