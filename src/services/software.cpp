#include "services/software.hpp"

#include "util/log.hpp"

namespace services {

Software software_of(const inventory::Collector& collector) {
  Software s;
  s.load = [] { return inventory::load_software_cache_blocking(); };
  s.collect = [&collector] { return inventory::collect_software_list_blocking(collector); };
  s.save = [](const inventory::SoftwareList& list) {
    return inventory::save_software_cache_blocking(list);
  };
  return s;
}

Software::Result collect_and_save(const Software& software) {
  auto list = software.collect();
  if (!list) return list;
  if (auto saved = software.save(*list); !saved)
    util::log::warn("software list cache not saved: " + saved.error());
  return list;
}

}  // namespace services
