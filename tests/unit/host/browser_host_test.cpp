#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <httplib.h>

#include "host/browser_host.hpp"
#include "host/mail_link.hpp"
#include "runtime/runtime.hpp"
#include "ui/event.hpp"

namespace {

// The number of the first body the page gets; events carry the render they came from.
constexpr std::uint64_t FIRST_RENDER = 1;

using namespace std::chrono_literals;

// Outside text with markup, shown by a page that also has a button and a form.
class Page : public ui::Component {
 public:
  ui::Node render() override {
    return ui::div().add(
        ui::p().id("outside").text(
            "<img src=x onerror=\"window.pwned=1\"><script>window.pwned=2</script>"),
        ui::span().id("count").text(std::to_string(*count)),
        ui::button().id("inc").on("click", [this] { count.set(*count + 1); }),
        ui::button().id("hide").on("click", [this] { window_command(ui::WindowCommand::Hide); }));
  }
  ui::State<int> count{*this, 0};
};

struct BrowserHostTest : ::testing::Test {
  void SetUp() override {
    auto started = host::BrowserHost::start(0, [] { return std::make_unique<Page>(); },
                                            rt.executor(), {.title = "T"});
    ASSERT_TRUE(started) << started.error();
    host = std::move(*started);
    origin = "http://127.0.0.1:" + std::to_string(host->port());
  }
  void TearDown() override {
    if (host) host->stop();
    rt.stop();
  }
  httplib::Client client() {
    httplib::Client c("127.0.0.1", host->port());
    c.set_read_timeout(5, 0);
    return c;
  }
  std::string with_token(const std::string& path) {
    return path + (path.find('?') == std::string::npos ? "?" : "&") + "token=" + host->token();
  }
  int post_event(const std::string& json, httplib::Headers headers = {}, bool token = true) {
    if (token) headers.emplace("X-Korvane-Token", host->token());
    auto res = client().Post("/event", headers, json, "application/json");
    return res ? res->status : -1;
  }

  runtime::Runtime rt;
  std::unique_ptr<host::BrowserHost> host;
  std::string origin;
};

TEST_F(BrowserHostTest, ServesTheDocumentOnlyWithTheToken) {
  EXPECT_EQ(host->url(), origin + "/?token=" + host->token());
  EXPECT_EQ(host->token().size(), 64u);
  auto c = client();
  auto res = c.Get(with_token("/"));
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_NE(res->body.find("<title>T</title>"), std::string::npos);
  // Outside markup arrives as text.
  EXPECT_NE(res->body.find("&lt;img src=x onerror=&quot;window.pwned=1&quot;&gt;"),
            std::string::npos);
  EXPECT_EQ(res->body.find("<img src=x"), std::string::npos);
  // No cookie: a browser would send a loopback cookie to every other server on 127.0.0.1.
  EXPECT_FALSE(res->has_header("Set-Cookie"));

  struct Case {
    const char* what;
    std::string path;
    httplib::Headers headers;
  };
  Case refused[] = {
      {"no token", "/", {}},
      {"wrong token", "/?token=" + std::string(64, '0'), {}},
      {"other origin", with_token("/"), {{"Origin", "http://evil.example"}}},
      {"cross-site fetch", with_token("/"), {{"Sec-Fetch-Site", "cross-site"}}},
      {"other host name", with_token("/"), {{"Host", "evil.example:80"}}},
      {"updates without token", "/updates", {}},
      {"commands without token", "/window-commands", {}},
      {"asset for another host name", "/favicon.ico", {{"Host", "evil.example:80"}}},
  };
  for (const auto& r : refused) {
    auto got = c.Get(r.path, r.headers);
    ASSERT_TRUE(got) << r.what;
    EXPECT_EQ(got->status, 403) << r.what;
  }
  // Embedded assets are public; images and the icon load without the token.
  auto icon = c.Get("/favicon.ico");
  ASSERT_TRUE(icon);
  EXPECT_EQ(icon->status, 200);
  EXPECT_EQ(icon->get_header_value("Content-Type"), "image/x-icon");
}

TEST_F(BrowserHostTest, EventsNeedTheTokenAndTheRightOrigin) {
  // Handler ids: h0 is the counter button, h1 the hide button.
  const std::string click = ui::page_event_json({"h0", "click", "", false, FIRST_RENDER});
  EXPECT_EQ(post_event(click, {}, false), 403);
  // The token in the address is not enough for an event: it must come in the custom header,
  // which no other origin can send without a preflight this server never grants.
  {
    auto res = client().Post(with_token("/event"), click, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 403);
    res = client().Post("/event", {{"X-Korvane-Token", std::string(64, '0')}}, click,
                        "application/json");
    EXPECT_EQ(res->status, 403);
  }
  // Bodies beyond any page event are refused unread: the answer (413) comes from the declared
  // length, and a client still sending the body may find the connection closed instead.
  const int oversized = post_event(std::string(1 << 20, ' '));
  EXPECT_TRUE(oversized == 413 || oversized == -1) << oversized;
  EXPECT_EQ(post_event(click, {{"Origin", "http://localhost.evil:1"}}), 403);
  EXPECT_EQ(post_event("not json"), 400);
  EXPECT_EQ(post_event(ui::page_event_json({"h1", "click", "", false, FIRST_RENDER}),
                       {{"Origin", origin}}),
            204);
  // Nothing changed for the refused ones: only the accepted hide reached its handler.
  for (int i = 0; i < 100 && host->window_commands().empty(); ++i)
    std::this_thread::sleep_for(10ms);
  EXPECT_EQ(host->window_commands(), std::vector<ui::WindowCommand>{ui::WindowCommand::Hide});
  auto doc = client().Get(with_token("/"));
  EXPECT_NE(doc->body.find("<span id=\"count\">0</span>"), std::string::npos);
}

TEST_F(BrowserHostTest, UpdatesStreamRendersAfterEvents) {
  std::string received;
  std::atomic<bool> saw_update{false};
  std::thread reader([&] {
    auto c = client();
    c.Get(with_token("/updates"), [&](const char* data, std::size_t len) {
      received.append(data, len);
      if (received.find("<span id=\"count\">1</span>") != std::string::npos) {
        saw_update = true;
        return false;
      }
      return true;
    });
  });
  EXPECT_EQ(post_event(ui::page_event_json({"h0", "click", "", false, FIRST_RENDER})), 204);
  for (int i = 0; i < 300 && !saw_update; ++i) std::this_thread::sleep_for(10ms);
  host->stop();  // also ends the stream if the update never came
  reader.join();
  EXPECT_TRUE(saw_update);
  EXPECT_NE(received.find("event: render\ndata: "), std::string::npos);
}

TEST(BrowserHostPort, ParsesPorts) {
  EXPECT_EQ(host::parse_port("0").value(), 0);
  EXPECT_EQ(host::parse_port("65535").value(), 65535);
  for (const char* bad : {"", "-1", "65536", "80x", " 80"})
    EXPECT_FALSE(host::parse_port(bad)) << bad;
}

}  // namespace

namespace {

TEST(MailLink, OnlyMailtoGoesToTheMailProgram) {
  struct Case {
    const char* uri;
    bool mail;
  };
  for (auto c : {Case{"mailto:support@example.com", true}, Case{"MAILTO:support@example.com", true},
                 Case{"mailto:a@example.com?subject=%E5%95%8F", true}, Case{"mailto:", false},
                 Case{"https://example.com", false}, Case{"file:///etc/passwd", false},
                 Case{"mailto:a@example.com\n-x", false}, Case{"app://korvane/mailto:x", false},
                 Case{"javascript:mailto:x", false}})
    EXPECT_EQ(host::is_mail_link(c.uri), c.mail) << c.uri;
}

}  // namespace
