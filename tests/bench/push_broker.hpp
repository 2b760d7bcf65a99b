#pragma once
// The broker both push benchmarks measure against: our client's login ("dev-bench"/"tok"), the
// publisher's ("publisher"/"pw"), and a queue deep enough that a subscriber that falls behind
// loses nothing.
#include <cstdio>
#include <memory>

#include "support/linux/mosquitto.hpp"

namespace bench {

// Null (and said on standard error) when mosquitto cannot start.
inline std::unique_ptr<test_support::Mosquitto> start_push_broker() {
  auto broker = test_support::Mosquitto::start(
      {{{"dev-bench", "tok"}, {"publisher", "pw"}}, {"max_queued_messages 100000"}});
  if (!broker) std::fprintf(stderr, "cannot start mosquitto\n");
  return broker;
}

}  // namespace bench
