// The simulated service's MQTT side: a real mosquitto on a loopback port with per-device
// credentials (user name = device id, password = the token handed out at sign-in), and admin
// endpoints to publish push messages to one device or to every device.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>

#include "mosquitto/broker.hpp"
#include "service.hpp"

namespace devservice {
namespace {
namespace fs = std::filesystem;

constexpr const char* ADMIN_USER = "korvane-admin";

// A certificate authority made for this run and a server certificate for 127.0.0.1 and
// localhost signed by it, with the openssl tool; nothing is kept after the run. False when the
// tool is missing or fails (then the broker offers no TLS listener).
bool make_tls_material(const fs::path& dir) {
  const std::string ca_key = (dir / "ca.key").string(), ca_crt = (dir / "ca.crt").string();
  const std::string key = (dir / "server.key").string(), csr = (dir / "server.csr").string();
  const std::string crt = (dir / "server.crt").string(), ext = (dir / "server.ext").string();
  {
    std::ofstream(ext) << "subjectAltName=DNS:localhost,IP:127.0.0.1\n"
                       << "extendedKeyUsage=serverAuth\n";
  }
  const std::vector<std::string> make_ca{"openssl",
                                         "req",
                                         "-x509",
                                         "-newkey",
                                         "ec",
                                         "-pkeyopt",
                                         "ec_paramgen_curve:prime256v1",
                                         "-nodes",
                                         "-keyout",
                                         ca_key,
                                         "-out",
                                         ca_crt,
                                         "-days",
                                         "2",
                                         "-subj",
                                         "/CN=Korvane Simulator Test CA"};
  const std::vector<std::string> make_csr{
      "openssl",      "req",     "-newkey", "ec",   "-pkeyopt", "ec_paramgen_curve:prime256v1",
      "-nodes",       "-keyout", key,       "-out", csr,        "-subj",
      "/CN=localhost"};
  const std::vector<std::string> sign{
      "openssl",         "x509", "-req", "-in",   csr, "-CA",      ca_crt, "-CAkey", ca_key,
      "-CAcreateserial", "-out", crt,    "-days", "2", "-extfile", ext};
  std::string out;
  return mosquitto_broker::run_program(make_ca, &out) == 0 &&
         mosquitto_broker::run_program(make_csr, &out) == 0 &&
         mosquitto_broker::run_program(sign, &out) == 0;
}

// The simulator's broker: the shared starter with per-device accounts, an ACL and, when the
// openssl tool is there, a TLS listener signed by an authority made for this run.
class Broker {
 public:
  bool start() {
    admin_password_ = random_hex(16);
    mosquitto_broker::BrokerOptions o;
    o.users = {{ADMIN_USER, admin_password_}};
    o.extra_config = {"max_queued_messages 10000"};
    o.verbose_log = false;
    o.log_to_file = false;
    o.end_with_parent = true;
    o.prepare = [this](const fs::path& dir) {
      mosquitto_broker::Extras extras;
      {
        // Each device reads its own topic and the broadcast topic; only the admin publishes.
        std::ofstream acl(dir / "acl");
        acl << "pattern read device/%u/#\n"
            << "pattern read broadcast/#\n"
            << "user " << ADMIN_USER << "\n"
            << "topic readwrite #\n";
      }
      // A global setting (one set of rules for every listener).
      extras.lines.push_back("acl_file " + (dir / "acl").string());
      ca_file_ = dir / "ca.crt";
      if (make_tls_material(dir)) {
        tls_port_ = mosquitto_broker::free_loopback_port();
        // The TLS listener, with the certificate of the authority made for this run.
        for (std::string line :
             {"listener " + std::to_string(tls_port_) + " 127.0.0.1",
              "cafile " + (dir / "ca.crt").string(), "certfile " + (dir / "server.crt").string(),
              "keyfile " + (dir / "server.key").string()})
          extras.lines.push_back(std::move(line));
        extras.ports = {tls_port_};
      } else {
        std::fprintf(stderr, "korvane-devservice: no TLS material; no TLS listener\n");
      }
      return extras;
    };
    auto b = mosquitto_broker::Broker::start(std::move(o));
    if (!b) {
      std::fprintf(stderr, "korvane-devservice: %s\n", b.error().c_str());
      return false;
    }
    broker_ = std::move(*b);
    return true;
  }

  bool set_user(const std::string& user, const std::string& password) {
    return broker_ && broker_->set_user(user, password);
  }

  // Publishes one payload at QoS 1 through mosquitto_pub (the payload goes through a file, so
  // any bytes are carried as they are).
  bool publish(const std::string& topic, const std::string& payload) {
    std::lock_guard lock(mu_);
    auto file = broker_->folder() / ("payload-" + std::to_string(++seq_));
    {
      std::ofstream out(file, std::ios::binary);
      out << payload;
    }
    std::string out;
    int rc = mosquitto_broker::run_program(
        {"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(broker_->port()), "-u",
         ADMIN_USER, "-P", admin_password_, "-q", "1", "-t", topic, "-f", file.string()},
        &out);
    std::error_code ec;
    fs::remove(file, ec);
    return rc == 0;
  }

  void stop() {
    if (broker_) broker_->stop();
  }

  int port() const { return broker_ ? broker_->port() : 0; }
  int tls_port() const { return tls_port_; }
  fs::path ca_file() const { return ca_file_; }
  const std::string& admin_password() const { return admin_password_; }

 private:
  std::unique_ptr<mosquitto_broker::Broker> broker_;
  std::mutex mu_;
  uint16_t tls_port_ = 0;
  fs::path ca_file_;
  std::string admin_password_;
  uint64_t seq_ = 0;
};

// A topic segment chosen by the caller must not reach into other topics.
bool valid_segment_path(const std::string& s) {
  return s.find_first_of("+#") == std::string::npos && s.find('\0') == std::string::npos;
}

std::string payload_text(const nlohmann::json& b) {
  auto it = b.find("payload");
  if (it == b.end()) throw std::runtime_error("missing `payload`");
  // A string is sent as it is (so tests can push anything); other values as JSON.
  return it->is_string() ? it->get<std::string>() : it->dump();
}

}  // namespace

void register_mqtt(DevService& svc) {
  auto broker = std::make_shared<Broker>();
  if (!broker->start()) {
    std::fprintf(stderr, "korvane-devservice: mosquitto did not start; no push messages\n");
    broker->stop();
    return;
  }
  {
    std::lock_guard lock(svc.mu);
    if (svc.mqtt_port <= 0) svc.mqtt_port = broker->port();
  }
  svc.on_device_credentials.push_back(
      [broker](const std::string& device_id, const std::string& token) {
        broker->set_user(device_id, token);
      });
  svc.on_shutdown.push_back([broker] { broker->stop(); });

  // {"device_id": "...", "topic": "notify" (optional), "payload": <JSON or text>}
  svc.server.Post("/admin/mqtt/publish",
                  admin([broker](const httplib::Request& req, httplib::Response& res) {
                    auto b = nlohmann::json::parse(req.body);
                    auto device_id = b.at("device_id").get<std::string>();
                    auto sub = b.value("topic", std::string("push"));
                    if (device_id.empty() || device_id.find('/') != std::string::npos ||
                        !valid_segment_path(device_id) || !valid_segment_path(sub))
                      throw std::runtime_error("invalid device id or topic");
                    bool ok = broker->publish("device/" + device_id + "/" + sub, payload_text(b));
                    reply_json(res, ok ? 200 : 502, Json{{"ok", ok}});
                  }));
  // {"topic": "all" (optional), "payload": <JSON or text>}
  svc.server.Post("/admin/mqtt/broadcast",
                  admin([broker](const httplib::Request& req, httplib::Response& res) {
                    auto b = nlohmann::json::parse(req.body);
                    auto sub = b.value("topic", std::string("all"));
                    if (!valid_segment_path(sub)) throw std::runtime_error("invalid topic");
                    bool ok = broker->publish("broadcast/" + sub, payload_text(b));
                    reply_json(res, ok ? 200 : 502, Json{{"ok", ok}});
                  }));
  // The broker's port and the publishing account, for tools that publish directly.
  svc.server.Get("/admin/mqtt/broker",
                 admin([broker](const httplib::Request&, httplib::Response& res) {
                   reply_json(res, 200,
                              Json{{"host", "127.0.0.1"},
                                   {"port", broker->port()},
                                   {"user", ADMIN_USER},
                                   {"password", broker->admin_password()},
                                   // TLS listener (0: none) and the authority that signed it.
                                   {"tls_port", broker->tls_port()},
                                   {"ca_file", broker->ca_file().string()}});
                 }));
}

}  // namespace devservice
