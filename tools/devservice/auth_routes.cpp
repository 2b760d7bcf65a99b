// Sign-in, session check and sign-out of the simulated service.
#include "service.hpp"

namespace devservice {

// Handles the session life cycle: sign-in checks the demo account, records the device and a
// session under one lock, and hands out a random cookie that the status check and sign-out later
// use to find that session. Sessions and devices are separate maps in the shared state guarded by
// `svc.mu`; a session holds the device id, which leads back to the device's MQTT details. Signing
// out removes only the session, so the device entry and its MQTT token remain.
void register_auth_routes(DevService& svc) {
  svc.handle("POST", "/login", [&svc](const httplib::Request& req, httplib::Response& res) {
    const std::string user = req.get_param_value("username");
    const std::string password = req.get_param_value("password");
    const std::string device_id = req.get_param_value("device_id");
    if (user.empty() || password.empty()) {
      reply_json(res, 400, Json{{"success", false}, {"error", "請輸入帳號與密碼"}});
      return;
    }
    if (user != svc.options.demo_user || password != svc.options.demo_password) {
      reply_json(res, 401, Json{{"success", false}, {"error", "帳號或密碼錯誤"}});
      return;
    }
    // Checked after the credentials, so a wrong password without a device id gets 401, not 400.
    if (device_id.empty()) {
      reply_json(res, 400, Json{{"success", false}, {"error", "缺少裝置識別碼"}});
      return;
    }
    const std::string cookie = random_hex(24);
    std::string token;
    Json mqtt;
    {
      std::lock_guard lock(svc.mu);
      auto& dev = svc.state.devices[device_id];
      dev.device_id = device_id;
      dev.user = user;
      dev.device_type = req.get_param_value("device_type");
      dev.device_name = req.get_param_value("device_name");
      dev.cpu_id = req.get_param_value("cpu_id");
      dev.os_info = req.get_param_value("os_info");
      // The token is made once per device: a second sign-in with the same id gets a new cookie but
      // the same token, so clients already using it are not cut off.
      if (dev.mqtt_token.empty()) dev.mqtt_token = random_hex(16);
      token = dev.mqtt_token;
      svc.state.sessions[cookie] =
          Session{user, device_id, req.get_param_value("remember_me") == "true"};
      mqtt = svc.mqtt_info_locked(device_id);
    }
    // Uses the copy taken under the lock, so the mutex is free during this call, which returns
    // before the client receives its reply.
    svc.notify_credentials(device_id, token);
    Json body{{"success", true},
              {"message", "登入成功"},
              {"redirect", "/"},
              {"name", svc.options.demo_display_name}};
    if (!mqtt.is_null()) body["mqtt"] = mqtt;
    res.set_header("Set-Cookie", std::string(SESSION_COOKIE_NAME) + "=" + cookie +
                                     "; Path=/; HttpOnly; SameSite=Lax");
    reply_json(res, 200, body);
  });

  svc.handle("GET", "/api/auth/status",
             [&svc](const httplib::Request& req, httplib::Response& res) {
               auto session = svc.session_of(req);
               std::lock_guard lock(svc.mu);
               // Being signed out is a normal 200 answer here. `refuse_sessions` gives the same
               // answer for a live session without erasing it.
               if (!session || svc.state.refuse_sessions) {
                 reply_json(res, 200, Json{{"authenticated", false}});
                 return;
               }
               Json body{{"authenticated", true},
                         {"user_id", "u-" + session->user},
                         {"name", svc.options.demo_display_name}};
               auto mqtt = svc.mqtt_info_locked(session->device_id);
               if (!mqtt.is_null()) body["mqtt"] = mqtt;
               reply_json(res, 200, body);
             });

  svc.handle("POST", "/logout", [&svc](const httplib::Request& req, httplib::Response& res) {
    auto value = cookie_value(req, SESSION_COOKIE_NAME);
    {
      std::lock_guard lock(svc.mu);
      // Erasing an unknown key does nothing, so a repeated sign-out also succeeds.
      svc.state.sessions.erase(value);
    }
    // The path must equal the one set at sign-in, or the browser would keep the cookie.
    res.set_header("Set-Cookie", std::string(SESSION_COOKIE_NAME) + "=; Path=/; Max-Age=0");
    reply_json(res, 200, Json{{"success", true}});
  });
}

}  // namespace devservice
