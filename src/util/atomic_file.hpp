#pragma once
// Writes a file whole: a temporary file in the same folder, flushed, then renamed into place, so
// a crash mid-write leaves either the old file or the new one, never a torn one.
#include <filesystem>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace util {

struct AtomicWriteOptions {
  // Permission bits for the new file (owner-only for secrets).
  std::filesystem::perms mode =
      std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
      std::filesystem::perms::group_read | std::filesystem::perms::others_read;
  // Test seam: stop after the temporary file is written, before the rename (a simulated crash).
  bool stop_before_rename = false;
  // Test seam: the flush to disk (a failing disk is hard to come by in a test).
  int (*sync)(int fd) = nullptr;
};

// Returns the operating system's error text on failure.
tl::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                      std::string_view contents,
                                                      const AtomicWriteOptions& options = {});

// Removes the temporary files that writes of `path` ended before their rename left beside it.
void remove_leftover_writes(const std::filesystem::path& path);

// Writes `contents` over the existing file at `path`, in place, and cuts it to that length. Not
// crash-safe like the above, but it needs no room beside the old file: on a full disk a shorter
// text written over a longer one still goes in. A link at `path` is not followed.
tl::expected<void, std::string> overwrite_file_in_place(const std::filesystem::path& path,
                                                        std::string_view contents);

tl::expected<std::string, std::string> read_file(const std::filesystem::path& path);

}  // namespace util
