#pragma once
// The update page's display rules and markup, as pure functions of the page state.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "ui/node.hpp"
#include "updater/version.hpp"
#include "views/update.hpp"

namespace views::update {

inline constexpr const char* CHECK_BUTTON_ID = "update-check";
inline constexpr const char* DOWNLOAD_BUTTON_ID = "update-download";
inline constexpr const char* INSTALL_BUTTON_ID = "update-install";
inline constexpr const char* STATUS_ID = "update-status";
inline constexpr const char* MESSAGE_ID = "update-message";
inline constexpr const char* OFFER_ID = "update-offer";
inline constexpr const char* PROGRESS_ID = "update-progress";
inline constexpr const char* PROGRESS_TEXT_ID = "update-progress-text";
inline constexpr const char* PROGRESS_BAR_ID = "update-progress-bar";
inline constexpr const char* DOWNLOADED_ID = "update-downloaded";
inline constexpr const char* NOTES_ID = "update-notes";
inline constexpr const char* UP_TO_DATE_CHIP_ID = "update-up-to-date";

enum class StatusIcon { Grey, Spinner, Green, Blue, Red };

struct StatusRow {
  StatusIcon icon;
  const char* emoji;  // empty for the spinner
  const char* text;
};
StatusRow status_row(const updater::UpdateState& state);

// One button of the row: its id, text, colour, whether it is disabled and which action it runs.
enum class Action { None, Check, Download, Install };
struct ButtonSpec {
  const char* id;
  const char* text;
  const char* colour;  // "blue", "white", "green"
  bool busy;           // disabled, with a spinner
  Action action;
};
std::vector<ButtonSpec> buttons_for(const updater::UpdateState& state);

// "downloaded / total (p.p%)", sizes through format_file_size.
std::string progress_text(const Progress& progress);
// "width: <percent>%", the percent in its shortest form ("0", "45.5", "100").
std::string progress_width(float percent);

struct UpdateView {
  const updater::UpdateState& state;
  const std::optional<updater::VersionInfo>& offer;
  const Progress& progress;
  const std::string& message;
  const std::string& platform;
  std::function<void(Action)> on_action;
};
ui::Node update_content(const UpdateView& view);

}  // namespace views::update
