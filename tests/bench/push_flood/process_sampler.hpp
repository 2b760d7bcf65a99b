#pragma once
// This process's thread count and peak resident memory, sampled while the benchmark runs.
namespace bench {

struct ProcessSample {
  long threads = 0;
  long peak_rss_kb = 0;
};

ProcessSample sample_process();

}  // namespace bench
