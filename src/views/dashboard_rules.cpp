#include "views/dashboard_rules.hpp"

#include <cmath>
#include <cstdio>

#include "inventory/smart.hpp"
#include "util/text.hpp"
#include "views/texts.hpp"

namespace views::dashboard {

std::string or_loading(const std::string& value) {
  return value.empty() ? std::string(texts::LOADING) : value;
}

std::string gigabytes_text(double gb) {
  return util::text::fixed(gb, 1) + " GB";
}

std::string memory_text(const inventory::SystemInfo& info) {
  // Negated so that NaN counts as unknown along with zero and negative totals.
  if (!(info.memory_total_gb > 0)) return texts::LOADING;
  std::string out = gigabytes_text(info.memory_total_gb);
  const auto& used = info.memory_used_slots;
  const auto& total = info.memory_total_slots;
  // 2 used of 4 gives "(2/4", and the suffix closes the bracket. A total without a used count adds
  // nothing and also rules out the unified-memory note, which needs both counts missing.
  if (used && total) {
    out += " (" + std::to_string(*used) + "/" + std::to_string(*total) + texts::SLOTS_SUFFIX;
  } else if (used) {
    out += " (" + std::to_string(*used) + texts::SLOTS_SUFFIX;
  } else if (!total &&
             util::text::to_lower_ascii(info.cpu_model).find("apple") != std::string::npos) {
    out += texts::UNIFIED_MEMORY_SUFFIX;
  }
  return out;
}

int usage_percent(double total_gb, double available_gb) {
  if (!(total_gb > 0)) return 0;
  double share = (total_gb - available_gb) / total_gb * 100.0;
  // An infinite or NaN share has to stop here, as converting it to int is undefined.
  if (!std::isfinite(share) || share <= 0) return 0;
  if (share >= 100) return 100;
  // Truncation turns 90.9 into 90, which is still amber; red starts at a full 91.
  return static_cast<int>(share);
}

Tone usage_tone(int percent) {
  if (percent > 90) return Tone::Red;
  if (percent > 70) return Tone::Amber;
  return Tone::Green;
}

Pill smart_pill(std::string_view s) {
  if (s == inventory::smart::NORMAL) return {Tone::Green, false};
  if (s == inventory::smart::CAUTION) return {Tone::Amber, false};
  if (s == inventory::smart::FAILED || s == inventory::smart::ABNORMAL ||
      s == inventory::smart::PREDICTED_FAILURE)
    return {Tone::Red, true};
  return {Tone::Grey, false};
}

TemperatureStyle temperature_style(int celsius) {
  if (celsius >= 60) return {Tone::Red, true};
  if (celsius >= 45) return {Tone::Amber, true};
  return {Tone::Grey, false};
}

UpdateBadge update_badge(bool has_update, bool is_mandatory_update) {
  // The mandatory flag counts only when there is an update.
  if (!has_update) return UpdateBadge::None;
  return is_mandatory_update ? UpdateBadge::Mandatory : UpdateBadge::Dot;
}

std::pair<std::string, std::string> update_notification(const updater::VersionInfo& info) {
  if (info.is_mandatory) return {texts::MANDATORY_UPDATE_TITLE, texts::MANDATORY_UPDATE_TEXT};
  return {texts::UPDATE_AVAILABLE_TITLE, std::string(texts::UPDATE_AVAILABLE_TEXT_PREFIX) +
                                             info.latest_version +
                                             texts::UPDATE_AVAILABLE_TEXT_SUFFIX};
}

}  // namespace views::dashboard
