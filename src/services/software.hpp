#pragma once
// The installed software as the pages and tasks reach it: the record of its three blocking calls,
// the record over a collector and the real cache file, and the collection that also refreshes
// the cache (the software list page and the push command both collect that way).
#include <functional>
#include <string>

#include <tl/expected.hpp>

#include "inventory/collector.hpp"
#include "inventory/software_info.hpp"

namespace services {

// The installed software and its cache file. Each call blocks (run it on the blocking pool); a
// thrown exception is a worker failure.
struct Software {
  using Result = tl::expected<inventory::SoftwareList, std::string>;
  // Reads the cache file.
  std::function<Result()> load;
  // A fresh collection over the platform's collector.
  std::function<Result()> collect;
  // Replaces the cache file.
  std::function<tl::expected<void, std::string>(const inventory::SoftwareList&)> save;
};

// Collections over `collector` (which must outlive the record) and the cache file in the per-user
// configuration folder.
Software software_of(const inventory::Collector& collector);

// Blocking: `software.collect`, then `software.save` with what it found. A cache that cannot be
// written is logged and stops nothing: the list comes back all the same. A failed collection is
// the error (the caller words it); what either call throws goes through.
Software::Result collect_and_save(const Software& software);

}  // namespace services
