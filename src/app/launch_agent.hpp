#pragma once
// Two one-time chores of the macOS integration, run by the root's permission task: asking for
// permission to show notifications, and registering the client as a per-user launch agent so
// that it starts at login. Neither reports anything to the user or the caller; what fails is
// logged and dropped.
//
// Everything here but the permission prompt itself (push/notification_permission.hpp) is
// portable C++, so the login item is tested on any system with a fake `launchctl` on PATH.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

#include "runtime/runtime.hpp"

namespace app::launch_agent {

inline constexpr const char* LAUNCH_AGENT_LABEL = "com.korvane.customer-desktop-client";
inline constexpr const char* MARKER_TEXT = "configured";

// Hands a permission request (option bits) to the system; the callback gets the granted flag on
// any thread, or is dropped uncalled.
using Authorizer = std::function<void(unsigned options, std::function<void(bool granted)> done)>;

// Asks for alert, sound and badge (options 7) from a detached thread of its own and completes
// once the system has answered, or has dropped the answer's callback. The answer is not kept.
runtime::Task<void> request_notification_permission(Authorizer ask = {});

// <home>/Library/LaunchAgents/com.korvane.customer-desktop-client.plist (relative to the working
// folder without a home).
std::filesystem::path launch_agent_plist_path();
// <application support>/korvane-client/.launch_login_configured (the same fallback).
std::filesystem::path launch_login_marker_path();

// The launch agent's property list for `executable`, byte for byte: four-space indentation,
// line feeds, nothing after the closing tag. The path is XML-escaped so that any path keeps
// the file readable.
std::string launch_agent_plist(std::string_view executable);

struct LoginItemPaths {
  std::filesystem::path plist;
  std::filesystem::path marker;
  // The running executable's path, or the system's error text.
  std::function<tl::expected<std::filesystem::path, std::string>()> executable;
};

// The executable a property list of ours names: `text` is exactly what `launch_agent_plist`
// writes for it. None for any other text (an installer's, one the user edited).
std::optional<std::filesystem::path> our_agent_executable(std::string_view text);

// Installs the launch agent once per user account: does nothing when the marker exists and the
// property list does not (turned off); otherwise writes it and loads it with `launchctl load -w`.
// Writes the marker whatever happened, except from a translocated copy or for an executable in
// a place others can write (util::paths::open_to_others), where it writes, runs and marks
// nothing (and logs why), so that a later start from the app's own place does it. A property
// list already there that is ours and names another executable is rewritten for this one (and
// loaded), or removed when it names a place others can write and this one may not take its
// place; any other is left alone. Blocking (file writes, one short tool run).
void setup_launch_at_login_once();
void setup_launch_at_login_once(const LoginItemPaths& paths);
// This user's property list and marker, and the running executable.
LoginItemPaths login_item_paths();

// The root's permission task: waits `delay` (2 s), asks for the notification permission and
// waits for the answer, then sets up the login item of `paths` on the blocking pool.
runtime::Task<void> run_permission_chores(
    std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep,
    LoginItemPaths paths, Authorizer ask = {},
    std::chrono::steady_clock::duration delay = std::chrono::seconds(2));

}  // namespace app::launch_agent
