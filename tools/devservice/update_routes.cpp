// The self-update side of the simulated service: the version record at GET /api/client/version
// and the update package it points to, plus loopback admin endpoints that reshape both for tests
// (a newer or mandatory version, a missing platform, no size, no Content-Length, a wrong checksum,
// a failing download, a large package for benchmarks).
//
//   POST /admin/update/record   {"latest_version": "0.8.0", "minimum_version": "0.7.0",
//                                "is_mandatory": false, "release_notes": "...",
//                                "release_date": "2026-12-01" (null: member left out),
//                                "platforms": ["macos", "linux", "windows"],
//                                "file_size": "present" | "absent" | "null",
//                                "checksum": "good" | "upper" | "wrong" | "none",
//                                "content_length": true, "package_status": 200,
//                                "truncate_record": false (the record's connection breaks off
//                                halfway through its body),
//                                "chunk_bytes": 0, "chunk_delay_ms": 0 (a slow package: it goes
//                                out in pieces of chunk_bytes with a pause before each, so a
//                                client's progress can be watched),
//                                "raw": "<served verbatim instead of a built record>",
//                                "raw_hex": "<the same as hexadecimal digits: bytes that are
//                                not UTF-8>",
//                                "package_url": "<the package address the record names for
//                                every platform, instead of this service's own>"}
//                              Members left out take their defaults; answers the record served
//                              and {"package": {"url", "sha256", "size"}}.
//   POST /admin/update/package?size=N   replaces the package with N bytes of fixed pseudo-random
//                              data (not an archive; for download benchmarks); size=0 restores the
//                              built-in archive. Answers {"url", "sha256", "size"}.
//   GET  /admin/update/package          the current package's {"url", "sha256", "size"}.
// The admin reset restores the defaults: version 0.7.4 (nothing newer) with the built-in archive.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>

#include <openssl/evp.h>

#include "service.hpp"

namespace devservice {
namespace {

namespace fs = std::filesystem;

const char* PACKAGE_PATH = "/downloads/korvane-client.tar.gz";
constexpr size_t CHUNK = 1 << 20;

std::string sha256_hex(const std::string& data) {
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), md, &len, EVP_sha256(), nullptr);
  static constexpr char hex[] = "0123456789abcdef";
  std::string out;
  for (unsigned i = 0; i < len; ++i) {
    out.push_back(hex[md[i] >> 4]);
    out.push_back(hex[md[i] & 0xF]);
  }
  return out;
}

std::string quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out.push_back(c);
  }
  return out + "'";
}

// A real gzip tar holding one application bundle, built with the system's tar.
std::string build_app_archive() {
  std::string tmpl = (fs::temp_directory_path() / "korvane-devservice-pkg-XXXXXX").string();
  if (::mkdtemp(tmpl.data()) == nullptr) return {};
  fs::path root = tmpl;
  fs::path bundle = root / "src" / "Korvane.app" / "Contents";
  fs::create_directories(bundle / "MacOS");
  fs::create_directories(bundle / "Resources");
  std::ofstream(bundle / "Info.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
         "<key>CFBundleExecutable</key><string>korvane-client</string>"
         "<key>CFBundleShortVersionString</key><string>0.8.0</string></dict></plist>\n";
  {
    std::ofstream exe(bundle / "MacOS" / "korvane-client");
    exe << "#!/bin/sh\necho korvane-client 0.8.0\n";
  }
  fs::permissions(bundle / "MacOS" / "korvane-client",
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec);
  fs::path out = root / "package.tar.gz";
  std::string cmd =
      "tar -czf " + quote(out.string()) + " -C " + quote((root / "src").string()) + " Korvane.app";
  std::string data;
  if (std::system(cmd.c_str()) == 0) {
    std::ifstream in(out, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    data = ss.str();
  }
  std::error_code ec;
  fs::remove_all(root, ec);
  return data;
}

std::string pseudo_random_bytes(size_t size) {
  std::string data(size, '\0');
  std::mt19937_64 gen(0x6b6f7276616e65ULL);
  size_t i = 0;
  for (; i + 8 <= size; i += 8) {
    uint64_t v = gen();
    std::memcpy(&data[i], &v, 8);
  }
  for (; i < size; ++i) data[i] = static_cast<char>(gen());
  return data;
}

struct Package {
  std::shared_ptr<const std::string> bytes;
  std::string sha256;
};

struct RecordSettings {
  std::string latest_version = "0.7.4";
  std::string minimum_version = "0.7.0";
  bool is_mandatory = false;
  std::string release_notes = "Faster start-up.\nFixes for the update page.";
  Json release_date = "2026-12-01";
  std::vector<std::string> platforms = {"windows", "macos", "linux"};
  std::string file_size = "present";
  std::string checksum = "good";
  bool content_length = true;
  int package_status = 200;
  bool truncate_record = false;
  size_t chunk_bytes = 0;  // 0: CHUNK
  int chunk_delay_ms = 0;
  std::optional<std::string> raw;
  std::optional<std::string> package_url;
};

struct UpdateState {
  std::mutex mu;
  Package built_in;
  Package current;
  RecordSettings settings;
};

Json package_json(const DevService& svc, const Package& p) {
  return Json{{"url", svc.base_url + PACKAGE_PATH},
              {"sha256", p.sha256},
              {"size", p.bytes ? p.bytes->size() : 0}};
}

std::string record_body(const DevService& svc, const RecordSettings& s, const Package& p) {
  if (s.raw) return *s.raw;
  Json urls = Json::object(), sums = Json::object(), sizes = Json::object();
  std::string sum = p.sha256;
  if (s.checksum == "upper") std::transform(sum.begin(), sum.end(), sum.begin(), ::toupper);
  if (s.checksum == "wrong") sum = std::string(64, '0');
  for (const auto& platform : s.platforms) {
    urls[platform] = s.package_url.value_or(svc.base_url + PACKAGE_PATH);
    if (s.checksum != "none") sums[platform] = sum;
    sizes[platform] = p.bytes ? p.bytes->size() : 0;
  }
  Json record{{"latest_version", s.latest_version},
              {"minimum_version", s.minimum_version},
              {"download_url", urls},
              {"sha256", sums},
              {"release_notes", s.release_notes}};
  if (!s.release_date.is_null()) record["release_date"] = s.release_date;
  record["is_mandatory"] = s.is_mandatory;
  if (s.file_size == "present")
    record["file_size"] = sizes;
  else if (s.file_size == "null")
    record["file_size"] = nullptr;
  return record.dump();
}

void apply_settings(RecordSettings& s, const nlohmann::json& b) {
  if (b.contains("latest_version")) s.latest_version = b.at("latest_version").get<std::string>();
  if (b.contains("minimum_version")) s.minimum_version = b.at("minimum_version").get<std::string>();
  if (b.contains("is_mandatory")) s.is_mandatory = b.at("is_mandatory").get<bool>();
  if (b.contains("release_notes")) s.release_notes = b.at("release_notes").get<std::string>();
  if (b.contains("release_date")) s.release_date = Json::parse(b.at("release_date").dump());
  if (b.contains("platforms")) s.platforms = b.at("platforms").get<std::vector<std::string>>();
  if (b.contains("file_size")) s.file_size = b.at("file_size").get<std::string>();
  if (b.contains("checksum")) s.checksum = b.at("checksum").get<std::string>();
  if (b.contains("content_length")) s.content_length = b.at("content_length").get<bool>();
  if (b.contains("package_status")) s.package_status = b.at("package_status").get<int>();
  if (b.contains("raw")) s.raw = b.at("raw").get<std::string>();
  if (b.contains("raw_hex")) s.raw = bytes_from_hex(b.at("raw_hex").get<std::string>());
  if (b.contains("package_url")) s.package_url = b.at("package_url").get<std::string>();
  if (b.contains("truncate_record")) s.truncate_record = b.at("truncate_record").get<bool>();
  if (b.contains("chunk_bytes")) s.chunk_bytes = b.at("chunk_bytes").get<size_t>();
  if (b.contains("chunk_delay_ms")) s.chunk_delay_ms = b.at("chunk_delay_ms").get<int>();
}

}  // namespace

void register_update_routes(DevService& svc) {
  // Lives as long as the process: the server's handlers keep a reference.
  auto* st = new UpdateState();
  auto archive = build_app_archive();
  st->built_in = Package{std::make_shared<const std::string>(archive), sha256_hex(archive)};
  st->current = st->built_in;

  svc.on_reset.push_back([st] {
    std::lock_guard lock(st->mu);
    st->settings = RecordSettings{};
    st->current = st->built_in;
  });

  svc.handle("GET", "/api/client/version",
             [&svc, st](const httplib::Request&, httplib::Response& res) {
               std::string body;
               bool truncate = false;
               {
                 std::lock_guard lock(st->mu);
                 body = record_body(svc, st->settings, st->current);
                 truncate = st->settings.truncate_record;
               }
               res.status = 200;
               if (!truncate) {
                 res.set_content(body, "application/json");
                 return;
               }
               // Announces the whole body, sends half of it, then drops the connection.
               auto text = std::make_shared<std::string>(std::move(body));
               res.set_content_provider(text->size(), "application/json",
                                        [text](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset > 0) return false;
                                          return sink.write(text->data(), text->size() / 2);
                                        });
             });

  svc.handle("GET", PACKAGE_PATH, [st](const httplib::Request&, httplib::Response& res) {
    Package p;
    bool content_length = true;
    int status = 200;
    size_t chunk = CHUNK;
    int delay_ms = 0;
    {
      std::lock_guard lock(st->mu);
      p = st->current;
      content_length = st->settings.content_length;
      status = st->settings.package_status;
      if (st->settings.chunk_bytes > 0) chunk = st->settings.chunk_bytes;
      delay_ms = st->settings.chunk_delay_ms;
    }
    res.status = status;
    if (status < 200 || status > 299) {
      res.set_content("not here", "text/plain");
      return;
    }
    auto bytes = p.bytes;
    auto pause = [delay_ms] {
      if (delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    };
    if (content_length) {
      res.set_content_provider(
          bytes->size(), "application/gzip",
          [bytes, chunk, pause](size_t offset, size_t length, httplib::DataSink& sink) {
            pause();
            return sink.write(bytes->data() + offset, std::min(length, chunk));
          });
    } else {
      res.set_chunked_content_provider(
          "application/gzip", [bytes, chunk, pause](size_t offset, httplib::DataSink& sink) {
            if (offset >= bytes->size()) {
              sink.done();
              return true;
            }
            pause();
            return sink.write(bytes->data() + offset, std::min(bytes->size() - offset, chunk));
          });
    }
  });

  auto& s = svc.server;
  s.Post("/admin/update/record",
         admin([&svc, st](const httplib::Request& req, httplib::Response& res) {
           auto b = req.body.empty() ? nlohmann::json::object() : nlohmann::json::parse(req.body);
           std::lock_guard lock(st->mu);
           RecordSettings next;
           apply_settings(next, b);
           st->settings = std::move(next);
           Json out = Json::parse(st->settings.raw ? std::string("{}")
                                                   : record_body(svc, st->settings, st->current));
           reply_json(res, 200, Json{{"record", out}, {"package", package_json(svc, st->current)}});
         }));

  s.Post("/admin/update/package",
         admin([&svc, st](const httplib::Request& req, httplib::Response& res) {
           size_t size = 0;
           if (req.has_param("size")) size = std::stoull(req.get_param_value("size"));
           Package p = st->built_in;
           if (size > 0) {
             auto data = pseudo_random_bytes(size);
             auto sum = sha256_hex(data);
             p = Package{std::make_shared<const std::string>(std::move(data)), sum};
           }
           std::lock_guard lock(st->mu);
           st->current = p;
           reply_json(res, 200, package_json(svc, st->current));
         }));

  s.Get("/admin/update/package", admin([&svc, st](const httplib::Request&, httplib::Response& res) {
          std::lock_guard lock(st->mu);
          reply_json(res, 200, package_json(svc, st->current));
        }));
}

}  // namespace devservice
