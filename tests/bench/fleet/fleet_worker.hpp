#pragma once
// One process of the fleet: a share of the devices, each with the client's own push client,
// push listener and reconnect watchdog, on one app runtime as the client has it. Every call of
// a device's reconnect entry is written to the attempts file as "<steady ns> <device index>
// attempt" ("startup" for the connect at start), and the start of its watchdog as "... watchdog".
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

struct FleetDevice {
  std::string device_id;
  std::string token;
};

struct WorkerOptions {
  std::filesystem::path devices;  // "<device id> <token>" per line
  size_t first = 0;               // this worker's devices: [first, first + count)
  size_t count = 0;
  unsigned port = 0;               // the broker on 127.0.0.1
  std::filesystem::path attempts;  // appended to
  std::filesystem::path folder;    // session files
  int start_window_ms = 1000;      // each device starts at its own moment within it
  int lifetime_s = 600;            // the worker ends by itself after this
};

std::vector<FleetDevice> read_fleet(const std::filesystem::path& file);
void write_fleet(const std::filesystem::path& file, const std::vector<FleetDevice>& devices);

// "--worker DEVICES FIRST COUNT PORT ATTEMPTS FOLDER" as the bench passes it.
std::vector<std::string> worker_args(const WorkerOptions& o);
bool parse_worker_args(int argc, char** argv, WorkerOptions& o);

// Runs until killed or until its lifetime is over; the exit status.
int run_worker(const WorkerOptions& o);

}  // namespace bench
