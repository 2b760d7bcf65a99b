#pragma once
// The toolbox's catalogue of repair tools, the support rule and the tool runner. A tool for
// another system is one more row in `catalogue()` and, if it can run here, one more case in
// `run_tool`.
#include <string>
#include <string_view>
#include <vector>

#include <tl/expected.hpp>

namespace views::toolbox {

struct ToolItem {
  std::string id;
  std::string name;
  std::string description;
  std::string icon;
  std::string os;  // "windows", "macos" or "linux"
};

struct ToolSection {
  std::string title;
  std::string icon;
  std::string description;
  std::string delay;  // CSS time of the entry animation's delay
  std::vector<ToolItem> tools;
};

std::vector<ToolSection> catalogue();

// A tool is supported when its `os` equals the running system's key exactly.
bool is_supported(const ToolItem& tool, std::string_view platform);

// Runs the tool with this id on this system; its result text, or the failure text. This client
// has no runner for any tool: "fix_smb" is "不支援的平台", any other id "未知的工具".
tl::expected<std::string, std::string> run_tool(std::string_view id);

// A result text reads as success (green) when it contains "成功" or "✅".
bool is_success_text(std::string_view text);

}  // namespace views::toolbox
