#pragma once
// A labelled value: an icon and a small bold upper-case label (blue while the pointer is over
// the row) above the value in a lightly shaded, thinly bordered box. The row carries
// `data-label` with its label so tests and styles can find it.
#include <string>
#include <utility>

#include "ui/node.hpp"

namespace components {

class InfoRow {
 public:
  InfoRow(std::string icon, std::string label, std::string value)
      : icon_(std::move(icon)), label_(std::move(label)), value_(std::move(value)) {}
  ui::Node render() const;

 private:
  std::string icon_;
  std::string label_;
  std::string value_;
};

}  // namespace components
