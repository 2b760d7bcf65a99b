/*
 * Feeds JSON texts to read_mqtt_message and compares the outcome with a table: an accepted text
 * must give the expected variant, a rejected one an error that names the cause. The small builders
 * note and command make the expected payloads, so their values have to match the literals inside
 * the JSON. The last test goes one step further out, to take_publish, which weighs the size of the
 * packet before it reads the payload.
 */
#include "push/message.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace push;

namespace {

// The expected value is the whole variant, so one comparison checks both the kind of message and
// its fields.
struct Readable {
  const char* name;
  std::string json;
  MqttMessage expected;
};

// The defaults stand for an optional member that is absent as well as for one that is null; the
// reader must give the same payload for both.
NotificationPayload note(std::optional<std::string> url = {},
                         std::optional<std::string> prio = {}) {
  return NotificationPayload{"標題", "內容", std::move(url), std::move(prio)};
}

// Serves the payload types that consist of a processor id and a timestamp. P must be default
// constructible and have both members under these names.
template <class P>
P command() {
  P p;
  p.cpu_id = "CPU1";
  p.timestamp = "2026-01-01T00:00:00Z";
  return p;
}

// The table is built at the first call and kept for the rest of the run, so the returned reference
// stays valid.
const std::vector<Readable>& readable_cases() {
  // Envelope and payload may each be an object or an array. An array goes by position: in the
  // record with four elements the null leaves action_url empty and "low" lands in priority. With
  // the payload ahead of the type, the reader cannot know the payload's kind until it has gone
  // past it. Repeated keys are tolerated inside members that are ignored, while a repeat of a
  // known member is an error in the table of rejected texts.
  static const std::vector<Readable> cases = {
      {"notification object",
       R"({"type":"Notification","payload":{"title":"標題","message":"內容"}})", note()},
      {"payload before type",
       R"({"payload":{"title":"標題","message":"內容"},"type":"Notification"})", note()},
      {"optionals null",
       R"({"type":"Notification","payload":{"title":"標題","message":"內容","action_url":null,"priority":null}})",
       note()},
      {"optionals given",
       R"({"type":"Notification","payload":{"title":"標題","message":"內容","action_url":"https://x","priority":"high"}})",
       note("https://x", "high")},
      {"extra members ignored",
       R"({"id":7,"type":"Notification","payload":{"extra":[1],"title":"標題","message":"內容"}})",
       note()},
      {"repeat inside an ignored member",
       R"({"type":"Notification","meta":{"k":1,"k":2},"payload":{"extra":{"x":1,"x":2},"title":"標題","message":"內容"}})",
       note()},
      {"array envelope", R"(["Notification",{"title":"標題","message":"內容"}])", note()},
      {"array record", R"({"type":"Notification","payload":["標題","內容",null,"low"]})",
       note(std::nullopt, "low")},
      {"version update",
       R"({"type":"VersionUpdate","payload":{"version":"1.2.3","download_url":"u","release_notes":"n","is_mandatory":true}})",
       VersionUpdatePayload{"1.2.3", "u", "n", true}},
      {"device info request",
       R"({"type":"DeviceInfoRequest","payload":{"request_id":"r1","fields":["cpu","disk"]}})",
       DeviceInfoRequestPayload{"r1", {"cpu", "disk"}}},
      {"device info request as array", R"(["DeviceInfoRequest",["r1",[]]])",
       DeviceInfoRequestPayload{"r1", {}}},
      {"force logout", R"({"type":"ForceLogout","payload":{"reason":"帳號停用"}})",
       ForceLogoutPayload{"帳號停用"}},
      {"collect hardware",
       R"({"type":"CollectHardware","payload":{"cpu_id":"CPU1","timestamp":"2026-01-01T00:00:00Z"}})",
       command<CollectHardwarePayload>()},
      {"request heartbeat",
       R"({"type":"RequestHeartbeat","payload":["CPU1","2026-01-01T00:00:00Z"]})",
       command<RequestHeartbeatPayload>()},
      {"collect software",
       R"({"type":"CollectSoftware","payload":{"timestamp":"2026-01-01T00:00:00Z","cpu_id":"CPU1"}})",
       command<CollectSoftwarePayload>()},
      {"custom number", R"({"type":"Custom","payload":42})", CustomPayload{42}},
      {"custom null", R"({"type":"Custom","payload":null})", CustomPayload{nullptr}},
      {"custom object kept", R"({"type":"Custom","payload":{"a":[1,"b"]}})",
       CustomPayload{util::json::Json::parse(R"({"a":[1,"b"]})")}},
      {"surrounding white space", " \n{\"type\":\"Custom\",\"payload\":\"x\"}\t ",
       CustomPayload{"x"}},
  };
  return cases;
}

}  // namespace

TEST(MqttMessageReader, ReadsEveryKindInEveryForm) {
  for (const auto& c : readable_cases()) {
    auto m = read_mqtt_message(c.json);
    // The check has to stop the test here, because the next line dereferences the result. The
    // error text is read just when the check fails, which is when there is one.
    ASSERT_TRUE(m.has_value()) << c.name << ": " << m.error();
    EXPECT_EQ(*m, c.expected) << c.name;
  }
}

// A custom payload has no fixed members, so a repeated key inside it is no reason to refuse the
// message. Which of the two values is kept is left open here.
TEST(MqttMessageReader, ARepeatInsideACustomPayloadKeepsTheMessage) {
  auto m = read_mqtt_message(R"({"type":"Custom","payload":{"a":1,"a":2,"b":"x"}})");
  ASSERT_TRUE(m.has_value()) << m.error();
  ASSERT_TRUE(std::holds_alternative<CustomPayload>(*m));
}

// The names are the strings that the type member carries in the JSON, so a list of names out of
// step with the variant's alternatives shows up here.
TEST(MqttMessageReader, KindNamesFollowTheUnionOrder) {
  EXPECT_EQ(kind_name(MqttMessage(note())), "Notification");
  EXPECT_EQ(kind_name(MqttMessage(command<RequestHeartbeatPayload>())), "RequestHeartbeat");
  EXPECT_EQ(kind_name(MqttMessage(CustomPayload{1})), "Custom");
}

TEST(MqttMessageReader, RejectsUnreadableMessages) {
  // The expected error is a fragment, such as the member's name in backticks, so the wording
  // around it may change without breaking a row.
  struct Case {
    const char* name;
    std::string json;
    const char* error_contains;
  };
  // Nothing is converted or guessed: the type is compared with its case, and "true" in quotes is
  // no boolean. Arrays must have the exact length, which is two for the envelope and one for a
  // ForceLogout record; both shorter and longer ones are refused.
  const std::vector<Case> cases = {
      {"not json", "hello", ""},
      {"empty", "", ""},
      {"trailing content", R"({"type":"Custom","payload":1} x)", ""},
      {"missing type", R"({"payload":{"title":"t","message":"m"}})", "`type`"},
      {"unknown type", R"({"type":"Reboot","payload":{}})", "Reboot"},
      {"type differs in case", R"({"type":"notification","payload":{"title":"t","message":"m"}})",
       "notification"},
      {"type not a string", R"({"type":3,"payload":{}})", "`type`"},
      {"missing payload", R"({"type":"Custom"})", "`payload`"},
      {"missing message", R"({"type":"Notification","payload":{"title":"t"}})", "`message`"},
      {"payload wrong json type", R"({"type":"Notification","payload":"t"})",
       "NotificationPayload"},
      {"member wrong type",
       R"({"type":"VersionUpdate","payload":{"version":"1","download_url":"u","release_notes":"n","is_mandatory":"true"}})",
       "`is_mandatory`"},
      {"optional wrong type",
       R"({"type":"Notification","payload":{"title":"t","message":"m","priority":1}})",
       "`priority`"},
      {"field element wrong type",
       R"({"type":"DeviceInfoRequest","payload":{"request_id":"r","fields":[1]}})", "`fields`"},
      {"type given twice", R"({"type":"Custom","type":"Custom","payload":1})", "duplicate"},
      {"payload given twice", R"({"type":"Custom","payload":1,"payload":2})", "duplicate"},
      {"member given twice", R"({"type":"ForceLogout","payload":{"reason":"a","reason":"b"}})",
       "duplicate"},
      {"array record too short", R"({"type":"ForceLogout","payload":[]})", "length"},
      {"array record too long", R"({"type":"ForceLogout","payload":["a","b"]})", "length"},
      {"array envelope of three", R"(["Custom",1,2])", "length"},
      {"array envelope of one", R"(["Custom"])", "length"},
      {"bare string", R"("Notification")", ""},
      {"invalid utf-8", "{\"type\":\"Custom\",\"payload\":\"\xff\"}", ""},
  };
  for (const auto& c : cases) {
    auto m = read_mqtt_message(c.json);
    ASSERT_FALSE(m.has_value()) << c.name;
    EXPECT_NE(m.error().find(c.error_contains), std::string::npos) << c.name << ": " << m.error();
  }
}

// The client's intake of a publish: a packet over the cap is dropped unread, whatever it holds;
// one at the cap reads like any other. Packet = fixed header + topic length + topic + packet id
// (QoS 1) + payload.
TEST(TakePublish, OversizedPacketsAreDroppedOnTheirOwn) {
  const std::string topic = "broadcast/all";  // 13 bytes
  const std::string heartbeat =
      R"({"type":"RequestHeartbeat","payload":{"cpu_id":"c","timestamp":"t"}})";
  // Fills the command up with trailing spaces, which JSON ignores, until the packet has the wanted
  // size. For 10240 at QoS 1 the empty packet takes 19 bytes and the longer length field one more,
  // which leaves 10240 - 19 - 1 = 10220 bytes of payload. This holds while the remaining length
  // needs two bytes, from 128 to 16383; here it is 2 + 13 + 2 + 10220 = 10237.
  auto padded = [&](size_t packet, int qos) {
    std::string p = heartbeat;
    p.resize(packet - publish_packet_size(topic, qos, 0) - 1, ' ');  // one more length byte
    return p;
  };
  // The length field holds seven bits per byte. The empty packet has 17 bytes after it, so one
  // byte is enough; the next has 2 + 13 + 200 = 215, which is over 127 and takes two. QoS 0
  // carries no packet id.
  EXPECT_EQ(publish_packet_size(topic, 1, 0), 1u + 1 + 2 + 13 + 2);
  EXPECT_EQ(publish_packet_size(topic, 0, 200), 1u + 2 + 2 + 13 + 200);
  // An empty drop means that the message must come through as the heartbeat. The payload of 11068
  // spaces is no JSON either, yet it must be reported as oversized, which shows that the size is
  // checked before the reading.
  struct Case {
    const char* what;
    std::string payload;
    int qos;
    std::optional<PublishDrop> drop;
  } cases[] = {
      {"a command", heartbeat, 1, std::nullopt},
      {"at the cap", padded(10240, 1), 1, std::nullopt},
      {"one byte over", padded(10241, 1), 1, PublishDrop::Oversized},
      {"over, at QoS 0", padded(10241, 0), 0, PublishDrop::Oversized},
      {"11,068 bytes of payload", std::string(11068, ' '), 1, PublishDrop::Oversized},
      {"unreadable", "not json", 1, PublishDrop::Unreadable},
  };
  for (const auto& c : cases) {
    // The cap applies to the whole packet, not to the payload: the row at the cap passes 10220
    // bytes of payload.
    auto m = take_publish(topic, c.qos, c.payload, 10240);
    if (!c.drop) {
      ASSERT_TRUE(m) << c.what;
      EXPECT_TRUE(std::holds_alternative<RequestHeartbeatPayload>(*m)) << c.what;
    } else {
      ASSERT_FALSE(m) << c.what;
      EXPECT_EQ(m.error(), *c.drop) << c.what;
    }
  }
  // Checks the padding itself. If it came out short, the row at the cap would pass without
  // touching the limit.
  EXPECT_EQ(publish_packet_size(topic, 1, padded(10240, 1).size()), 10240u);
}
