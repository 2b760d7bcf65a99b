#include "support/linux/signed_in_client.hpp"

#include <memory>

#include "api/client.hpp"
#include "api/session.hpp"
#include "support/client_deps.hpp"

namespace test_support {

tl::expected<std::string, std::string> sign_in_for_client(DevService& service, Mosquitto& broker,
                                                          const std::filesystem::path& config_dir) {
  service.admin_post("/admin/mqtt", {{"port", broker.port()}, {"host", "127.0.0.1"}});
  auto store = std::make_shared<api::SessionManager>(config_dir / api::SESSION_DIR_NAME /
                                                     api::SESSION_FILE_NAME);
  auto seams = test_support::offline_client_deps();
  seams.reconnect_mqtt = [](api::ApiClient&) -> runtime::Task<void> { co_return; };
  api::ApiClient signer({service.base_url(), store, seams});
  auto login = runtime::block_on(signer.login("demo", "demo", true));
  if (!(login && login->success && login->mqtt))
    return tl::unexpected(std::string("sign-in failed"));
  auto info = store->get_mqtt_info();
  if (!info) return tl::unexpected(std::string("no broker credentials after sign-in"));
  if (!broker.set_user(info->device_id, info->token))
    return tl::unexpected(std::string("the broker did not take the device's credentials"));
  return info->device_id;
}

}  // namespace test_support
