#pragma once
// An installer for page and task tests that records every step it is asked for, in order, with
// the thread it ran on. Its answers are scripted; `real`, when set, answers the updater and
// self-update steps instead (the real launcher against stand-in files), while the download stays
// scripted. Safe to use from the app runtime and the blocking pool at once.
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "updater/installer.hpp"

namespace test_support {

class FakeInstaller : public updater::Installer {
 public:
  using Download =
      std::function<runtime::Task<tl::expected<std::filesystem::path, updater::UpdateError>>(
          updater::VersionInfo, std::optional<updater::ProgressChannel>)>;

  struct Call {
    std::string step;  // "download", "look", "start", "self-update"
    std::string args;  // the version, "package version" or the package
    std::thread::id thread;
  };

  // --- the script (set before use) ---
  std::string platform_key = "linux";
  // Answered by `download` when no `on_download` is set.
  std::filesystem::path package = "/tmp/korvane-update/korvane-client-0.8.0.tar.gz";
  Download on_download;
  // Answers of the successive looks for the updater, taken in turn; the last one repeats (none:
  // never there).
  std::vector<bool> looks;
  // Runs inside the start, on the blocking pool (a test holds the start there).
  std::function<void()> on_start;
  tl::expected<void, updater::UpdateError> start_answer;
  bool self_update_supported = false;
  tl::expected<void, updater::UpdateError> self_update_answer;
  std::unique_ptr<updater::Installer> real;

  std::vector<Call> calls() const {
    std::lock_guard lock(mu_);
    return calls_;
  }
  // The steps only, as "step args" ("look" alone).
  std::vector<std::string> steps() const {
    std::vector<std::string> out;
    for (const auto& c : calls()) out.push_back(c.args.empty() ? c.step : c.step + " " + c.args);
    return out;
  }

  const std::string& platform() const override { return platform_key; }

  runtime::Task<tl::expected<std::filesystem::path, updater::UpdateError>> download(
      updater::VersionInfo info, std::optional<updater::ProgressChannel> progress) override {
    record("download", info.latest_version);
    if (on_download) return on_download(std::move(info), std::move(progress));
    return answer(package);
  }

  bool updater_available() override {
    record("look", {});
    if (real) return real->updater_available();
    std::lock_guard lock(mu_);
    if (looks.empty()) return false;
    const bool there = looks.front();
    if (looks.size() > 1) looks.erase(looks.begin());
    return there;
  }

  tl::expected<void, updater::UpdateError> start_updater(const std::filesystem::path& p,
                                                         const std::string& version) override {
    record("start", p.string() + " " + version);
    if (on_start) on_start();
    return real ? real->start_updater(p, version) : start_answer;
  }

  bool has_self_update() const override {
    return real ? real->has_self_update() : self_update_supported;
  }

  tl::expected<void, updater::UpdateError> self_update(const std::filesystem::path& p) override {
    record("self-update", p.string());
    return real ? real->self_update(p) : self_update_answer;
  }

 private:
  static runtime::Task<tl::expected<std::filesystem::path, updater::UpdateError>> answer(
      std::filesystem::path p) {
    co_return p;
  }
  void record(std::string step, std::string args) {
    std::lock_guard lock(mu_);
    calls_.push_back({std::move(step), std::move(args), std::this_thread::get_id()});
  }

  mutable std::mutex mu_;
  std::vector<Call> calls_;
};

}  // namespace test_support
