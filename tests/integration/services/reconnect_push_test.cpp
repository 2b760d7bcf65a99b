// The push reconnect asks the service first: a session the service has ended is dropped and the
// broker, which may still know the device's credentials, sees no new connection.
#include <gtest/gtest.h>

#include <string>

#include "api/session.hpp"
#include "runtime/runtime.hpp"
#include "services/services.hpp"
#include "support/linux/signed_in_push.hpp"
#include "support/waiting.hpp"

namespace {

size_t count_lines(const std::string& text, const std::string& needle) {
  size_t n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

TEST(ReconnectPush, ASessionTheServiceEndedIsClearedAndMakesNoConnection) {
  tasks_test::SignedInPush signed_in;
  ASSERT_TRUE(signed_in.sign_in());
  auto* mqtt = signed_in.mqtt;
  const std::string connected_line = "as korvane_desktop_" + signed_in.device_id;
  ASSERT_TRUE(test_support::eventually([&] {
    return count_lines(signed_in.broker->log(), connected_line) == 1;
  })) << signed_in.broker->log();
  mqtt->disconnect();

  signed_in.svc.refuse_sessions();
  runtime::block_on(services::reconnect_push(*signed_in.client, signed_in.push_client));

  EXPECT_FALSE(signed_in.store->has_valid_session());
  EXPECT_FALSE(signed_in.store->get_mqtt_info());
  // Cleared on disk too: the next start does not come back signed in.
  api::SessionManager reread(signed_in.store->file_path());
  EXPECT_FALSE(reread.has_valid_session());
  EXPECT_FALSE(mqtt->connected());
  EXPECT_EQ(count_lines(signed_in.broker->log(), connected_line), 1u) << signed_in.broker->log();
}

}  // namespace
