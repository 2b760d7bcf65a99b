#pragma once
// Brings a lost push connection back: once a first connection has come up, a dropped one is
// retried about once a minute, without limit, while a session is valid.
//
// Devices that started together (an office after a power cut) would otherwise keep their rounds
// in step, and every broker restart would see the whole fleet at once. So each device's first
// round is its own share of the interval, fixed by its device id; the rounds after it are whole
// intervals, which keeps the fleet spread over the minute.
#include <chrono>
#include <string_view>

#include "tasks/commands.hpp"

namespace tasks {

// The length of the first round for `device_id`: in [0, interval), the same for the same id,
// spread evenly over the interval across ids.
std::chrono::milliseconds watchdog_first_round(std::string_view device_id,
                                               std::chrono::milliseconds interval);

// Runs for ever: sleep a round; when the push client is not connected, reconnect. The first
// round is the device's share (the push client's device id); without one, a whole interval.
runtime::Task<void> run_reconnect_watchdog(const services::Services& services,
                                           std::chrono::milliseconds interval);

}  // namespace tasks
