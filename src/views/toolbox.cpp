#include "views/toolbox.hpp"

#include <utility>

#include "views/toolbox_parts.hpp"
#include "views/toolbox_texts.hpp"

namespace views::toolbox {

Toolbox::Toolbox(services::Services& services)
    : Toolbox(services, ToolboxOptions{catalogue(), services.platform,
                                       [](const std::string& id) { return run_tool(id); }}) {}

Toolbox::Toolbox(services::Services& services, ToolboxOptions options)
    : SignedInPage(Route::Toolbox, services), options_(std::move(options)) {
  for (const auto& section : options_.sections)
    for (const auto& tool : section.tools) cards_.update([&](auto& c) { c[tool.id]; });
}

void Toolbox::on_tool_click(const ToolItem& tool) {
  if (!is_supported(tool, options_.platform)) {
    // The card's button is disabled then; this only guards against a stray event.
    cards_.update([&](auto& c) {
      c[tool.id].result = texts::UNSUPPORTED_RESULT;
      c[tool.id].show_result = true;
    });
    return;
  }
  if (cards_.get().at(tool.id).running) return;
  cards_.update([&](auto& c) { c[tool.id] = CardState{true, std::nullopt, false}; });
  auto work = [runner = options_.runner, id = tool.id]() -> runtime::Task<std::string> {
    auto call = [runner, id] { return runner(id); };
    auto out = co_await runtime::run_blocking(std::move(call));
    co_return out ? std::move(*out) : std::string(texts::FAILED_PREFIX) + out.error();
  };
  run(std::move(work), [this, id = tool.id](ui::Outcome<std::string> out) {
    cards_.update([&](auto& c) {
      c[id].result = out ? std::move(*out) : std::string(texts::FAILED_PREFIX) + out.error();
      c[id].running = false;
      c[id].show_result = true;
    });
  });
}

ui::Node Toolbox::content() {
  ToolActions actions;
  actions.on_click = [this](const ToolItem& tool) { on_tool_click(tool); };
  actions.on_close = [this](const ToolItem& tool) {
    cards_.update([&](auto& c) { c[tool.id].show_result = false; });
  };
  return toolbox_content(options_.sections, cards_.get(), options_.platform, actions);
}

}  // namespace views::toolbox
