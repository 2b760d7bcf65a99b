#include "util/json.hpp"

#include <limits>
#include <set>
#include <vector>

namespace util::json {
namespace {

// Builds the document like the library's own parser, except that a member whose key repeats in
// its object is kept as a discarded value: a record that reads that member fails, and nothing
// else is disturbed (a repeat inside a member nobody reads, or inside free-form content, is
// harmless).
struct DocumentBuilder {
  struct Frame {
    Json* container;
    bool repeated;  // the member holding this container repeated its key
  };
  Json root;
  std::vector<Frame> open;
  Json* slot = nullptr;  // where an object's next member goes
  bool slot_repeated = false;
  std::string error;

  Json* place(Json v, bool& repeated) {
    repeated = false;
    if (open.empty()) {
      root = std::move(v);
      return &root;
    }
    Json& top = *open.back().container;
    if (top.is_array()) {
      top.push_back(std::move(v));
      return &top.back();
    }
    repeated = slot_repeated;
    *slot = std::move(v);
    return slot;
  }
  bool value(Json v) {
    bool repeated;
    Json* at = place(std::move(v), repeated);
    if (repeated) *at = Json(Json::value_t::discarded);
    return true;
  }
  bool start(Json v) {
    bool repeated;
    open.push_back({place(std::move(v), repeated), repeated});
    return true;
  }
  bool end() {
    Frame f = open.back();
    open.pop_back();
    if (f.repeated) *f.container = Json(Json::value_t::discarded);
    return true;
  }

  bool null() { return value(nullptr); }
  bool boolean(bool v) { return value(v); }
  bool number_integer(Json::number_integer_t v) { return value(v); }
  bool number_unsigned(Json::number_unsigned_t v) { return value(v); }
  bool number_float(Json::number_float_t v, const Json::string_t&) { return value(v); }
  bool string(Json::string_t& v) { return value(std::move(v)); }
  bool binary(Json::binary_t& v) { return value(Json::binary(std::move(v))); }
  bool start_object(std::size_t) { return start(Json::object()); }
  bool key(Json::string_t& k) {
    Json& obj = *open.back().container;
    slot_repeated = obj.contains(k);
    slot = &obj[k];
    return true;
  }
  bool end_object() { return end(); }
  bool start_array(std::size_t) { return start(Json::array()); }
  bool end_array() { return end(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }
};

std::string kind_name(const Json& v) {
  return v.type_name();
}

Result<const Json*> member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return tl::unexpected(std::string("expected an object"));
  auto it = obj.find(std::string(key));
  if (it == obj.end()) return nullptr;
  if (it->is_discarded()) return tl::unexpected("duplicate field `" + std::string(key) + "`");
  return &*it;
}

std::string missing(std::string_view key) {
  return "missing field `" + std::string(key) + "`";
}
std::string wrong(std::string_view what, const Json& v, std::string_view expected) {
  return "invalid type: " + kind_name(v) + ", expected " + std::string(expected) + " for `" +
         std::string(what) + "`";
}

template <class T, class Conv>
Result<T> required(const Json& obj, std::string_view key, Conv conv) {
  auto m = member(obj, key);
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr) return tl::unexpected(missing(key));
  return conv(**m, key);
}

template <class T, class Conv>
Result<std::optional<T>> optional_(const Json& obj, std::string_view key, Conv conv) {
  auto m = member(obj, key);
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return std::optional<T>{};
  auto v = conv(**m, key);
  if (!v) return tl::unexpected(v.error());
  return std::optional<T>(std::move(*v));
}

Result<bool> as_bool(const Json& v, std::string_view what) {
  if (!v.is_boolean()) return tl::unexpected(wrong(what, v, "a boolean"));
  return v.get<bool>();
}

Result<double> as_f64(const Json& v, std::string_view what) {
  if (!v.is_number()) return tl::unexpected(wrong(what, v, "a number"));
  return v.get<double>();
}

}  // namespace

Result<Json> parse(std::string_view text) {
  DocumentBuilder builder;
  try {
    if (!Json::sax_parse(text.begin(), text.end(), &builder) || !builder.error.empty())
      return tl::unexpected(builder.error.empty() ? std::string("invalid JSON") : builder.error);
  } catch (const Json::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
  return std::move(builder.root);
}

Result<std::string> as_string(const Json& v, std::string_view what) {
  if (!v.is_string()) return tl::unexpected(wrong(what, v, "a string"));
  return v.get<std::string>();
}

Result<int64_t> as_i64(const Json& v, std::string_view what) {
  if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      return static_cast<int64_t>(u);
    return tl::unexpected("invalid value: integer out of range for `" + std::string(what) + "`");
  }
  return tl::unexpected(wrong(what, v, "i64"));
}

Result<uint64_t> as_u64(const Json& v, std::string_view what) {
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer())
    return tl::unexpected("invalid value: integer `" + std::to_string(v.get<int64_t>()) +
                          "`, expected u64 for `" + std::string(what) + "`");
  return tl::unexpected(wrong(what, v, "u64"));
}

Result<uint16_t> as_u16(const Json& v, std::string_view what) {
  auto u = as_u64(v, what);
  if (!u) return tl::unexpected(u.error());
  if (*u > std::numeric_limits<uint16_t>::max())
    return tl::unexpected("invalid value: integer `" + std::to_string(*u) +
                          "`, expected u16 for `" + std::string(what) + "`");
  return static_cast<uint16_t>(*u);
}

Result<int32_t> as_i32(const Json& v, std::string_view what) {
  auto i = as_i64(v, what);
  if (!i) return tl::unexpected(i.error());
  if (*i < std::numeric_limits<int32_t>::min() || *i > std::numeric_limits<int32_t>::max())
    return tl::unexpected("invalid value: integer `" + std::to_string(*i) +
                          "`, expected i32 for `" + std::string(what) + "`");
  return static_cast<int32_t>(*i);
}

Result<std::string> req_string(const Json& o, std::string_view k) {
  return required<std::string>(o, k, as_string);
}
Result<bool> req_bool(const Json& o, std::string_view k) {
  return required<bool>(o, k, as_bool);
}
Result<int64_t> req_i64(const Json& o, std::string_view k) {
  return required<int64_t>(o, k, as_i64);
}
Result<uint64_t> req_u64(const Json& o, std::string_view k) {
  return required<uint64_t>(o, k, as_u64);
}
Result<uint16_t> req_u16(const Json& o, std::string_view k) {
  return required<uint16_t>(o, k, as_u16);
}
Result<int32_t> req_i32(const Json& o, std::string_view k) {
  return required<int32_t>(o, k, as_i32);
}
Result<double> req_f64(const Json& o, std::string_view k) {
  return required<double>(o, k, as_f64);
}

Result<const Json*> req_object(const Json& o, std::string_view k) {
  auto m = member(o, k);
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr) return tl::unexpected(missing(k));
  if (!(*m)->is_object()) return tl::unexpected(wrong(k, **m, "an object"));
  return *m;
}

Result<const Json*> req_array(const Json& o, std::string_view k) {
  auto m = member(o, k);
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr) return tl::unexpected(missing(k));
  if (!(*m)->is_array()) return tl::unexpected(wrong(k, **m, "an array"));
  return *m;
}

Result<const Json*> opt_object(const Json& o, std::string_view k) {
  auto m = member(o, k);
  if (!m) return tl::unexpected(m.error());
  if (*m == nullptr || (*m)->is_null()) return static_cast<const Json*>(nullptr);
  if (!(*m)->is_object()) return tl::unexpected(wrong(k, **m, "an object"));
  return *m;
}

Result<std::optional<std::string>> opt_string(const Json& o, std::string_view k) {
  return optional_<std::string>(o, k, as_string);
}
Result<std::optional<bool>> opt_bool(const Json& o, std::string_view k) {
  return optional_<bool>(o, k, as_bool);
}
Result<std::optional<int64_t>> opt_i64(const Json& o, std::string_view k) {
  return optional_<int64_t>(o, k, as_i64);
}
Result<std::optional<uint64_t>> opt_u64(const Json& o, std::string_view k) {
  return optional_<uint64_t>(o, k, as_u64);
}
Result<std::optional<uint16_t>> opt_u16(const Json& o, std::string_view k) {
  return optional_<uint16_t>(o, k, as_u16);
}
Result<std::optional<int32_t>> opt_i32(const Json& o, std::string_view k) {
  return optional_<int32_t>(o, k, as_i32);
}
Result<std::optional<double>> opt_f64(const Json& o, std::string_view k) {
  return optional_<double>(o, k, as_f64);
}

std::string dump(const OrderedJson& j, int indent) {
  return j.dump(indent, ' ', false, OrderedJson::error_handler_t::strict);
}

}  // namespace util::json
