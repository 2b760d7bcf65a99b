// Push latency: messages published at a fixed rate (2,000 a second for 5 seconds), each stamped
// with the wall-clock time it was handed to the publisher, through a real mosquitto broker to two
// subscribers at once: our MqttClient, timed when its receiver hands the message on (where the
// push listener takes it), and mosquitto_sub, timed by its own receive stamp (`-F %U`). Both see
// the same messages from the same publisher. Prints p50 and p99 of both and, last,
// p99_ratio: ours over mosquitto_sub's.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "push/client.hpp"
#include "support/mosquitto.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RATE = 2000;
constexpr int MESSAGES = RATE * 5;
const std::string TOPIC = "broadcast/latency";

std::int64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A child with a pipe to its standard input or from its standard output (the other end is
// returned); the rest goes to /dev/null.
pid_t spawn_piped(const std::vector<std::string>& args, bool feed, int* our_end) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, feed ? fds[0] : fds[1], feed ? 0 : 1);
  posix_spawn_file_actions_addopen(&fa, feed ? 1 : 0, "/dev/null", O_RDWR, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_RDWR, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  ::close(feed ? fds[0] : fds[1]);
  *our_end = feed ? fds[1] : fds[0];
  return rc == 0 ? pid : -1;
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

}  // namespace

int main() {
  auto broker = test_support::Mosquitto::start(
      {{{"dev-bench", "tok"}, {"publisher", "pw"}}, {"max_queued_messages 100000"}});
  if (!broker) {
    std::fprintf(stderr, "cannot start mosquitto\n");
    return 1;
  }
  const std::string port = std::to_string(broker->port());

  push::MqttClient client;
  auto connected =
      runtime::block_on(client.connect("127.0.0.1", broker->port(), "dev-bench", "tok"));
  if (!connected) {
    std::fprintf(stderr, "our client did not connect: %s\n", connected.error().c_str());
    return 1;
  }
  auto rx = client.take_message_receiver();

  int sub_out = -1;
  pid_t sub = spawn_piped({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-u", "publisher", "-P",
                           "pw", "-i", "korvane_latency_sub", "-q", "1", "-t", TOPIC, "-C",
                           std::to_string(MESSAGES), "-F", "%U %p"},
                          false, &sub_out);
  int pub_in = -1;
  pid_t pub = spawn_piped({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-u", "publisher", "-P",
                           "pw", "-q", "1", "-t", TOPIC, "-l"},
                          true, &pub_in);
  if (sub <= 0 || pub <= 0) {
    std::fprintf(stderr, "cannot start mosquitto_sub or mosquitto_pub\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // both connected and subscribed

  // Ours: the stamp is the notification's title.
  std::vector<double> ours;
  ours.reserve(MESSAGES);
  std::thread consumer([&] {
    auto drain = [&]() -> runtime::Task<void> {
      while (int(ours.size()) < MESSAGES) {
        auto m = co_await rx->receive();
        if (!m) break;
        const std::int64_t now = wall_ns();
        if (auto* n = std::get_if<push::NotificationPayload>(&*m))
          ours.push_back(double(now - std::atoll(n->title.c_str())) / 1e6);
      }
    };
    runtime::block_on(drain());
  });

  // mosquitto_sub: "<seconds>.<nanoseconds> <payload>" per line.
  std::vector<double> theirs;
  theirs.reserve(MESSAGES);
  std::thread sub_reader([&] {
    std::string buffer;
    char chunk[65536];
    for (ssize_t n; (n = ::read(sub_out, chunk, sizeof chunk)) > 0;) {
      buffer.append(chunk, std::size_t(n));
      std::size_t start = 0;
      for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos;
           start = end + 1) {
        std::string line = buffer.substr(start, end - start);
        char* rest = nullptr;
        long long sec = std::strtoll(line.c_str(), &rest, 10);
        long long nsec = (rest && *rest == '.') ? std::strtoll(rest + 1, &rest, 10) : 0;
        auto title = line.find("\"title\":\"");
        if (title == std::string::npos) continue;
        std::int64_t stamp = std::atoll(line.c_str() + title + 9);
        theirs.push_back(double(sec * 1'000'000'000LL + nsec - stamp) / 1e6);
      }
      buffer.erase(0, start);
    }
  });

  // The publisher: one line every 1/RATE s on a fixed schedule, stamped as it is written.
  const auto t0 = Clock::now();
  for (int i = 0; i < MESSAGES; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(1'000'000LL * i / RATE));
    std::string line = R"({"type":"Notification","payload":{"title":")" +
                       std::to_string(wall_ns()) + R"(","message":"latency"}})" + "\n";
    if (::write(pub_in, line.data(), line.size()) != ssize_t(line.size())) break;
  }
  const double publish_s = std::chrono::duration<double>(Clock::now() - t0).count();
  ::close(pub_in);

  // Neither side may wait for ever if something is lost.
  auto limit = Clock::now() + std::chrono::seconds(30);
  while ((int(ours.size()) < MESSAGES) && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  client.disconnect();
  client.reset_message_channel();
  consumer.join();
  int status = 0;
  for (int i = 0; i < 3000 && ::waitpid(sub, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(sub, SIGTERM);
  ::waitpid(sub, &status, 0);
  sub_reader.join();
  ::waitpid(pub, &status, 0);
  ::close(sub_out);

  std::printf("messages: %d\n", MESSAGES);
  std::printf("rate_per_s: %d\n", RATE);
  std::printf("publish_seconds: %.3f\n", publish_s);
  std::printf("ours_received: %zu\n", ours.size());
  std::printf("mosquitto_sub_received: %zu\n", theirs.size());
  if (ours.size() < std::size_t(MESSAGES) || theirs.size() < std::size_t(MESSAGES)) {
    std::fprintf(stderr, "incomplete\n%s\n", broker->log().c_str());
    return 1;
  }
  const double ours_p99 = percentile(ours, 0.99), theirs_p99 = percentile(theirs, 0.99);
  std::printf("mosquitto_sub_p50_ms: %.3f\n", percentile(theirs, 0.50));
  std::printf("ours_p50_ms: %.3f\n", percentile(ours, 0.50));
  std::printf("mosquitto_sub_p99_ms: %.3f\n", theirs_p99);
  std::printf("ours_p99_ms: %.3f\n", ours_p99);
  std::printf("p99_ratio: %.2f\n", theirs_p99 > 0 ? ours_p99 / theirs_p99 : 0.0);
  return 0;
}
