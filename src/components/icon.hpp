#pragma once
// A stroke icon on a 24 x 24 grid: one path in the text colour, hidden from assistive technology
// (the element it sits in carries the meaning). `classes` size and colour it, e.g. "w-4 h-4";
// written out whole at the call so the stylesheet generator finds them there.
//
//   button.add(components::icon("M5 13l4 4L19 7", "w-5 h-5"), ui::span().text(label));
#include "ui/node.hpp"

namespace components {

ui::Node icon(const char* path_d, const char* classes);

}  // namespace components
