#pragma once
// The toolbox page ("/toolbox"): repair tools grouped in sections. A tool made for another
// system is shown greyed out with "不支援當前系統" and cannot be started; a supported one runs
// as a page task with a "執行中..." strip and then shows its result below its card.
// Sign-out from this page also closes the push connection.
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "services/services.hpp"
#include "views/signed_in_page.hpp"
#include "views/toolbox_catalogue.hpp"

namespace views::toolbox {

struct CardState {
  bool running = false;
  std::optional<std::string> result;
  bool show_result = false;
};

// What the page shows and runs; tests give their own catalogue, system key and runner.
struct ToolboxOptions {
  std::vector<ToolSection> sections = catalogue();
  std::string platform;
  // Blocking; called on the blocking pool.
  std::function<tl::expected<std::string, std::string>(const std::string& id)> runner;
};

class Toolbox : public SignedInPage {
 public:
  // The catalogue and its runner on the services' system.
  explicit Toolbox(services::Services& services);
  Toolbox(services::Services& services, ToolboxOptions options);

 private:
  ui::Node content() override;
  bool sign_out_disconnects_push() const override { return true; }
  void on_tool_click(const ToolItem& tool);

  ToolboxOptions options_;
  ui::State<std::map<std::string, CardState>> cards_{*this, {}};
};

}  // namespace views::toolbox
