#include "framework_bench.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>

#include "runtime/runtime.hpp"
#include "support/ui_testing.hpp"
#include "ui/view.hpp"

namespace bench_ui {

namespace {

namespace asio = runtime::asio;
using Clock = std::chrono::steady_clock;

constexpr int kChanges = 10000;
constexpr std::chrono::nanoseconds kSpread = std::chrono::seconds(1);
constexpr std::chrono::milliseconds kFrame{16};

class Counter : public ui::Component {
 public:
  ui::Node render() override {
    return ui::div().cls("p-4").add(ui::span().id("n").text(std::to_string(*n)));
  }
  ui::State<int> n{*this, 0};
};

struct Row {
  std::string name, model, kind, fs, smart;
  double total, free;
};

class TablePage : public ui::Component {
 public:
  TablePage() {
    for (int i = 0; i < 1000; ++i)
      rows_.push_back({"disk" + std::to_string(i), "Model <X> & \"Y\" " + std::to_string(i * 7),
                       i % 2 ? "SSD" : "HDD", "apfs", i % 5 ? "正常" : "注意", 500.0 + i,
                       50.0 + i % 400});
  }
  ui::Node render() override {
    auto body = ui::tbody();
    for (const auto& r : rows_) {
      int usage = r.total > 0 ? static_cast<int>((r.total - r.free) / r.total * 100) : 0;
      char total[32], free[32];
      std::snprintf(total, sizeof total, "%.1f GB", r.total);
      std::snprintf(free, sizeof free, "%.1f GB", r.free);
      body.add(
          ui::tr()
              .cls("border-b border-gray-700 hover:bg-gray-800")
              .add(ui::td().cls("px-4 py-2 font-semibold").text(r.name),
                   ui::td().cls("px-4 py-2").text(r.model),
                   ui::td()
                       .cls("px-4 py-2")
                       .add(ui::span()
                                .cls("px-2 py-1 rounded-full bg-gray-700 text-xs")
                                .text(r.kind)),
                   ui::td().cls("px-4 py-2").text(r.fs), ui::td().cls("px-4 py-2").text(total),
                   ui::td().cls("px-4 py-2").text(free),
                   ui::td()
                       .cls("px-4 py-2")
                       .add(ui::div()
                                .cls("w-24 h-2 bg-gray-700 rounded")
                                .add(ui::div()
                                         .cls(usage > 90   ? "bg-red-500"
                                              : usage > 70 ? "bg-amber-500"
                                                           : "bg-green-500")
                                         .cls("h-2 rounded transition-all duration-1000")
                                         .style("width: " + std::to_string(usage) + "%")),
                            ui::span().cls("text-xs").text(std::to_string(usage) + "%")),
                   ui::td()
                       .cls("px-4 py-2")
                       .add(ui::span()
                                .cls("px-2 py-1 rounded-full text-xs bg-green-600")
                                .text(r.smart)),
                   ui::td()
                       .cls("px-4 py-2")
                       .add(ui::button().cls("text-blue-400").text("詳細").on("click", [] {}))));
    }
    return ui::div()
        .cls("flex h-[calc(100vh-46px)]")
        .add(ui::table().cls("w-full").add(
            ui::thead().add(ui::tr().add(ui::th().text("名稱"), ui::th().text("型號"))),
            std::move(body)));
  }

 private:
  std::vector<Row> rows_;
};

double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

class CountingSurface : public ui::Surface {
 public:
  void present(std::string body) override {
    ++presents;
    bytes += body.size();
  }
  void set_title(std::string) override {}
  void window_command(ui::WindowCommand) override {}
  std::size_t presents = 0;
  std::size_t bytes = 0;
};

}  // namespace

void state_changes_bench() {
  asio::io_context ctx;
  CountingSurface surface;
  auto owned = std::make_unique<Counter>();
  Counter* counter = owned.get();
  auto view = ui::View::create(ctx.get_executor(), surface, std::move(owned), {kFrame});
  view->start();
  const auto renders_before = view->render_count();

  // Ten changes every millisecond for a second, each from its own handler run.
  auto start = Clock::now();
  auto changer = [](Counter* c, Clock::time_point start) -> runtime::Task<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (int i = 0; i < kChanges; ++i) {
      timer.expires_at(start + kSpread * i / kChanges);
      co_await timer.async_wait(asio::use_awaitable);
      c->n.set(*c->n + 1);
    }
  };
  bool done = false;
  asio::co_spawn(ctx, changer(counter, start), [&](std::exception_ptr) { done = true; });
  // Until every change is made (a busy machine may stretch the second), then one more frame.
  while (!done) ctx.run_one();
  ctx.run_for(kFrame * 2);
  auto elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  auto renders = view->render_count() - renders_before;
  view->close();

  std::printf("state_changes: %d\n", *counter->n);
  std::printf("elapsed_ms: %.0f\n", elapsed);
  std::printf("frame_limit: %.0f\n", std::ceil(elapsed / 16.0));
  std::printf("renders: %zu\n", renders);
  std::fflush(stdout);
}

void table_render_bench() {
  constexpr int kRounds = 200;
  TablePage page;
  std::size_t bytes = 0;
  // Warm-up so allocation patterns settle.
  for (int i = 0; i < 5; ++i) {
    ui::HandlerTable table;
    bytes = ui::to_html(page.render(), &table).size();
  }
  auto start = Clock::now();
  double cpu_start = thread_cpu_ms();
  for (int i = 0; i < kRounds; ++i) {
    ui::HandlerTable table;
    ui::Node tree = page.render();
    std::string html;
    html.reserve(bytes);
    ui::append_html(html, tree, &table);
    bytes = html.size();
  }
  double per = std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
  double cpu_per = (thread_cpu_ms() - cpu_start) / kRounds;
  std::printf("table_rows: 1000\n");
  std::printf("table_html_bytes: %zu\n", bytes);
  // CPU time of this thread: the same figure on a machine busy with other work.
  std::printf("table_render_cpu_ms: %.3f\n", cpu_per);
  std::printf("table_render_ms: %.3f\n", per);
  std::fflush(stdout);
}

void run_framework_benches() {
  state_changes_bench();
  table_render_bench();
}

}  // namespace bench_ui

// The bench_ui executable may hold other parts with their own entry point, which then calls
// run_framework_benches() first; without one, this entry runs the framework figures alone.
__attribute__((weak)) int main() {
  bench_ui::run_framework_benches();
  return 0;
}
