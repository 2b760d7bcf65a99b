#pragma once
// Form pieces bound to page state: a labelled text field, a checkbox and a submit button with
// its busy label and spinner. Each keeps its `ui::State` in step with what the user types, so
// the page reads the state and never the document.
//
//   components::text_field({.id = "username", .label = "帳號"}, account_),
//   components::checkbox({.id = "remember-me", .label = "記住我"}, remember_me_),
//   components::submit_button({.id = "login-submit", .label = "登入", .busy_label = "登入中..."},
//                             busy_.get())
#include <string>

#include "ui/component.hpp"
#include "ui/node.hpp"

namespace components {

struct TextFieldProps {
  const char* id = "";
  const char* label = "";
  const char* type = "text";  // "text", "password", "search", ...
  const char* placeholder = "";
  const char* autocomplete = "";  // none when empty
  bool required = false;
  // What the web view's hint says when the required field is left empty (the page runtime sets
  // it as the field's own message), so the hint speaks the page's language.
  const char* missing_text = "";
  // Whether the state's value is written back into the field's markup. Off for secrets: the
  // document never holds a typed password; the field keeps what was typed across renders.
  bool echo_value = true;
};

ui::Node text_field(const TextFieldProps& props, ui::State<std::string>& value);

struct CheckboxProps {
  const char* id = "";
  const char* label = "";
};

ui::Node checkbox(const CheckboxProps& props, ui::State<bool>& checked);

struct SubmitButtonProps {
  const char* id = "";
  const char* label = "";
  const char* busy_label = "";
};

// Disabled, with a spinner and the busy label, while `busy`.
ui::Node submit_button(const SubmitButtonProps& props, bool busy);

}  // namespace components
