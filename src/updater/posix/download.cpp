#include "updater/download.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

#include "http/http.hpp"
#include "http/url_check.hpp"
#include "updater/private_folder.hpp"
#include "updater/verified_package.hpp"
#include "util/paths.hpp"
#include "util/sha256.hpp"
#include "util/text.hpp"
#include "util/uuid.hpp"

namespace updater {
namespace fs = std::filesystem;

namespace {

std::string errno_text(int err) {
  return std::error_code(err, std::generic_category()).message();
}

// Closes the progress channel however the download ends: the receiver learns nothing follows.
struct ChannelCloser {
  std::optional<ProgressChannel>& channel;
  ~ChannelCloser() {
    if (channel) channel->close();
  }
};

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
  int release() {
    int f = fd;
    fd = -1;
    return f;
  }
};

bool write_all(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Step 3: a package already in place is reused when it matches, deleted otherwise.
tl::expected<std::optional<fs::path>, UpdateError> reuse_or_remove(
    const fs::path& path, const std::optional<std::string>& expected) {
  std::error_code ec;
  auto st = fs::symlink_status(path, ec);
  if (ec || !fs::exists(st)) return std::optional<fs::path>{};
  if (expected) {
    auto match = verify_file_checksum(path, *expected);
    if (!match) return tl::unexpected(match.error());
    if (*match) {
      (void)fs::status(path, ec);
      if (ec) return tl::unexpected(UpdateError::io(ec.message()));
      return std::optional<fs::path>(path);
    }
  }
  if (!fs::remove(path, ec) && ec) return tl::unexpected(UpdateError::io(ec.message()));
  return std::optional<fs::path>{};
}

// What the transfer writes at once (and reports progress for).
constexpr std::size_t WRITE_BYTES = 256 * 1024;

// The transfer runs on a pool thread. Everything it shares with the awaiting side is in here.
struct Transfer {
  std::string url;
  fs::path part_path;
  std::optional<std::string> expected;
  std::string service_url;           // where the record came from: judges redirects
  std::optional<uint64_t> max_size;  // the record's size of the package, when it gives one
  std::optional<ProgressChannel> progress;
  std::shared_ptr<std::atomic<bool>> abort = std::make_shared<std::atomic<bool>>(false);
  std::atomic<bool> abandoned{false};
};

tl::expected<void, UpdateError> run_transfer(Transfer& t) {
  Fd file;
  util::Sha256 digest;
  uint64_t downloaded = 0;
  uint64_t total = 0;
  bool headers_seen = false;
  bool status_ok = false;
  long status = 0;
  std::optional<UpdateError> failure;

  http::Request req;
  req.method = "GET";
  req.url = t.url;
  req.abort = t.abort;
  req.use_cookie_store = false;
  req.buffer_size = 512 * 1024;
  // Packages may be served from another host (a CDN, a storage service): the request carries
  // nothing of the user's and the file is checked by its digest, so a redirect is followed to any
  // address a package may have.
  req.redirect_refusal = [service = t.service_url](const std::string& target) {
    return http::download_url_refusal(target, service);
  };
  req.on_headers = [&](const http::Reply& reply) {
    headers_seen = true;
    status = reply.status;
    status_ok = reply.ok();
    if (!status_ok) return;
    total = reply.content_length.value_or(0);
    // A private file per transfer: two downloads of one version never interleave their bytes,
    // and the package only appears under its name once it is complete and verified.
    file.fd = ::open(t.part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd < 0) {
      failure = UpdateError::io(errno_text(errno));
      t.abort->store(true);
    }
  };
  // The network hands over a few KiB at a time; they are gathered into chunks of WRITE_BYTES, so
  // that each write, digest step and progress message covers a useful amount.
  std::string pending;
  auto write_pending = [&]() -> bool {
    if (pending.empty()) return true;
    if (!write_all(file.fd, pending.data(), pending.size())) {
      failure = UpdateError::io(errno_text(errno));
      return false;
    }
    digest.update(pending.data(), pending.size());
    downloaded += pending.size();
    pending.clear();
    if (t.progress) {
      DownloadProgress p;
      p.downloaded = downloaded;
      p.total = total;
      p.percentage =
          total == 0 ? 0.0f : static_cast<float>(downloaded) / static_cast<float>(total) * 100.0f;
      // Waits while the channel is full; a closed channel (receiver gone) drops the message.
      t.progress->blocking_send(p);
    }
    return true;
  };
  req.on_chunk = [&](std::string_view chunk) -> bool {
    if (!status_ok) return true;  // an error page: read and ignored
    if (failure || file.fd < 0) return false;
    if (t.max_size && chunk.size() > *t.max_size - downloaded - pending.size()) {
      failure = UpdateError::network(http::REPLY_TOO_LARGE);
      return false;
    }
    if (pending.capacity() < WRITE_BYTES) pending.reserve(WRITE_BYTES);
    pending.append(chunk);
    if (pending.size() >= WRITE_BYTES && !write_pending()) return false;
    return !t.abandoned.load();
  };

  auto remove_part = [&] {
    std::error_code ec;
    fs::remove(t.part_path, ec);
  };

  auto reply = http::perform(req);
  if (failure) {
    remove_part();
    return tl::unexpected(*failure);
  }
  if (!reply) {
    remove_part();
    if (headers_seen && !status_ok)
      return tl::unexpected(UpdateError::download("HTTP " + http::status_text(status)));
    if (headers_seen) return tl::unexpected(UpdateError::download(reply.error()));
    return tl::unexpected(UpdateError::network(reply.error()));
  }
  if (!reply->ok()) {
    remove_part();
    return tl::unexpected(UpdateError::download("HTTP " + http::status_text(reply->status)));
  }
  if (!write_pending()) {
    remove_part();
    return tl::unexpected(*failure);
  }
  if (file.fd < 0) {
    // An empty body that never reached the chunk hook still makes an (empty) package.
    file.fd = ::open(t.part_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file.fd < 0) return tl::unexpected(UpdateError::io(errno_text(errno)));
  }
  if (::close(file.release()) != 0) {
    int err = errno;
    remove_part();
    return tl::unexpected(UpdateError::io(errno_text(err)));
  }
  if (t.expected && digest.hex_digest() != *t.expected) {
    remove_part();
    return tl::unexpected(UpdateError::checksum_mismatch());
  }
  return {};
}

}  // namespace

tl::expected<fs::path, UpdateError> get_update_temp_dir() {
  // In the user's own folder, and private: a folder another user made first would let them swap
  // the verified package, or block every update.
  auto base = util::paths::user_temp_dir();
  if (!base) return tl::unexpected(UpdateError::io("no folder of this user for the update"));
  auto dir = ensure_private_folder(*base / "korvane-update");
  if (!dir) return tl::unexpected(UpdateError::io(dir.error()));
  return *dir;
}

std::string package_file_name(const VersionInfo& info) {
  // The version comes from the service: it names a file here only through characters that cannot
  // leave the folder or confuse a shell, and only so long (a long pre-release would exceed the
  // file system's limit on a name). A shortened one keeps a digest of the whole, so two versions
  // never share a name; a shared name would still be caught by the checksum.
  std::string version;
  for (char c : info.latest_version) {
    const bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                       c == '.' || c == '-' || c == '+' || c == '_';
    version.push_back(plain ? c : '_');
  }
  if (version.size() > PACKAGE_VERSION_MAX) {
    version.resize(PACKAGE_VERSION_MAX - 17);
    version += "-" + util::sha256_hex(info.latest_version).substr(0, 16);
  }
  return "korvane-client-" + version + "." + "tar.gz";
}

tl::expected<bool, UpdateError> verify_file_checksum(const fs::path& path,
                                                     std::string_view expected) {
  Fd file;
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file.fd < 0) return tl::unexpected(UpdateError::io(errno_text(errno)));
  util::Sha256 digest;
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(file.fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return tl::unexpected(UpdateError::io(errno_text(errno)));
    }
    if (n == 0) break;
    digest.update(buf, static_cast<size_t>(n));
  }
  return digest.hex_digest() == expected;
}

std::string format_file_size(uint64_t bytes) {
  constexpr uint64_t KB = 1024, MB = KB * 1024, GB = MB * 1024;
  if (bytes < KB) return std::to_string(bytes) + " bytes";
  if (bytes < MB) return util::text::fixed(static_cast<double>(bytes) / KB, 2) + " KB";
  if (bytes < GB) return util::text::fixed(static_cast<double>(bytes) / MB, 2) + " MB";
  return util::text::fixed(static_cast<double>(bytes) / GB, 2) + " GB";
}

runtime::Task<tl::expected<fs::path, UpdateError>> download_update(
    VersionInfo info, std::optional<ProgressChannel> progress, std::string platform) {
  ChannelCloser closer{progress};
  const auto& url = info.download_url.for_platform(platform);
  if (!url) co_return tl::unexpected(UpdateError::unsupported_platform());
  // Plain http would let anyone on the way hand over another package (and the record that names
  // its checksum came the same way when the service is loopback): only loopback to loopback.
  if (auto refusal = http::download_url_refusal(*url, info.service_url))
    co_return tl::unexpected(UpdateError::network(*refusal));
  const auto& expected = info.sha256.for_platform(platform);
  // Downloaded code that cannot be verified is never installed.
  if (!expected) co_return tl::unexpected(UpdateError::missing_checksum());

  // Lambdas are named before the co_await: g++ 12 miscompiles captures written inside it.
  auto prepare = [name = package_file_name(info),
                  expected]() -> tl::expected<std::pair<fs::path, bool>, UpdateError> {
    auto dir = get_update_temp_dir();
    if (!dir) return tl::unexpected(dir.error());
    fs::path path = *dir / name;
    auto reused = reuse_or_remove(path, expected);
    if (!reused) return tl::unexpected(reused.error());
    return std::pair<fs::path, bool>(path, reused->has_value());
  };
  auto prepared = co_await runtime::run_blocking(std::move(prepare));
  if (!prepared) co_return tl::unexpected(prepared.error());
  const fs::path path = prepared->first;
  if (prepared->second) {
    remember_verified_package(path, *expected);
    co_return path;
  }

  auto transfer = std::make_shared<Transfer>();
  transfer->url = *url;
  transfer->part_path = path;
  transfer->part_path += ".part-" + util::uuid_v4();
  transfer->expected = expected;
  transfer->service_url = info.service_url;
  transfer->max_size = package_size(info, platform);
  transfer->progress = progress;
  auto work = [transfer, path]() -> tl::expected<fs::path, UpdateError> {
    auto done = run_transfer(*transfer);
    if (!done) return tl::unexpected(done.error());
    std::error_code ec;
    fs::rename(transfer->part_path, path, ec);
    if (ec) {
      fs::remove(transfer->part_path, ec);
      return tl::unexpected(UpdateError::io(ec.message()));
    }
    remember_verified_package(path, *transfer->expected);
    return path;
  };
  auto stop = [transfer] {
    transfer->abandoned.store(true);
    transfer->abort->store(true);
    // Wakes a send waiting on a full channel nobody will drain any more.
    if (transfer->progress) transfer->progress->close();
  };
  auto result = co_await runtime::run_blocking(std::move(work), std::move(stop));
  if (transfer->abandoned.load() && !result)
    co_return tl::unexpected(UpdateError::download("aborted"));
  co_return result;
}

}  // namespace updater
