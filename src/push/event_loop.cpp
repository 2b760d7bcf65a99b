// The body of a connection's event-loop thread: libmosquitto driven by our own mosquitto_loop
// calls (the library's own loops reconnect by themselves, which this client must not do).
#include <mosquitto.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>

#include "push/client.hpp"
#include "push/transport.hpp"
#include "util/log.hpp"
#include "util/trust_store.hpp"

namespace push {
namespace {

constexpr int LOOP_WAIT_MS = 100;  // how often a waiting loop looks at its stop flag

void init_library_once() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

struct Loop {
  ConnectOptions options;
  std::shared_ptr<ConnectionState> state;
  std::shared_ptr<ConnectionHandle> handle;
  MessageSender tx;
  mosquitto* mosq = nullptr;
  bool ever_connected = false;
  bool subscribed = false;
  bool ended = false;
  bool disconnect_sent = false;

  void send_disconnect() {
    if (disconnect_sent) return;
    disconnect_sent = true;
    mosquitto_disconnect(mosq);  // a failure to queue it changes nothing
  }

  void on_connect(int rc) {
    state->note_inbound(handle->generation);
    if (rc != 0) {  // refused: bad credentials, identifier rejected, ...
      ended = true;
      return;
    }
    ever_connected = true;
    state->set_connected(handle->generation, true);
    if (!subscribed) {
      std::string device_topic = "device/" + options.device_id + "/#";
      mosquitto_subscribe(mosq, nullptr, device_topic.c_str(), 1);
      mosquitto_subscribe(mosq, nullptr, "broadcast/#", 1);
      subscribed = true;
    }
  }

  void on_inbound() { state->note_inbound(handle->generation); }

  void on_disconnect() {
    // Once per connection: a lost push connection is worth a line when one asks why a command
    // came late.
    if (!ended) util::log::info("push connection ended");
    state->set_connected(handle->generation, false);
    ended = true;
  }

  void on_message(const mosquitto_message& m) {
    if (ended) return;
    state->note_inbound(handle->generation);
    // The library accepts packets of any size; this client caps what it takes in. An oversized
    // message is dropped on its own: ending the connection for it would let one retained message
    // cut every reconnect at once, and the commands behind it would never arrive.
    auto message = take_publish(
        m.topic, m.qos, std::string_view(static_cast<const char*>(m.payload), size_t(m.payloadlen)),
        MAX_PACKET_BYTES);
    if (!message) {
      if (message.error() == PublishDrop::Oversized)
        util::log::warn("push message dropped: " +
                        std::to_string(publish_packet_size(m.topic, m.qos, size_t(m.payloadlen))) +
                        " bytes, more than the " + std::to_string(MAX_PACKET_BYTES) + " accepted");
      return;  // unreadable push messages are dropped without a trace
    }
    // Waits while the consumer is behind (back-pressure). A stop request meanwhile sends the
    // DISCONNECT at once; the message still goes to the consumer.
    tx.send(std::move(*message), &handle->stop, [this] { send_disconnect(); });
  }

  void run() {
    init_library_once();
    std::string client_id = CLIENT_ID_PREFIX + options.device_id;
    mosq = mosquitto_new(client_id.c_str(), /*clean_session=*/true, this);
    if (!mosq) return;
    mosquitto_int_option(mosq, MOSQ_OPT_PROTOCOL_VERSION, MQTT_PROTOCOL_V311);
    mosquitto_username_pw_set(mosq, options.device_id.c_str(), options.token.c_str());
    mosquitto_max_inflight_messages_set(mosq, MAX_IN_FLIGHT);
    const BrokerTransport transport = broker_transport(options.port, mqtt_tls_setting());
    // Said once per process, not at every reconnect.
    static std::atomic<bool> plain_said{false};
    if (auto warning = plain_connection_warning(options.host, options.port, transport, plain_said))
      util::log::warn(*warning);
    if (transport == BrokerTransport::Tls) {
      // The system's certificate authorities (named as a file where the library's default would
      // miss them), the peer verified and its host name checked; a TLS connection that cannot be
      // set up is never replaced by a plain one.
      auto ca = util::tls::ca_file_for();
      int trusted = ca ? mosquitto_tls_set(mosq, ca->c_str(), nullptr, nullptr, nullptr, nullptr)
                       : mosquitto_int_option(mosq, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
      if (trusted != MOSQ_ERR_SUCCESS ||
          mosquitto_tls_opts_set(mosq, /*cert_reqs=*/1, "tlsv1.2", nullptr) != MOSQ_ERR_SUCCESS ||
          mosquitto_tls_insecure_set(mosq, false) != MOSQ_ERR_SUCCESS) {
        util::log::error("push connection: TLS cannot be set up");
        state->set_connected(handle->generation, false);
        mosquitto_destroy(mosq);
        mosq = nullptr;
        return;
      }
    }
    mosquitto_connect_callback_set(
        mosq, [](mosquitto*, void* self, int rc) { static_cast<Loop*>(self)->on_connect(rc); });
    mosquitto_disconnect_callback_set(
        mosq, [](mosquitto*, void* self, int) { static_cast<Loop*>(self)->on_disconnect(); });
    mosquitto_message_callback_set(mosq, [](mosquitto*, void* self, const mosquitto_message* m) {
      static_cast<Loop*>(self)->on_message(*m);
    });
    // The library has no callback for a keep-alive answer, but it logs every packet it reads
    // ("Client ... received PINGRESP"): that is how a quiet connection is known to be alive.
    mosquitto_log_callback_set(mosq, [](mosquitto*, void* self, int, const char* text) {
      if (text != nullptr && std::strstr(text, " received ") != nullptr)
        static_cast<Loop*>(self)->on_inbound();
    });

    auto deadline = std::chrono::steady_clock::now() + CONNECT_DEADLINE;
    if (mosquitto_connect_async(mosq, options.host.c_str(), options.port, KEEP_ALIVE_SECONDS) ==
        MOSQ_ERR_SUCCESS) {
      for (;;) {
        if (handle->stop.load()) {
          if (ever_connected) send_disconnect();
          break;
        }
        if (!ever_connected && std::chrono::steady_clock::now() >= deadline) break;
        int rc = mosquitto_loop(mosq, LOOP_WAIT_MS, 1);
        if (ended || rc != MOSQ_ERR_SUCCESS) break;
      }
    }
    state->set_connected(handle->generation, false);
    mosquitto_destroy(mosq);  // closes the socket
    mosq = nullptr;
  }
};

}  // namespace

void run_event_loop(ConnectOptions options, std::shared_ptr<ConnectionState> state,
                    std::shared_ptr<ConnectionHandle> handle, MessageSender tx) {
  Loop loop{std::move(options), std::move(state), handle, std::move(tx)};
  loop.run();
  handle->finished.store(true);
}

}  // namespace push
