#include "push/message.hpp"

#include <array>
#include <concepts>
#include <type_traits>
#include <utility>

namespace push {
namespace {

using util::json::Json;
template <class T>
using Result = tl::expected<T, std::string>;

tl::unexpected<std::string> fail(std::string text) {
  return tl::unexpected(std::move(text));
}

// A record given as an object or as an array of its members' values in declaration order.
// `Field` reads one member (by name from an object, by position from an array).
class Record {
 public:
  static Result<Record> open(const Json& v, std::string_view record, size_t members) {
    if (v.is_object()) return Record(v, false);
    if (v.is_array()) {
      // The positional reads below do no bounds check of their own, so the exact length is
      // enforced here. An optional member cannot be left out of an array; it is written as null,
      // as in ["t", "m", null, null]. An object's member count is not checked.
      if (v.size() != members)
        return fail("invalid length " + std::to_string(v.size()) + ", expected " +
                    std::to_string(members) + " members for " + std::string(record));
      return Record(v, true);
    }
    return fail("invalid type: " + std::string(v.type_name()) + ", expected " +
                std::string(record));
  }

  Result<std::string> req_string(size_t index, std::string_view key) const {
    if (!array_) return util::json::req_string(v_, key);
    return util::json::as_string(v_[index], key);
  }

  Result<std::optional<std::string>> opt_string(size_t index, std::string_view key) const {
    if (!array_) return util::json::opt_string(v_, key);
    // In the array form null is the only way to say that the value is absent; any other non-string
    // is an error.
    if (v_[index].is_null()) return std::optional<std::string>{};
    auto s = util::json::as_string(v_[index], key);
    if (!s) return tl::unexpected(s.error());
    return std::optional<std::string>(std::move(*s));
  }

  Result<bool> req_bool(size_t index, std::string_view key) const {
    if (!array_) return util::json::req_bool(v_, key);
    if (!v_[index].is_boolean())
      return fail("invalid type: " + std::string(v_[index].type_name()) +
                  ", expected a boolean for `" + std::string(key) + "`");
    return v_[index].get<bool>();
  }

  // An empty array gives an empty list, while a single element that is not a string fails the
  // whole member.
  Result<std::vector<std::string>> req_strings(size_t index, std::string_view key) const {
    const Json* arr = nullptr;
    if (array_) {
      arr = &v_[index];
    } else {
      auto m = v_.find(std::string(key));
      if (m == v_.end()) return fail("missing field `" + std::string(key) + "`");
      arr = &*m;
    }
    if (!arr->is_array())
      return fail("invalid type: " + std::string(arr->type_name()) + ", expected an array for `" +
                  std::string(key) + "`");
    std::vector<std::string> out;
    out.reserve(arr->size());
    for (const auto& e : *arr) {
      auto s = util::json::as_string(e, key);
      if (!s) return tl::unexpected(s.error());
      out.push_back(std::move(*s));
    }
    return out;
  }

 private:
  Record(const Json& v, bool array) : v_(v), array_(array) {}
  // Refers to the parsed document without copying it, so a Record must not outlive that document.
  const Json& v_;
  bool array_;
};

// One reader per alternative of MqttMessage, chosen by its type.
template <class P>
using Reads = std::type_identity<P>;

template <class P>
Result<Record> open_record(const Json& v, size_t members) {
  return Record::open(v, std::string(P::kind) + "Payload", members);
}

Result<NotificationPayload> read_record(Reads<NotificationPayload>, const Json& v) {
  auto r = open_record<NotificationPayload>(v, 4);
  if (!r) return tl::unexpected(r.error());
  NotificationPayload p;
  util::json::Fields fields;
  fields.read(p.title, r->req_string(0, "title"));
  fields.read(p.message, r->req_string(1, "message"));
  fields.read(p.action_url, r->opt_string(2, "action_url"));
  fields.read(p.priority, r->opt_string(3, "priority"));
  return fields.result(std::move(p));
}

Result<VersionUpdatePayload> read_record(Reads<VersionUpdatePayload>, const Json& v) {
  auto r = open_record<VersionUpdatePayload>(v, 4);
  if (!r) return tl::unexpected(r.error());
  VersionUpdatePayload p;
  util::json::Fields fields;
  fields.read(p.version, r->req_string(0, "version"));
  fields.read(p.download_url, r->req_string(1, "download_url"));
  fields.read(p.release_notes, r->req_string(2, "release_notes"));
  fields.read(p.is_mandatory, r->req_bool(3, "is_mandatory"));
  return fields.result(std::move(p));
}

Result<DeviceInfoRequestPayload> read_record(Reads<DeviceInfoRequestPayload>, const Json& v) {
  auto r = open_record<DeviceInfoRequestPayload>(v, 2);
  if (!r) return tl::unexpected(r.error());
  DeviceInfoRequestPayload p;
  util::json::Fields fields;
  fields.read(p.request_id, r->req_string(0, "request_id"));
  fields.read(p.fields, r->req_strings(1, "fields"));
  return fields.result(std::move(p));
}

Result<ForceLogoutPayload> read_record(Reads<ForceLogoutPayload>, const Json& v) {
  auto r = open_record<ForceLogoutPayload>(v, 1);
  if (!r) return tl::unexpected(r.error());
  ForceLogoutPayload p;
  util::json::Fields fields;
  fields.read(p.reason, r->req_string(0, "reason"));
  return fields.result(std::move(p));
}

template <std::derived_from<CommandPayload> P>
Result<P> read_record(Reads<P>, const Json& v) {
  auto r = open_record<P>(v, 2);
  if (!r) return tl::unexpected(r.error());
  P p;
  util::json::Fields fields;
  fields.read(p.cpu_id, r->req_string(0, "cpu_id"));
  fields.read(p.timestamp, r->req_string(1, "timestamp"));
  return fields.result(std::move(p));
}

Result<CustomPayload> read_record(Reads<CustomPayload>, const Json& v) {
  return CustomPayload{v};
}

// The kinds, one row per alternative in its order: the name in the envelope and the reader.
struct Kind {
  std::string_view name;
  Result<MqttMessage> (*read)(const Json&);
};

template <class P>
Result<MqttMessage> read_as(const Json& v) {
  auto p = read_record(Reads<P>{}, v);
  if (!p) return tl::unexpected(std::move(p.error()));
  return MqttMessage(std::move(*p));
}

template <size_t... I>
constexpr auto make_kinds(std::index_sequence<I...>) {
  return std::array<Kind, sizeof...(I)>{
      Kind{std::variant_alternative_t<I, MqttMessage>::kind,
           &read_as<std::variant_alternative_t<I, MqttMessage>>}...};
}

constexpr auto KINDS = make_kinds(std::make_index_sequence<std::variant_size_v<MqttMessage>>{});

constexpr bool names_distinct() {
  for (size_t i = 0; i < KINDS.size(); ++i)
    for (size_t j = i + 1; j < KINDS.size(); ++j)
      if (KINDS[i].name == KINDS[j].name) return false;
  return true;
}
static_assert(names_distinct(), "two kinds of push message share a name");

Result<const Kind*> read_kind(const Json& v) {
  if (!v.is_string())
    return fail("invalid type: " + std::string(v.type_name()) + ", expected a string for `type`");
  const auto& name = v.get_ref<const std::string&>();
  for (const auto& kind : KINDS)
    if (kind.name == name) return &kind;
  return fail("unknown variant `" + name + "`");
}

}  // namespace

std::string_view kind_name(const MqttMessage& message) {
  return KINDS[message.index()].name;
}

tl::expected<MqttMessage, std::string> read_mqtt_message(std::string_view bytes) {
  // The strict parser rejects trailing content; a second `type` or `payload`, or a record member
  // given twice, is unreadable. A repeat inside content the client does not read is harmless.
  auto doc = util::json::parse(bytes);
  if (!doc) return tl::unexpected(doc.error());
  const Json& v = *doc;
  if (v.is_array()) {
    if (v.size() != 2)
      return fail("invalid length " + std::to_string(v.size()) + ", expected 2 elements");
    auto kind = read_kind(v[0]);
    if (!kind) return tl::unexpected(kind.error());
    return (*kind)->read(v[1]);
  }
  if (!v.is_object())
    return fail("invalid type: " + std::string(v.type_name()) + ", expected a message");
  for (const char* member : {"type", "payload"})
    if (auto it = v.find(member); it != v.end() && it->is_discarded())
      return fail("duplicate field `" + std::string(member) + "`");
  auto type = v.find("type");
  if (type == v.end()) return fail("missing field `type`");
  auto kind = read_kind(*type);
  if (!kind) return tl::unexpected(kind.error());
  auto payload = v.find("payload");
  if (payload == v.end()) return fail("missing field `payload`");
  return (*kind)->read(*payload);
}

size_t publish_packet_size(std::string_view topic, int qos, size_t payload_bytes) {
  // The topic is preceded by a two-byte length, and a packet identifier of two bytes is present
  // only above QoS 0.
  size_t remaining = 2 + topic.size() + (qos > 0 ? 2 : 0) + payload_bytes;
  size_t length_bytes = 1;
  // The remaining length is written with seven bits per byte. A 10-byte topic at QoS 1 with 200
  // payload bytes leaves 214, which needs two length bytes, so the packet is 1 + 2 + 214 = 217
  // bytes.
  for (size_t n = remaining; n >= 128; n /= 128) ++length_bytes;
  return 1 + length_bytes + remaining;
}

tl::expected<MqttMessage, PublishDrop> take_publish(std::string_view topic, int qos,
                                                    std::string_view payload,
                                                    size_t max_packet_bytes) {
  // The limit covers the whole packet, not just the payload, and a packet of exactly the limit is
  // accepted. Checking before parsing spares the work on a large document.
  if (publish_packet_size(topic, qos, payload.size()) > max_packet_bytes)
    return tl::unexpected(PublishDrop::Oversized);
  auto message = read_mqtt_message(payload);
  // The parser's detailed error text ends here; the caller learns only that the message was
  // unreadable.
  if (!message) return tl::unexpected(PublishDrop::Unreadable);
  return std::move(*message);
}

}  // namespace push
