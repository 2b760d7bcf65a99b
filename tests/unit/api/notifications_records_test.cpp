// The notification list reader: every member required, unknown ones ignored, the order kept.
#include <gtest/gtest.h>

#include "api/calls/notifications.hpp"

namespace api {
namespace {

TEST(NotificationsReply, ReadsEveryMemberAndKeepsTheOrder) {
  auto r = read_notifications_response(R"({"notifications": [
      {"notification_id": "b", "title": "T", "content": "line 1\nline 2",
       "notification_type": "alert", "created_at": "2024-05-01T09:30:15Z", "is_read": false,
       "priority": 3},
      {"notification_id": "a", "title": "", "content": "", "notification_type": "",
       "created_at": "", "is_read": true}], "total": 2})");
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(r->notifications.size(), 2u);
  EXPECT_EQ(r->notifications[0],
            (NotificationItem{"b", "T", "line 1\nline 2", "alert", "2024-05-01T09:30:15Z", false}));
  EXPECT_EQ(r->notifications[1].notification_id, "a");
  EXPECT_TRUE(r->notifications[1].is_read);
}

TEST(NotificationsReply, RefusesWhatIsMissingOrOfTheWrongType) {
  const std::string full =
      R"("notification_id": "1", "title": "t", "content": "c", "notification_type": "info", "created_at": "x", "is_read": false)";
  struct Case {
    const char* what;
    std::string text;
    const char* names;  // the error names this
  };
  const Case cases[] = {
      {"not json", "{", ""},
      {"not an object", "[]", ""},
      {"no list", R"({"items": []})", "notifications"},
      {"list of the wrong type", R"({"notifications": {}})", "notifications"},
      {"entry not an object", R"({"notifications": [1]})", "notifications[0]"},
      {"no is_read", R"({"notifications": [{"notification_id": "1", "title": "t", "content": "c",
          "notification_type": "info", "created_at": "x"}]})",
       "is_read"},
      {"is_read as text", R"({"notifications": [{"notification_id": "1", "title": "t",
          "content": "c", "notification_type": "info", "created_at": "x", "is_read": "false"}]})",
       "is_read"},
      {"id as a number", R"({"notifications": [{"notification_id": 1, "title": "t", "content": "c",
          "notification_type": "info", "created_at": "x", "is_read": false}]})",
       "notification_id"},
      {"second entry broken", "{\"notifications\": [{" + full + "}, {\"title\": null}]}",
       "notifications[1]"},
  };
  for (const auto& c : cases) {
    auto r = read_notifications_response(c.text);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.error().find(c.names), std::string::npos) << c.what << ": " << r.error();
  }
  auto empty = read_notifications_response(R"({"notifications": []})");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->notifications.empty());
}

TEST(NotificationsPath, IdsBecomeOneSegment) {
  const std::pair<const char*, const char*> cases[] = {
      {"n-1", "n-1"},
      {"A.b_c~9", "A.b_c~9"},
      {"a:b@c!$&'()*+,;=", "a:b@c!$&'()*+,;="},
      {"a/b", "a%2Fb"},
      {"a?b", "a%3Fb"},
      {"a#b", "a%23b"},
      {"%41", "%2541"},
      {"a b", "a%20b"},
      {"\n", "%0A"},
      {"é", "%C3%A9"},
      {"", ""},
  };
  for (const auto& [id, segment] : cases) EXPECT_EQ(path_segment(id), segment) << id;
}

}  // namespace
}  // namespace api
