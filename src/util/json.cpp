#include "util/json.hpp"

#include <limits>
#include <set>
#include <vector>

namespace util::json {
namespace {

struct DuplicateKey {
  std::string key;
};

std::string kind_name(const Json& v) {
  return v.type_name();
}

Result<const Json*> member(const Json& obj, std::string_view key) {
  if (!obj.is_object()) return tl::unexpected(std::string("expected an object"));
  auto it = obj.find(std::string(key));
  if (it == obj.end()) return nullptr;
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
  std::vector<std::set<std::string>> keys;
  auto cb = [&keys](int /*depth*/, Json::parse_event_t ev, Json& parsed) {
    switch (ev) {
      case Json::parse_event_t::object_start:
        keys.emplace_back();
        break;
      case Json::parse_event_t::object_end:
        if (!keys.empty()) keys.pop_back();
        break;
      case Json::parse_event_t::key: {
        auto k = parsed.get<std::string>();
        if (!keys.empty() && !keys.back().insert(k).second) throw DuplicateKey{k};
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    return Json::parse(text.begin(), text.end(), cb);
  } catch (const DuplicateKey& d) {
    return tl::unexpected("duplicate field `" + d.key + "`");
  } catch (const Json::exception& e) {
    return tl::unexpected(std::string(e.what()));
  }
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
Result<std::optional<double>> opt_f64(const Json& o, std::string_view k) {
  return optional_<double>(o, k, as_f64);
}

std::string dump(const OrderedJson& j, int indent) {
  return j.dump(indent, ' ', false, OrderedJson::error_handler_t::strict);
}

}  // namespace util::json
