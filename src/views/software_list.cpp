#include "views/software_list.hpp"

#include <utility>

#include "services/software.hpp"
#include "util/log.hpp"
#include "views/software_list_parts.hpp"
#include "views/software_list_texts.hpp"

namespace views::software_list {

SoftwareSource software_source(const services::Software& software) {
  SoftwareSource s;
  s.load = software.load;
  s.collect = [software] { return services::collect_and_save(software); };
  return s;
}

SoftwareList::SoftwareList(services::Services& services)
    : SoftwareList(services, software_source(services.software)) {}

SoftwareList::SoftwareList(services::Services& services, SoftwareSource source)
    : SignedInPage(Route::SoftwareList, services), source_(std::move(source)) {}

void SoftwareList::start() {
  read_cache();
}

void SoftwareList::read_cache() {
  busy_.set(true);
  error_.set(std::nullopt);
  auto load = [fn = source_.load]() -> runtime::Task<SoftwareSource::Result> {
    auto work = [fn] { return fn(); };
    co_return co_await runtime::run_blocking(std::move(work));
  };
  run(std::move(load), [this](ui::Outcome<SoftwareSource::Result> out) {
    if (out && *out) {
      show(std::move(**out));
    } else {
      std::string why = out ? out->error() : out.error();
      util::log::info("software list cache: " + why);
      // The list shown before (if any) stays in the state.
      error_.set(texts::CACHE_ERROR_PREFIX + why + texts::CACHE_ERROR_SUFFIX);
    }
    busy_.set(false);
  });
}

void SoftwareList::collect() {
  if (busy_.get()) return;
  busy_.set(true);
  error_.set(std::nullopt);
  auto work = [fn = source_.collect]() -> runtime::Task<SoftwareSource::Result> {
    auto blocking = [fn] { return fn(); };
    co_return co_await runtime::run_blocking(std::move(blocking));
  };
  run(std::move(work), [this](ui::Outcome<SoftwareSource::Result> out) {
    if (!out) {
      util::log::warn("software collection worker failed: " + out.error());
      error_.set(texts::RUN_FAILED_PREFIX + out.error());
    } else if (!*out) {
      util::log::warn("software collection failed: " + out->error());
      error_.set(texts::COLLECT_FAILED_PREFIX + out->error());
    } else {
      show(std::move(**out));
    }
    busy_.set(false);
  });
}

void SoftwareList::show(inventory::SoftwareList list) {
  index_ = SearchIndex(list);
  filtered_for_.reset();
  software_.set(std::move(list));
}

void SoftwareList::set_search(std::string text) {
  if (text == search_.get()) return;
  search_.set(std::move(text));
}

const std::vector<std::size_t>& SoftwareList::filtered() {
  if (!filtered_for_ || *filtered_for_ != search_.get()) {
    filtered_ = index_.filter(search_.get());
    filtered_for_ = search_.get();
  }
  return filtered_;
}

ui::Node SoftwareList::content() {
  static const std::vector<std::size_t> none;
  PageProps p;
  p.software = software_->has_value() ? &**software_ : nullptr;
  p.busy = busy_.get();
  p.error = error_->has_value() ? &**error_ : nullptr;
  p.search = &search_.get();
  p.filtered = software_->has_value() ? &filtered() : &none;
  p.rows = &rows_;
  p.on_collect = [this] { collect(); };
  p.on_search = [this](std::string text) { set_search(std::move(text)); };
  return software_list_content(p);
}

}  // namespace views::software_list
