#pragma once
// The software list page: the applications of this computer as last collected (the cache file),
// a search over name, version and publisher, and a collection on request.
//
// The cache is read once when the page opens (the button already shows "收集中..."). A
// collection runs on the blocking pool, so the window never freezes while it runs; the button is
// disabled while busy, so only one runs from the page at a time. The table shows only the rows
// in view (ui::VirtualList): typing in the search field re-filters thousands of entries without
// rendering or morphing every row.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <tl/expected.hpp>

#include "inventory/collector.hpp"
#include "inventory/software_info.hpp"
#include "ui/virtual_list.hpp"
#include "views/signed_in_page.hpp"
#include "views/software_list_rules.hpp"

namespace views::software_list {

// Where the page gets its list; both run on the blocking pool. A thrown exception is a worker
// failure. Tests give their own.
struct SoftwareSource {
  using Result = tl::expected<inventory::SoftwareList, std::string>;
  // Reads the cache file.
  std::function<Result()> load;
  // Collects the list and saves it to the cache (a failure to save is not reported).
  std::function<Result()> collect;
};
// The services' software: a collection also saves the cache.
SoftwareSource software_source(const services::Software& software);

// Pixel height of one table row; the rows are laid out at exactly this height.
inline constexpr int ROW_HEIGHT = 56;

class SoftwareList : public SignedInPage {
 public:
  // Over the services' software.
  explicit SoftwareList(services::Services& services);
  SoftwareList(services::Services& services, SoftwareSource source);

 private:
  ui::Node content() override;
  void start() override;

  void read_cache();
  void collect();
  void show(inventory::SoftwareList list);
  void set_search(std::string text);
  const std::vector<std::size_t>& filtered();

  SoftwareSource source_;
  ui::State<std::optional<inventory::SoftwareList>> software_{*this, std::nullopt};
  ui::State<bool> busy_{*this, false};
  ui::State<std::optional<std::string>> error_{*this, std::nullopt};
  ui::State<std::string> search_{*this, {}};
  ui::VirtualList rows_{*this, {.row_height = ROW_HEIGHT, .overscan = 12, .initial_viewport = 800}};
  SearchIndex index_;
  // The filter result for `filtered_for_`, kept between renders (scrolling re-renders too).
  std::vector<std::size_t> filtered_;
  std::optional<std::string> filtered_for_;
};

}  // namespace views::software_list
