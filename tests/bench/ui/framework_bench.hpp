#pragma once
// Speed figures of the view framework: state changes against renders, and the cost of rendering
// and serialising a page with a large table. Prints `key: value` lines.

namespace bench_ui {

// (a) 10,000 state changes spread over one second; prints the render count.
void state_changes_bench();
// (b) render + serialise a page holding a 1,000-row table; prints the time per render.
void table_render_bench();
// Both, in that order.
void run_framework_benches();

}  // namespace bench_ui
