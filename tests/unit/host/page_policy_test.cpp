// The page's Content-Security-Policy, as the browser host sends it in its header and as the
// document carries it in its meta tag: nothing runs but the inline runtime actually served (by
// its hash), no inline script or eval by any other way, and no framing.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <httplib.h>

#include "host/browser_host.hpp"
#include "runtime/runtime.hpp"
#include "util/sha256.hpp"

namespace {

class PolicyPage : public ui::Component {
 public:
  ui::Node render() override { return ui::p().id("hello").text("hello"); }
};

std::string unescape_attr(std::string text) {
  const std::pair<std::string, std::string> entities[] = {{"&quot;", "\""}, {"&#39;", "'"},
                                                          {"&#x27;", "'"},  {"&lt;", "<"},
                                                          {"&gt;", ">"},    {"&amp;", "&"}};
  for (const auto& [from, to] : entities) {
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
      text.replace(at, from.size(), to);
  }
  return text;
}

// Directive name -> its sources, in order.
std::map<std::string, std::vector<std::string>> directives(const std::string& policy) {
  std::map<std::string, std::vector<std::string>> out;
  std::stringstream all(policy);
  std::string part;
  while (std::getline(all, part, ';')) {
    std::stringstream words(part);
    std::string name, source;
    if (!(words >> name)) continue;
    auto& sources = out[name];
    while (words >> source) sources.push_back(source);
  }
  return out;
}

// The contents of every script element; a script with attributes (a src) is kept whole so the
// check below sees it.
std::vector<std::string> inline_scripts(const std::string& doc, std::vector<std::string>& tags) {
  std::vector<std::string> scripts;
  for (auto at = doc.find("<script"); at != std::string::npos; at = doc.find("<script", at + 1)) {
    auto tag_end = doc.find('>', at);
    auto close = doc.find("</script>", tag_end);
    if (tag_end == std::string::npos || close == std::string::npos) break;
    tags.push_back(doc.substr(at, tag_end + 1 - at));
    scripts.push_back(doc.substr(tag_end + 1, close - tag_end - 1));
  }
  return scripts;
}

std::string meta_policy(const std::string& doc) {
  const std::string open = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  auto at = doc.find(open);
  if (at == std::string::npos) return {};
  at += open.size();
  return unescape_attr(doc.substr(at, doc.find('"', at) - at));
}

TEST(PagePolicy, OnlyTheServedRuntimeRunsAndNothingFramesThePage) {
  runtime::Runtime rt;
  auto started = host::BrowserHost::start(0, [] { return std::make_unique<PolicyPage>(); },
                                          rt.executor(), {.title = "T"});
  ASSERT_TRUE(started) << started.error();
  auto& host = *started;
  httplib::Client client("127.0.0.1", host->port());
  client.set_read_timeout(5, 0);
  auto res = client.Get("/?token=" + host->token());
  ASSERT_TRUE(res);
  ASSERT_EQ(res->status, 200);

  std::vector<std::string> tags;
  auto scripts = inline_scripts(res->body, tags);
  ASSERT_EQ(scripts.size(), 1u) << "the page runtime is the one script";
  EXPECT_EQ(tags[0], "<script>") << "no script from elsewhere";
  EXPECT_FALSE(scripts[0].empty());
  const std::string runtime_hash = "'sha256-" + util::sha256_base64(scripts[0]) + "'";

  const std::string header = res->get_header_value("Content-Security-Policy");
  const std::string meta = meta_policy(res->body);
  ASSERT_FALSE(header.empty());
  EXPECT_EQ(meta, header);
  EXPECT_EQ(res->get_header_value("X-Frame-Options"), "DENY");

  for (const auto& [where, policy] : {std::pair{"header", header}, std::pair{"meta", meta}}) {
    const auto found = directives(policy);
    auto d = [&found](const std::string& name) {
      auto it = found.find(name);
      return it == found.end() ? std::vector<std::string>{} : it->second;
    };
    EXPECT_EQ(found.count("script-src-elem"), 0u) << where;
    EXPECT_EQ(found.count("script-src-attr"), 0u) << where;
    EXPECT_EQ(d("default-src"), std::vector<std::string>{"'none'"}) << where;
    // Exactly the served runtime, by its hash: no 'unsafe-inline', 'unsafe-eval',
    // 'unsafe-hashes', 'strict-dynamic', nonce, host or scheme beside it.
    EXPECT_EQ(d("script-src"), std::vector<std::string>{runtime_hash}) << where << ": " << policy;
    for (const char* weak : {"'unsafe-inline'", "'unsafe-eval'", "'wasm-unsafe-eval'"}) {
      for (const char* name : {"default-src", "script-src", "script-src-elem", "script-src-attr"})
        for (const auto& source : d(name)) EXPECT_NE(source, weak) << where << " " << name;
    }
    EXPECT_EQ(d("frame-ancestors"), std::vector<std::string>{"'none'"}) << where;
    EXPECT_EQ(d("object-src"), std::vector<std::string>{"'none'"}) << where;
    EXPECT_EQ(d("base-uri"), std::vector<std::string>{"'none'"}) << where;
  }
  host->stop();
  rt.stop();
}

}  // namespace
