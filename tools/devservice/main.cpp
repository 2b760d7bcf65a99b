// korvane-devservice --port N [--demo-user NAME] [--demo-password TEXT] [--mqtt-port N]
// Prints "DEVSERVICE: http://127.0.0.1:PORT" once it accepts requests; stops on SIGTERM/SIGINT.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <thread>

#include "service.hpp"

namespace {

// Signals only write a byte to this pipe; a normal thread reads it and stops the server. (A
// blocked signal mask would be inherited by the child processes the modules start, e.g. the
// broker, which then could not be stopped with SIGTERM.)
int g_stop_pipe[2] = {-1, -1};

void on_stop_signal(int) {
  const char b = 1;
  [[maybe_unused]] auto n = ::write(g_stop_pipe[1], &b, 1);
}

void usage() {
  std::fprintf(stderr,
               "usage: korvane-devservice [--port N] [--demo-user NAME] [--demo-password TEXT]"
               " [--mqtt-port N]\n");
}

bool parse_args(int argc, char** argv, devservice::Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string v;
    try {
      if (a == "--port" && value(v))
        o.port = std::stoi(v);
      else if (a == "--demo-user" && value(v))
        o.demo_user = v;
      else if (a == "--demo-password" && value(v))
        o.demo_password = v;
      else if (a == "--mqtt-port" && value(v))
        o.mqtt_port = std::stoi(v);
      else
        return false;
    } catch (const std::exception&) {
      return false;
    }
  }
  return o.port >= 0 && o.port <= 65535;
}

}  // namespace

int main(int argc, char** argv) {
  devservice::Options options;
  if (const char* pw = std::getenv("KORVANE_DEVSERVICE_DEMO_PASSWORD"); pw && *pw)
    options.demo_password = pw;
  if (!parse_args(argc, argv, options)) {
    usage();
    return 2;
  }

  if (::pipe2(g_stop_pipe, O_CLOEXEC) != 0) return 1;
  struct sigaction sa {};
  sa.sa_handler = on_stop_signal;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGTERM, &sa, nullptr);
  ::sigaction(SIGINT, &sa, nullptr);
  signal(SIGPIPE, SIG_IGN);

  devservice::DevService svc(options);
  int port = options.port == 0
                 ? svc.server.bind_to_any_port("127.0.0.1")
                 : (svc.server.bind_to_port("127.0.0.1", options.port) ? options.port : -1);
  if (port <= 0) {
    std::fprintf(stderr, "korvane-devservice: cannot listen on 127.0.0.1:%d\n", options.port);
    return 1;
  }
  svc.port = port;
  svc.base_url = "http://127.0.0.1:" + std::to_string(port);

  devservice::register_admin_routes(svc);
  devservice::register_auth_routes(svc);
  devservice::register_device_routes(svc);
  devservice::register_notification_routes(svc);
  devservice::register_customer_routes(svc);
  devservice::register_update_routes(svc);
  devservice::register_mqtt(svc);
  svc.finish_routes();

  std::atomic<bool> listen_returned{false};
  std::thread stopper([&svc, &listen_returned] {
    char b = 0;
    while (::read(g_stop_pipe[0], &b, 1) < 0 && errno == EINTR) {
    }
    // A signal can arrive before the server has started listening, when stop() has no effect
    // yet: repeat until the listen loop has ended.
    while (!listen_returned.load()) {
      svc.server.stop();
      devservice::close_connections_to(svc.port);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });

  std::cout << "DEVSERVICE: " << svc.base_url << std::endl;
  svc.server.listen_after_bind();
  listen_returned = true;

  for (auto& hook : svc.on_shutdown) hook();
  // The server can also stop without a signal (listen failure); wake the stopper then.
  on_stop_signal(0);
  stopper.join();
  return 0;
}
