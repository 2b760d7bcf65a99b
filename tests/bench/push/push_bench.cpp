// Push throughput: 20,000 small Notification messages published through a real mosquitto broker
// to two subscribers at once, our MqttClient (time until the last message is parsed and queued
// in the channel, and taken out by a consumer) and mosquitto_sub on the same broker in the same
// run. Prints both rates and, last, ratio: ours over mosquitto_sub's.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "push/client.hpp"
#include "push_broker.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/linux/processes.hpp"

extern char** environ;

namespace {

using test_support::spawn_quiet;

using Clock = std::chrono::steady_clock;
constexpr int MESSAGES = 20000;
const std::string TOPIC = "broadcast/bench";

// Publishes every message at QoS 1 with mosquitto_pub, one message per line of its input.
bool publish_all(const test_support::Mosquitto& broker) {
  auto file = broker.folder() / "messages.txt";
  {
    std::ofstream out(file);
    for (int i = 0; i < MESSAGES; ++i)
      out << R"({"type":"Notification","payload":{"title":"t)" << i
          << R"(","message":"benchmark message"}})"
          << "\n";
  }
  std::string output;
  int rc = test_support::run_program(
      {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker.port()), "-u", "publisher",
       "-P", "pw", "-q", "1", "-t", TOPIC, "-l"},
      &output, &file);
  if (rc != 0) std::fprintf(stderr, "mosquitto_pub: %s\n", output.c_str());
  return rc == 0;
}

}  // namespace

int main() {
  auto broker = bench::start_push_broker();
  if (!broker) return 1;

  push::MqttClient client;
  auto connected =
      runtime::block_on(client.connect("127.0.0.1", broker->port(), "dev-bench", "tok"));
  if (!connected) {
    std::fprintf(stderr, "our client did not connect: %s\n", connected.error().c_str());
    return 1;
  }
  auto rx = client.take_message_receiver();

  pid_t sub = spawn_quiet({"mosquitto_sub", "-h", "127.0.0.1", "-p", std::to_string(broker->port()),
                           "-u", "publisher", "-P", "pw", "-i", "korvane_bench_sub", "-q", "1",
                           "-t", TOPIC, "-C", std::to_string(MESSAGES)});
  if (sub <= 0) {
    std::fprintf(stderr, "cannot start mosquitto_sub\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // let it subscribe

  std::atomic<bool> started{false};
  Clock::time_point t0;
  Clock::time_point ours_done;
  int received = 0;
  std::thread consumer([&] {
    auto drain = [&]() -> runtime::Task<void> {
      while (received < MESSAGES) {
        auto m = co_await rx->receive();
        if (!m) break;
        ++received;
      }
      ours_done = Clock::now();
    };
    runtime::block_on(drain());
  });

  Clock::time_point sub_done;
  std::thread sub_waiter([&] {
    int status = 0;
    ::waitpid(sub, &status, 0);
    sub_done = Clock::now();
  });

  t0 = Clock::now();
  started = true;
  bool published = publish_all(*broker);

  // Neither side may wait for ever if something is lost.
  auto limit = Clock::now() + std::chrono::seconds(120);
  while (received < MESSAGES && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  if (received < MESSAGES) {
    client.disconnect();
    client.reset_message_channel();
  }
  consumer.join();
  if (sub_waiter.joinable()) {
    auto sub_limit = Clock::now() + std::chrono::seconds(30);
    while (sub_done == Clock::time_point{} && Clock::now() < sub_limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (sub_done == Clock::time_point{}) ::kill(sub, SIGTERM);
    sub_waiter.join();
  }
  if (!published || received < MESSAGES) {
    std::fprintf(stderr, "incomplete: published=%d received=%d connected=%d\n%s\n", published,
                 received, int(client.connected()), broker->log().c_str());
    return 1;
  }
  client.disconnect();
  double ours_s = std::chrono::duration<double>(ours_done - t0).count();
  double sub_s = std::chrono::duration<double>(sub_done - t0).count();
  double ours_rate = MESSAGES / ours_s;
  double sub_rate = MESSAGES / sub_s;
  std::printf("messages: %d\n", MESSAGES);
  std::printf("mosquitto_sub_seconds: %.3f\n", sub_s);
  std::printf("ours_seconds: %.3f\n", ours_s);
  std::printf("mosquitto_sub_rate_msgs_per_s: %.0f\n", sub_rate);
  std::printf("ours_rate_msgs_per_s: %.0f\n", ours_rate);
  std::printf("ratio: %.2f\n", ours_rate / sub_rate);
  return 0;
}
