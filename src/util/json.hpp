#pragma once
// Strict JSON reading: a record member whose key repeats is an error (the library would silently
// keep the last one), and field helpers check presence, kind and integer range, naming the field
// in their error text.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>
#include <tl/expected.hpp>

namespace util::json {

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;
template <class T>
using Result = tl::expected<T, std::string>;

// Parses a whole document; rejects syntax errors. A member whose key repeats in its object is
// kept as a discarded value: the helpers below refuse it ("duplicate field `k`") when a record
// reads it, and a repeat where nobody reads stays harmless.
Result<Json> parse(std::string_view text);

// Required members: missing, null or of the wrong kind is an error.
Result<std::string> req_string(const Json& obj, std::string_view key);
Result<bool> req_bool(const Json& obj, std::string_view key);
Result<int64_t> req_i64(const Json& obj, std::string_view key);
Result<uint64_t> req_u64(const Json& obj, std::string_view key);
Result<uint16_t> req_u16(const Json& obj, std::string_view key);
Result<int32_t> req_i32(const Json& obj, std::string_view key);
Result<double> req_f64(const Json& obj, std::string_view key);
Result<const Json*> req_object(const Json& obj, std::string_view key);
Result<const Json*> req_array(const Json& obj, std::string_view key);

// Optional members: absent or null gives none; present with the wrong kind is an error.
Result<std::optional<std::string>> opt_string(const Json& obj, std::string_view key);
Result<std::optional<bool>> opt_bool(const Json& obj, std::string_view key);
Result<std::optional<int64_t>> opt_i64(const Json& obj, std::string_view key);
Result<std::optional<uint64_t>> opt_u64(const Json& obj, std::string_view key);
Result<std::optional<uint16_t>> opt_u16(const Json& obj, std::string_view key);
Result<std::optional<int32_t>> opt_i32(const Json& obj, std::string_view key);
Result<std::optional<double>> opt_f64(const Json& obj, std::string_view key);
Result<const Json*> opt_object(const Json& obj, std::string_view key);  // nullptr when absent

// Value conversions used by the helpers above and for array elements.
Result<std::string> as_string(const Json& v, std::string_view what);
Result<int64_t> as_i64(const Json& v, std::string_view what);
Result<uint64_t> as_u64(const Json& v, std::string_view what);
Result<uint16_t> as_u16(const Json& v, std::string_view what);
Result<int32_t> as_i32(const Json& v, std::string_view what);

// Reads the members of a record into their places and keeps the first error: once a read has
// failed, later ones change nothing, and `result` gives that error instead of the record. The
// reads are calls of the helpers above, made before they are handed over (they have no side
// effects, so reading on past a failure costs only the time).
//
//   Fields fields;
//   fields.read(r.success, req_bool(doc, "success"));
//   fields.read(r.name, opt_string(doc, "name"));
//   return fields.result(std::move(r));
class Fields {
 public:
  template <class T, class U>
  Fields& read(T& place, Result<U> value) {
    if (failed_) return *this;
    if (value) {
      place = std::move(*value);
    } else {
      error_ = std::move(value.error());
      failed_ = true;
    }
    return *this;
  }
  bool ok() const { return !failed_; }
  // The first error; empty while every read has succeeded.
  const std::string& error() const { return error_; }
  // `record` when every read succeeded, else the first error.
  template <class T>
  Result<T> result(T record) const {
    if (failed_) return tl::unexpected(error_);
    return record;
  }

 private:
  std::string error_;
  bool failed_ = false;
};

// Serialises with the given indent, UTF-8 kept as is.
std::string dump(const OrderedJson& j, int indent = -1);

}  // namespace util::json
