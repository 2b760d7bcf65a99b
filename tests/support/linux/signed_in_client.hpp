#pragma once
// A client process that starts signed in: the sign-in goes through the simulator into the
// client's own session file (this process never connects), and the broker learns the device's
// credentials.
#include <filesystem>
#include <string>

#include <tl/expected.hpp>

#include "support/linux/devservice.hpp"
#include "support/linux/mosquitto.hpp"

namespace test_support {

// Signs in as demo / demo with the session stored below `config_dir` (the client's
// XDG_CONFIG_HOME); the device id, or what went wrong.
tl::expected<std::string, std::string> sign_in_for_client(DevService& service, Mosquitto& broker,
                                                          const std::filesystem::path& config_dir);

}  // namespace test_support
