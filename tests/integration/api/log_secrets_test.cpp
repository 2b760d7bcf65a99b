// A sign-in with the log at debug level leaves no password, session cookie or broker token in
// the log file.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "api/client.hpp"
#include "runtime/runtime.hpp"
#include "support/client_deps.hpp"
#include "support/linux/devservice.hpp"
#include "support/temp_folder.hpp"
#include "util/log.hpp"

namespace {

namespace fs = std::filesystem;

TEST(LogSecrets, DebugSignInLogsNoSecret) {
  const std::string password = "pw-Zq81-unique";
  test_support::DevService svc({"--demo-password", password});
  test_support::TempFolder tmp;
  ::setenv("KORVANE_LOG", "debug", 1);
  util::log::init(tmp.path() / "logs");

  auto store = std::make_shared<api::SessionManager>(tmp.path() / "session.json");
  api::ApiClient client({svc.base_url(), store, test_support::offline_client_deps()});
  auto login = runtime::block_on(client.login("demo", password, true));
  ASSERT_TRUE(login && login->success);
  ASSERT_TRUE(runtime::block_on(client.verify_session()));
  auto mqtt = store->get_mqtt_info();
  auto cookie = store->get_cookie();
  ASSERT_TRUE(mqtt && cookie);
  util::log::flush();

  std::ifstream in(tmp.path() / "logs" / "korvane-client.log");
  std::stringstream text;
  text << in.rdbuf();
  const std::string log = text.str();
  EXPECT_NE(log.find("sign-in"), std::string::npos) << "the debug lines were written";
  EXPECT_EQ(log.find(password), std::string::npos);
  // The cookie's value, with and without its name.
  EXPECT_EQ(log.find(*cookie), std::string::npos);
  EXPECT_EQ(log.find(cookie->substr(cookie->find('=') + 1)), std::string::npos);
  EXPECT_EQ(log.find(mqtt->token), std::string::npos);

  ::unsetenv("KORVANE_LOG");
  util::log::init(fs::path());
}

}  // namespace
