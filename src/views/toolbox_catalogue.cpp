#include "views/toolbox_catalogue.hpp"

#include "views/toolbox_texts.hpp"

namespace views::toolbox {

std::vector<ToolSection> catalogue() {
  return {
      ToolSection{texts::WINDOWS_SECTION_TITLE,
                  texts::WINDOWS_SECTION_ICON,
                  texts::WINDOWS_SECTION_DESCRIPTION,
                  "100ms",
                  {ToolItem{"fix_smb", texts::FIX_SMB_NAME, texts::FIX_SMB_DESCRIPTION,
                            texts::FIX_SMB_ICON, "windows"}}},
  };
}

bool is_supported(const ToolItem& tool, std::string_view platform) {
  return tool.os == platform;
}

tl::expected<std::string, std::string> run_tool(std::string_view id) {
  if (id == "fix_smb") return tl::unexpected(std::string(texts::UNSUPPORTED_PLATFORM));
  return tl::unexpected(std::string(texts::UNKNOWN_TOOL));
}

bool is_success_text(std::string_view text) {
  return text.find(texts::SUCCESS_MARK) != std::string_view::npos ||
         text.find(texts::SUCCESS_EMOJI) != std::string_view::npos;
}

}  // namespace views::toolbox
