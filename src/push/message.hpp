#pragma once
// A push message: the typed form of the JSON document carried by every publish from the service.
// The envelope is {"type": kind, "payload": record} (members in any order) or [kind, record];
// each record may also be an array of its members' values in declaration order.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

#include "util/json.hpp"

namespace push {

struct NotificationPayload {
  static constexpr std::string_view kind = "Notification";
  std::string title;
  std::string message;
  std::optional<std::string> action_url;
  std::optional<std::string> priority;
  bool operator==(const NotificationPayload&) const = default;
};

struct VersionUpdatePayload {
  static constexpr std::string_view kind = "VersionUpdate";
  std::string version;
  std::string download_url;
  std::string release_notes;
  bool is_mandatory = false;
  bool operator==(const VersionUpdatePayload&) const = default;
};

struct DeviceInfoRequestPayload {
  static constexpr std::string_view kind = "DeviceInfoRequest";
  std::string request_id;
  std::vector<std::string> fields;
  bool operator==(const DeviceInfoRequestPayload&) const = default;
};

struct ForceLogoutPayload {
  static constexpr std::string_view kind = "ForceLogout";
  std::string reason;
  bool operator==(const ForceLogoutPayload&) const = default;
};

// The three commands share one shape; distinct types keep the kinds apart in the union.
struct CommandPayload {
  std::string cpu_id;
  std::string timestamp;
  bool operator==(const CommandPayload&) const = default;
};
struct CollectHardwarePayload : CommandPayload {
  static constexpr std::string_view kind = "CollectHardware";
};
struct RequestHeartbeatPayload : CommandPayload {
  static constexpr std::string_view kind = "RequestHeartbeat";
};
struct CollectSoftwarePayload : CommandPayload {
  static constexpr std::string_view kind = "CollectSoftware";
};

// Any JSON value, kept as it is.
struct CustomPayload {
  static constexpr std::string_view kind = "Custom";
  util::json::Json value;
  bool operator==(const CustomPayload&) const = default;
};

// Every kind of push message, one alternative each. An alternative names its kind (`kind`, the
// envelope's `type`; its record is read as `<kind>Payload`) and has its reader in message.cpp;
// tasks::push_listener has one row per alternative, in this order, saying what is done with it.
// Each of these is checked when it is compiled.
using MqttMessage =
    std::variant<NotificationPayload, VersionUpdatePayload, DeviceInfoRequestPayload,
                 ForceLogoutPayload, CollectHardwarePayload, RequestHeartbeatPayload,
                 CollectSoftwarePayload, CustomPayload>;

// The kind name of a message ("Notification", ...).
std::string_view kind_name(const MqttMessage& message);

// Reads the payload bytes of one publish. The error text says why the message is unreadable.
tl::expected<MqttMessage, std::string> read_mqtt_message(std::string_view bytes);

// The size of the PUBLISH packet (MQTT 3.1.1) that carried a payload on `topic` at `qos`.
size_t publish_packet_size(std::string_view topic, int qos, size_t payload_bytes);

// Why a received publish gives the client no message.
enum class PublishDrop { Oversized, Unreadable };

// A received publish as the client takes it: the message, or why it is dropped. A packet larger
// than `max_packet_bytes` is dropped unread, whatever it holds; the connection is not at stake.
tl::expected<MqttMessage, PublishDrop> take_publish(std::string_view topic, int qos,
                                                    std::string_view payload,
                                                    size_t max_packet_bytes);

}  // namespace push
