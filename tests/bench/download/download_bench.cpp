// Downloads and verifies a 256 MiB update package from the simulator on loopback, the way the
// update page does (progress channel drained by a receiver), against `curl -o FILE URL` alone (the
// transfer and the disk's own limit: verification overlapped with the transfer should cost nearly
// nothing) and, for scale, `curl -o FILE URL && sha256sum FILE`, in the same run. Prints the
// times and, last, `ratio: X` (ours over `curl -o` alone).
//
//   bench_download [--size BYTES] [--rounds N]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <nlohmann/json.hpp>

#include "runtime/runtime.hpp"
#include "support/linux/devservice.hpp"
#include "support/posix/updater_files.hpp"
#include "support/temp_folder.hpp"
#include "updater/download.hpp"
#include "updater/version.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// One download with a progress receiver running alongside, as the update page runs it.
bool ours(const updater::VersionInfo& info, uint64_t* messages) {
  updater::ProgressChannel ch(updater::PROGRESS_CAPACITY);
  auto both = [&]() -> runtime::Task<bool> {
    using namespace runtime::asio::experimental::awaitable_operators;
    auto receiver = [&]() -> runtime::Task<void> {
      while (co_await ch.receive()) ++*messages;
    };
    // The receiver's void result is dropped: the pair yields the download's answer alone.
    auto result = co_await (updater::download_update(info, ch, "macos") && receiver());
    co_return result.has_value();
  };
  return runtime::block_on(both());
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t size = 256ull * 1024 * 1024;
  int rounds = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--size")
      size = std::stoull(argv[i + 1]);
    else if (a == "--rounds")
      rounds = std::stoi(argv[i + 1]);
  }

  test_support::DevService svc;
  auto pkg = svc.admin_post("/admin/update/package?size=" + std::to_string(size));
  svc.admin_post("/admin/update/record", {{"latest_version", "0.8.0"}, {"platforms", {"macos"}}});
  auto info = runtime::block_on(updater::fetch_version_info_from(svc.base_url()));
  if (!info) {
    std::cerr << "version record: " << info.error().display() << "\n";
    return 1;
  }
  const std::string url = pkg["url"].get<std::string>();

  test_support::TempFolder temp;
  const fs::path& dir = temp.path();
  ::setenv("TMPDIR", dir.c_str(), 1);
  fs::path theirs_file = dir / "curl-package.tar.gz";
  fs::path our_file = dir / "korvane-update" / updater::package_file_name(*info);

  double best_ours = 1e9, best_theirs = 1e9, best_curl = 1e9;
  uint64_t messages = 0;
  for (int r = 0; r < rounds; ++r) {
    fs::remove(our_file);
    auto t0 = Clock::now();
    messages = 0;
    if (!ours(*info, &messages)) {
      std::cerr << "download failed\n";
      return 1;
    }
    best_ours = std::min(best_ours, seconds_since(t0));

    const std::string curl = "curl -s -o " + updater_test::shell_quote(theirs_file.string()) + " " +
                             updater_test::shell_quote(url);
    fs::remove(theirs_file);
    t0 = Clock::now();
    if (std::system(curl.c_str()) != 0) {
      std::cerr << "curl failed\n";
      return 1;
    }
    best_curl = std::min(best_curl, seconds_since(t0));

    fs::remove(theirs_file);
    const std::string cmd =
        curl + " && sha256sum " + updater_test::shell_quote(theirs_file.string()) + " >/dev/null";
    t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) {
      std::cerr << "curl or sha256sum failed\n";
      return 1;
    }
    best_theirs = std::min(best_theirs, seconds_since(t0));
  }

  std::printf("package_bytes: %llu\n", static_cast<unsigned long long>(size));
  std::printf("progress_messages: %llu\n", static_cast<unsigned long long>(messages));
  std::printf("ours_download_verify_s: %.3f\n", best_ours);
  std::printf("curl_sha256sum_s: %.3f\n", best_theirs);
  std::printf("ours_over_curl_sha256sum: %.3f\n", best_ours / best_theirs);
  std::printf("curl_only_s: %.3f\n", best_curl);
  std::printf("ratio: %.3f\n", best_ours / best_curl);
  return 0;
}
