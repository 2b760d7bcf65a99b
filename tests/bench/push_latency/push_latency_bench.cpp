// Push latency: messages published at a fixed rate (2,000 a second for 5 seconds a round), each
// stamped with the wall-clock time it was handed to mosquitto_pub, through a real mosquitto broker
// to two subscribers at once: our MqttClient, timed when its receiver hands the message on (where
// the push listener takes it), and mosquitto_sub, timed by its own receive stamp (`-F %U`). Both
// subscribe with the same filter and see the same messages from the same publisher.
//
// The broker serves a filter's subscribers in the order they subscribed, and on two cores the one
// served second waits for a core behind the broker and the first (about 0.08 ms here). So the
// rounds alternate who subscribes first, and the percentiles are taken over all rounds together.
// mosquitto_sub writes to a file read after the round, so no reader of ours competes with the two
// while they receive. Prints p50 and p99 of both, the p99 ratio of each order, and, last,
// p99_ratio: ours over mosquitto_sub's, all rounds.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "push/client.hpp"
#include "push_broker.hpp"
#include "support/linux/mosquitto.hpp"
#include "support/temp_folder.hpp"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int RATE = 2000;
constexpr int MESSAGES = RATE * 5;  // a round
constexpr int ROUNDS = 8;
const std::string TOPIC = "broadcast/latency";
const std::string FILTER = "broadcast/#";  // the filter our client subscribes with

std::int64_t wall_ns() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// A child with its standard input from a pipe (the writing end is returned in `feed`, when given)
// or from /dev/null, and its standard output to the file `out` (or /dev/null); its errors dropped.
pid_t spawn(const std::vector<std::string>& args, int* feed, const std::string& out = "") {
  int fds[2] = {-1, -1};
  if (feed && ::pipe2(fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  if (feed)
    posix_spawn_file_actions_adddup2(&fa, fds[0], 0);
  else
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, out.empty() ? "/dev/null" : out.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (feed) {
    ::close(fds[0]);
    *feed = fds[1];
  }
  return rc == 0 ? pid : -1;
}

// Waits up to `limit` for the child to end, then stops it.
void reap(pid_t pid, std::chrono::milliseconds limit) {
  int status = 0;
  for (auto end = Clock::now() + limit; Clock::now() < end;) {
    if (::waitpid(pid, &status, WNOHANG) != 0) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(pid, SIGTERM);
  ::waitpid(pid, &status, 0);
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p * double(v.size())))];
}

// mosquitto_sub's lines, "<seconds>.<nanoseconds> <payload>": each one's latency in ms.
std::vector<double> read_sub_output(const std::string& path) {
  std::vector<double> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) {
    char* rest = nullptr;
    long long sec = std::strtoll(line.c_str(), &rest, 10);
    long long nsec = (rest && *rest == '.') ? std::strtoll(rest + 1, &rest, 10) : 0;
    auto title = line.find("\"title\":\"");
    if (title == std::string::npos) continue;
    std::int64_t stamp = std::atoll(line.c_str() + title + 9);
    out.push_back(double(sec * 1'000'000'000LL + nsec - stamp) / 1e6);
  }
  return out;
}

struct Round {
  std::vector<double> ours, theirs;  // latencies in ms
};

std::optional<Round> run_round(const test_support::Mosquitto& broker, int index, bool ours_first,
                               const std::string& folder) {
  const std::string port = std::to_string(broker.port());
  const std::string sub_file = folder + "/sub-" + std::to_string(index) + ".txt";
  push::MqttClient client;
  pid_t sub = -1;
  auto start_sub = [&] {
    sub = spawn({"mosquitto_sub", "-h", "127.0.0.1", "-p", port, "-u", "publisher", "-P", "pw",
                 "-i", "korvane_latency_sub_" + std::to_string(index), "-q", "1", "-t", FILTER,
                 "-C", std::to_string(MESSAGES), "-F", "%U %p"},
                nullptr, sub_file);
    std::this_thread::sleep_for(std::chrono::seconds(1));  // connected and subscribed
  };
  auto connect_ours = [&] {
    auto connected =
        runtime::block_on(client.connect("127.0.0.1", broker.port(), "dev-bench", "tok"));
    if (!connected)
      std::fprintf(stderr, "our client did not connect: %s\n", connected.error().c_str());
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // subscribed
    return bool(connected);
  };
  if (!ours_first) start_sub();
  if (!connect_ours()) {
    if (sub > 0) reap(sub, std::chrono::milliseconds(0));
    return std::nullopt;
  }
  if (ours_first) start_sub();
  auto rx = client.take_message_receiver();

  int pub_in = -1;
  pid_t pub = spawn({"mosquitto_pub", "-h", "127.0.0.1", "-p", port, "-u", "publisher", "-P", "pw",
                     "-q", "1", "-t", TOPIC, "-l"},
                    &pub_in);
  if (sub <= 0 || pub <= 0) {
    std::fprintf(stderr, "cannot start mosquitto_sub or mosquitto_pub\n");
    if (pub_in >= 0) ::close(pub_in);
    for (pid_t child : {sub, pub})
      if (child > 0) reap(child, std::chrono::milliseconds(0));
    return std::nullopt;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the publisher connected

  // Ours: the stamp is the notification's title.
  Round round;
  round.ours.reserve(MESSAGES);
  std::atomic<int> received{0};  // what the waiting below may read while the consumer runs
  std::thread consumer([&] {
    auto drain = [&]() -> runtime::Task<void> {
      while (int(round.ours.size()) < MESSAGES) {
        auto m = co_await rx->receive();
        if (!m) break;
        const std::int64_t now = wall_ns();
        if (auto* n = std::get_if<push::NotificationPayload>(&*m))
          round.ours.push_back(double(now - std::atoll(n->title.c_str())) / 1e6);
        received.store(int(round.ours.size()));
      }
    };
    runtime::block_on(drain());
  });

  // The publisher: one line every 1/RATE s on a fixed schedule, stamped as it is written.
  const auto t0 = Clock::now();
  for (int i = 0; i < MESSAGES; ++i) {
    std::this_thread::sleep_until(t0 + std::chrono::microseconds(1'000'000LL * i / RATE));
    std::string line = R"({"type":"Notification","payload":{"title":")" +
                       std::to_string(wall_ns()) + R"(","message":"latency"}})" + "\n";
    if (::write(pub_in, line.data(), line.size()) != ssize_t(line.size())) break;
  }
  ::close(pub_in);

  // Neither side may wait for ever if something is lost.
  for (auto limit = Clock::now() + std::chrono::seconds(30);
       received.load() < MESSAGES && Clock::now() < limit;)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  client.disconnect();
  client.reset_message_channel();
  consumer.join();
  reap(sub, std::chrono::seconds(30));  // it ends by itself after MESSAGES lines
  reap(pub, std::chrono::seconds(5));
  round.theirs = read_sub_output(sub_file);
  if (round.ours.size() < std::size_t(MESSAGES) || round.theirs.size() < std::size_t(MESSAGES)) {
    std::fprintf(stderr, "round %d incomplete: ours %zu, mosquitto_sub %zu of %d\n%s\n", index,
                 round.ours.size(), round.theirs.size(), MESSAGES, broker.log().c_str());
    return std::nullopt;
  }
  return round;
}

void append(std::vector<double>& to, const std::vector<double>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

}  // namespace

int main() {
  auto broker = bench::start_push_broker();
  if (!broker) return 1;
  test_support::TempFolder folder;

  // All rounds, and by who the broker served first.
  Round all, ours_first, sub_first;
  for (int i = 0; i < ROUNDS; ++i) {
    const bool ours_served_first = i % 2 == 0;
    auto round = run_round(*broker, i, ours_served_first, folder.path().string());
    if (!round) return 1;
    for (Round* to : {&all, ours_served_first ? &ours_first : &sub_first}) {
      append(to->ours, round->ours);
      append(to->theirs, round->theirs);
    }
  }

  auto p99_ratio = [](const Round& r) {
    const double theirs = percentile(r.theirs, 0.99);
    return theirs > 0 ? percentile(r.ours, 0.99) / theirs : 0.0;
  };
  std::printf("messages_per_round: %d\n", MESSAGES);
  std::printf("rounds: %d\n", ROUNDS);
  std::printf("rate_per_s: %d\n", RATE);
  std::printf("p99_ratio_ours_served_first: %.2f\n", p99_ratio(ours_first));
  std::printf("p99_ratio_mosquitto_sub_served_first: %.2f\n", p99_ratio(sub_first));
  std::printf("mosquitto_sub_p50_ms: %.3f\n", percentile(all.theirs, 0.50));
  std::printf("ours_p50_ms: %.3f\n", percentile(all.ours, 0.50));
  std::printf("mosquitto_sub_p99_ms: %.3f\n", percentile(all.theirs, 0.99));
  std::printf("ours_p99_ms: %.3f\n", percentile(all.ours, 0.99));
  std::printf("p99_ratio: %.2f\n", p99_ratio(all));
  return 0;
}
