#pragma once
// One information card of the dashboard: an icon and a title in a header strip above a list of
// labelled values.
#include <string>
#include <utility>
#include <vector>

#include "ui/node.hpp"

namespace views::dashboard {

// A label and its value, without the icon of components::InfoRow.
struct CardField {
  const char* label;
  std::string value;
};

class InfoCard {
 public:
  InfoCard(std::string icon, std::string title, std::vector<CardField> rows)
      : icon_(std::move(icon)), title_(std::move(title)), rows_(std::move(rows)) {}
  ui::Node render() const;

 private:
  std::string icon_;
  std::string title_;
  std::vector<CardField> rows_;
};

}  // namespace views::dashboard
