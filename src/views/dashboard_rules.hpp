#pragma once
// The dashboard's display rules that carry logic, kept pure so they can be checked on their own:
// the memory text, disk usage and its bar colour, the SMART pill, the temperature style, the
// sidebar's update badge and the update notification.
#include <string>
#include <string_view>
#include <utility>

#include "inventory/system_info.hpp"
#include "updater/version.hpp"

namespace views::dashboard {

// The colour family a value is shown in; the page maps it to its classes.
enum class Tone { Green, Amber, Red, Grey };

// `value`, or "載入中..." while it is empty.
std::string or_loading(const std::string& value);

// "16.0 GB (統一記憶體)", "32.0 GB (2/4 槽位)"...; "載入中..." while the total is not known.
std::string memory_text(const inventory::SystemInfo& info);

// Used share of a disk in whole percent (truncated); 0 when the total is not positive. Kept
// within 0..100 so odd readings (free above total, negative free) never draw outside the track.
int usage_percent(double total_gb, double available_gb);
// Red above 90, amber above 70, else green.
Tone usage_tone(int percent);

struct Pill {
  Tone tone = Tone::Grey;
  bool pulse = false;
};
// "正常" green; "注意" amber; "故障", "異常", "預測故障" red and pulsing; anything else grey.
Pill smart_pill(std::string_view smart_status);

struct TemperatureStyle {
  Tone tone = Tone::Grey;
  bool bold = false;
};
// Grey below 45 °C, amber and bold from 45 to 59, red and bold from 60.
TemperatureStyle temperature_style(int celsius);

// "12.3 GB": one decimal.
std::string gigabytes_text(double gb);

// What the sidebar's update entry carries at its right edge.
enum class UpdateBadge { None, Dot, Mandatory };
UpdateBadge update_badge(bool has_update, bool is_mandatory_update);

// Title and text of the system notification for a newer version.
std::pair<std::string, std::string> update_notification(const updater::VersionInfo& info);

}  // namespace views::dashboard
