// software_search: typing in the search field of the software list with 2,000 entries.
//
// In C++: the page's render after each keystroke (filter, tree, HTML) and the bytes sent to the
// web view per keystroke. In the browser (software_search_browser.mjs, headless Chromium
// through the client's browser host): from the input event to the end of the first frame that
// shows the new result, against the same table as a static page filtered by a hand-written
// script. The goal: ours p95 / reference p95 <= 1.0 (printed last as `ratio`).
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "support/linux/page_services.hpp"
#include "support/ui_testing.hpp"
#include "views/software_list.hpp"
#include "views/software_list_parts.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int COUNT = 2000;
constexpr const char* SEARCH = "visual stu";

inventory::SoftwareList entries() {
  static const std::array<const char*, 15> words = {
      "Visual Studio Code", "Zoom",          "Slack",        "Notes",
      "Google Chrome",      "Vivaldi",       "Visio Viewer", "VLC",
      "Visum Tool",         "Visua Edit",    "Visualizer",   "Visual Paradigm",
      "Visual SourceSafe",  "Visual Styler", "Terminal"};
  inventory::SoftwareList list;
  list.collected_at = "2026-01-02T10:20:30+08:00";
  list.os_type = "macos";
  for (int i = 0; i < COUNT; ++i) {
    std::string name = std::string(words[i % words.size()]) + " " + std::to_string(i);
    list.software.push_back(
        {name, std::to_string(i % 17) + "." + std::to_string(i % 9) + "." + std::to_string(i),
         std::nullopt, std::nullopt, "/Applications/" + name + ".app"});
  }
  list.total_count = list.software.size();
  return list;
}

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, std::size_t(p / 100.0 * double(v.size())))];
}

void cpp_figures() {
  test_support::PageServices s;
  s.sign_in();
  views::software_list::SoftwareSource source;
  auto list = entries();
  source.load = [list] { return views::software_list::SoftwareSource::Result(list); };
  ui::testing::Harness h(std::make_unique<views::software_list::SoftwareList>(s.services, source),
                         ui::ViewOptions{std::chrono::milliseconds(0)});
  h.run_until([&] { return h.by_id(views::software_list::SEARCH_ID) != nullptr; },
              std::chrono::seconds(10));
  std::vector<double> render_ms;
  std::vector<double> bytes;
  const std::string search = SEARCH;
  for (int round = 0; round < 20; ++round) {
    std::vector<std::string> steps;
    for (std::size_t i = 1; i <= search.size(); ++i) steps.push_back(search.substr(0, i));
    for (std::size_t i = search.size(); i-- > 0;) steps.push_back(search.substr(0, i));
    for (const auto& text : steps) {
      const ui::Node* field = h.by_id(views::software_list::SEARCH_ID);
      auto t0 = Clock::now();
      h.input(field, text);
      const std::string& body = h.view().render_now();
      auto t1 = Clock::now();
      render_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
      bytes.push_back(double(body.size()));
    }
  }
  double mean_bytes = 0;
  for (double b : bytes) mean_bytes += b;
  mean_bytes /= double(bytes.size());
  std::printf("entries: %d\n", COUNT);
  std::printf("cpp_render_p50_ms: %.3f\n", percentile(render_ms, 50));
  std::printf("cpp_render_p95_ms: %.3f\n", percentile(render_ms, 95));
  std::printf("bytes_per_keystroke: %.0f\n", mean_bytes);
}

}  // namespace

int main() {
  cpp_figures();
  std::fflush(stdout);

  // The binaries of this build (scripts/bench builds them); the environment may name others.
  auto from_env = [](const char* name, const char* fallback) {
    const char* v = std::getenv(name);
    return std::string(v && *v ? v : fallback);
  };
  std::string command =
      "KORVANE_CLIENT_BIN='" + from_env("KORVANE_CLIENT_BIN", KORVANE_CLIENT_BIN) +
      "' KORVANE_DEVSERVICE_BIN='" + from_env("KORVANE_DEVSERVICE_BIN", KORVANE_DEVSERVICE_BIN) +
      "' node '" + KORVANE_SOURCE_DIR "/tests/bench/software_search/software_search_browser.mjs'";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    std::fprintf(stderr, "cannot start the browser run\n");
    return 1;
  }
  std::map<std::string, double> figures;
  std::array<char, 512> line{};
  while (std::fgets(line.data(), int(line.size()), pipe)) {
    std::string l(line.data());
    std::fputs(l.c_str(), stdout);
    auto colon = l.find(':');
    if (colon != std::string::npos) figures[l.substr(0, colon)] = std::atof(l.c_str() + colon + 1);
  }
  if (::pclose(pipe) != 0 || !figures.count("ours_p95_ms") || !figures.count("reference_p95_ms") ||
      figures["reference_p95_ms"] <= 0) {
    std::fprintf(stderr, "the browser run failed\n");
    return 1;
  }
  std::printf("ratio: %.3f\n", figures["ours_p95_ms"] / figures["reference_p95_ms"]);
  return 0;
}
