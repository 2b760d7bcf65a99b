#pragma once
// One information card of the dashboard: an icon and a title in a header strip above a list of
// labelled values.
#include <string>
#include <utility>
#include <vector>

#include "ui/node.hpp"

namespace views::dashboard {

struct InfoRow {
  const char* label;
  std::string value;
};

class InfoCard {
 public:
  InfoCard(std::string icon, std::string title, std::vector<InfoRow> rows)
      : icon_(std::move(icon)), title_(std::move(title)), rows_(std::move(rows)) {}
  ui::Node render() const;

 private:
  std::string icon_;
  std::string title_;
  std::vector<InfoRow> rows_;
};

}  // namespace views::dashboard
