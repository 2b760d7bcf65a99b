/*
 * Builds form markup from plain props and binds the inputs to `ui::State` objects owned by the
 * caller. An `input` event carries the new value into the state through `set`, and the next render
 * reads it back from there. The handlers hold the state by reference, so it must outlive the
 * returned node. The submit button has no handler of its own and relies on the form around it.
 */
#include "components/form.hpp"

namespace components {

ui::Node text_field(const TextFieldProps& props, ui::State<std::string>& value) {
  auto input = ui::input()
                   .id(props.id)
                   .attr("name", props.id)
                   .attr("type", props.type)
                   .flag("required", props.required)
                   .attr("placeholder", props.placeholder)
                   .cls(
                       "w-full rounded-lg border border-gray-600 bg-gray-900/60 px-4 py-3 "
                       "text-white placeholder-gray-500 focus:outline-none focus:ring-2 "
                       "focus:ring-blue-500")
                   .on("input", [&value](const ui::PageEvent& e) { value.set(e.value); });
  // The text props default to an empty string and are tested by reading their first character, so
  // they must not be null.
  if (*props.autocomplete != '\0') input.attr("autocomplete", props.autocomplete);
  // The hint is for a required field left empty, so it is left out when the field is optional or
  // has no text for it.
  if (props.required && *props.missing_text != '\0')
    input.attr("data-missing-text", props.missing_text);
  // With echo off the typed text stays out of the markup, yet the handler above still stores it in
  // the state.
  if (props.echo_value)
    input.attr("value", value.get());
  else
    input.attr("data-keep-value", "");  // the page runtime keeps what was typed across renders
  // The label's `for` repeats the input's id, so clicking the label focuses the field; the id must
  // be unique in the page.
  return ui::div().add(ui::label()
                           .attr("for", props.id)
                           .cls("block mb-2 text-sm font-medium text-gray-300")
                           .text(props.label),
                       std::move(input));
}

// The handler takes `e.checked` rather than `e.value`, because a checkbox's value attribute does
// not change when it is ticked.
ui::Node checkbox(const CheckboxProps& props, ui::State<bool>& checked) {
  return ui::div()
      .cls("flex items-center gap-2")
      .add(ui::input()
               .id(props.id)
               .attr("name", props.id)
               .attr("type", "checkbox")
               .flag("checked", checked.get())
               .cls("w-4 h-4 rounded border-gray-600 bg-gray-900 text-blue-600 "
                    "focus:ring-blue-500")
               .on("input", [&checked](const ui::PageEvent& e) { checked.set(e.checked); }),
           ui::label().attr("for", props.id).cls("text-sm text-gray-300").text(props.label));
}

// `busy` is a plain bool, not a state, so the button changes only when the caller renders it again
// with a new value.
ui::Node submit_button(const SubmitButtonProps& props, bool busy) {
  auto button = ui::button()
                    .id(props.id)
                    .attr("type", "submit")
                    .flag("disabled", busy)
                    .cls(
                        "w-full flex items-center justify-center gap-2 rounded-lg px-4 py-3 "
                        "font-semibold text-white bg-gradient-to-r from-blue-600 to-blue-500 "
                        "shadow-lg transition-all")
                    .cls_if(busy, "opacity-50 cursor-not-allowed")
                    .cls_if(!busy, "hover:-translate-y-0.5 hover:shadow-xl");
  // The spinner is a circle whose top border is transparent, which makes the turning visible.
  if (busy) {
    button.add(ui::span().cls(
                   "w-4 h-4 rounded-full border-2 border-white border-t-transparent animate-spin"),
               ui::span().text(props.busy_label));
  } else {
    button.text(props.label);
  }
  return button;
}

}  // namespace components
