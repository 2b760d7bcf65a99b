#include "support/linux/mosquitto.hpp"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sstream>

#include "support/waiting.hpp"

namespace test_support {
namespace fs = std::filesystem;

std::unique_ptr<Mosquitto> Mosquitto::start(MosquittoOptions options) {
  mosquitto_broker::BrokerOptions o;
  o.users = std::move(options.users);
  o.extra_config = std::move(options.extra_config);
  auto b = mosquitto_broker::Broker::start(std::move(o));
  if (!b) {
    ADD_FAILURE() << b.error();
    return nullptr;
  }
  return std::unique_ptr<Mosquitto>(new Mosquitto(std::move(*b)));
}

namespace {

size_t count_lines_ending(const std::string& text, const std::string& tail) {
  std::istringstream in(text);
  size_t n = 0;
  for (std::string line; std::getline(in, line);)
    if (line.size() >= tail.size() &&
        line.compare(line.size() - tail.size(), tail.size(), tail) == 0)
      ++n;
  return n;
}

}  // namespace

bool Mosquitto::set_user(const std::string& user, const std::string& password) {
  const std::string reloading = ": Reloading config.";
  const size_t before = count_lines_ending(log(), reloading);
  if (!broker_->set_user(user, password)) return false;
  // The broker reloads in its own loop after the signal, logging first; a connection it reads
  // after that line is checked against the new file.
  return eventually([&] { return count_lines_ending(log(), reloading) > before; });
}

bool Mosquitto::wait_subscribed(const std::string& client_id, const std::string& topic,
                                size_t times) const {
  const std::string line = ": " + client_id + " 1 " + topic;
  return eventually([&] { return count_lines_ending(log(), line) >= times; });
}

bool publish_lines(const Mosquitto& broker, const std::string& user, const std::string& password,
                   const std::string& topic, const std::vector<std::string>& lines) {
  auto file = broker.folder() / ("publish-" + std::to_string(::getpid()) + ".txt");
  {
    std::ofstream out(file, std::ios::binary);
    for (const auto& l : lines) out << l << "\n";
  }
  std::string output;
  int rc = run_program({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()),
                        "-u", user, "-P", password, "-t", topic, "-q", "1", "-l"},
                       &output, &file);
  fs::remove(file);
  if (rc != 0) ADD_FAILURE() << "mosquitto_pub failed: " << output;
  return rc == 0;
}

}  // namespace test_support
