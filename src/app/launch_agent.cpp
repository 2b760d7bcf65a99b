#include "app/launch_agent.hpp"

#include <memory>
#include <mutex>
#include <system_error>
#include <utility>

#include "app/autostart.hpp"
#include "app/login_item.hpp"
#include "inventory/command_runner.hpp"
#include "push/notification_permission.hpp"
#include "runtime/oneshot.hpp"
#include "runtime/runtime.hpp"
#include "updater/launcher.hpp"
#include "updater/replaceable.hpp"
#include "util/atomic_file.hpp"
#include "util/log.hpp"
#include "util/paths.hpp"
#include "util/text.hpp"

namespace app::launch_agent {
namespace fs = std::filesystem;

namespace {

// Formed for the log only; the user is never told.
constexpr const char* MKDIR_FAILED_PREFIX = "建立目錄失敗: ";
constexpr const char* PLIST_WRITE_FAILED_PREFIX = "寫入 plist 失敗: ";

std::string xml_escaped(std::string_view text) {
  return util::text::escape_xml(text);
}

// The sending end of the answer, shared by the request thread and the system's callback. The
// first answer is sent; when every holder is gone without one, the waiter is released empty.
struct AnswerSlot {
  std::mutex m;
  std::optional<runtime::OneShot<bool>> sender;

  explicit AnswerSlot(runtime::OneShot<bool> tx) : sender(std::move(tx)) {}
  ~AnswerSlot() {
    if (sender) sender->close();
  }
  void send(bool granted) {
    std::optional<runtime::OneShot<bool>> tx;
    {
      std::lock_guard lock(m);
      tx.swap(sender);
    }
    if (tx) tx->send(granted);
  }
};

// Undoes `xml_escaped` for the five entities it writes; none for any other `&`.
std::optional<std::string> xml_unescaped(std::string_view text) {
  static constexpr std::pair<std::string_view, char> entities[] = {
      {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
  std::string out;
  for (size_t i = 0; i < text.size();) {
    if (text[i] != '&') {
      out.push_back(text[i++]);
      continue;
    }
    bool known = false;
    for (auto [entity, c] : entities) {
      if (text.substr(i, entity.size()) == entity) {
        out.push_back(c);
        i += entity.size();
        known = true;
        break;
      }
    }
    if (!known) return std::nullopt;
  }
  return out;
}

bool write_plist(const fs::path& plist, const std::string& text) {
  std::error_code ec;
  if (plist.has_parent_path()) {
    fs::create_directories(plist.parent_path(), ec);
    if (ec) {
      util::log::warn(MKDIR_FAILED_PREFIX + ec.message());
      return false;
    }
  }
  if (auto written = util::write_file_atomically(plist, text); !written) {
    util::log::warn(PLIST_WRITE_FAILED_PREFIX + written.error());
    return false;
  }
  // Output and outcome do not matter: the agent also loads at the next login.
  inventory::run_command("launchctl", {"load", "-w", plist.string()});
  return true;
}

const login_item::Format& plist_format() {
  static const login_item::Format format{
      [](std::string_view exe) { return std::optional<std::string>(launch_agent_plist(exe)); },
      xml_escaped,
      xml_unescaped,
  };
  return format;
}

// A property list of ours already there names the running executable, and is loaded again when
// rewritten. Any other (an installer's, the user's) stays.
void keep_our_agent_current(const LoginItemPaths& paths,
                            const tl::expected<fs::path, std::string>& exe) {
  login_item::keep_current(paths.plist, exe, plist_format(),
                           [&](const std::string& text) { return write_plist(paths.plist, text); },
                           {"launch at login", "agent"});
}

void write_marker(const fs::path& marker) {
  std::error_code ec;
  if (marker.has_parent_path()) fs::create_directories(marker.parent_path(), ec);
  if (auto written = util::write_file_atomically(marker, MARKER_TEXT); !written) {
    util::log::warn("launch at login: marker not written: " + written.error());
  }
}

}  // namespace

runtime::Task<void> request_notification_permission(Authorizer ask) {
  if (!ask) ask = push::platform::request_notification_authorization;
  runtime::OneShot<bool> answer;
  auto slot = std::make_shared<AnswerSlot>(answer);
  // Its own thread: the system may hold the request until the user answers.
  runtime::start_own_thread("notification permission", [ask = std::move(ask), slot]() mutable {
    ask(push::platform::NOTIFICATION_OPTIONS, [slot](bool granted) { slot->send(granted); });
  });
  slot.reset();
  auto granted = co_await answer.receive();
  util::log::debug(
      granted ? (*granted ? "notification permission granted" : "notification permission refused")
              : "notification permission: no answer");
}

fs::path launch_agent_plist_path() {
  fs::path base = util::paths::home_dir().value_or(fs::path());
  return base / "Library" / "LaunchAgents" / (std::string(LAUNCH_AGENT_LABEL) + ".plist");
}

fs::path launch_login_marker_path() {
  fs::path base = util::paths::config_dir().value_or(fs::path());
  return base / util::paths::CLIENT_FOLDER / LOGIN_MARKER_NAME;
}

std::string launch_agent_plist(std::string_view executable) {
  std::string out;
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out +=
      "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n";
  out += "<plist version=\"1.0\">\n";
  out += "<dict>\n";
  out += "    <key>Label</key>\n";
  out += "    <string>" + xml_escaped(LAUNCH_AGENT_LABEL) + "</string>\n";
  out += "    <key>ProgramArguments</key>\n";
  out += "    <array>\n";
  out += "        <string>" + xml_escaped(executable) + "</string>\n";
  out += "    </array>\n";
  out += "    <key>RunAtLoad</key>\n";
  out += "    <true/>\n";
  out += "    <key>KeepAlive</key>\n";
  out += "    <false/>\n";
  out += "    <key>LimitLoadToSessionType</key>\n";
  out += "    <string>Aqua</string>\n";
  out += "</dict>\n";
  out += "</plist>";
  return out;
}

std::optional<fs::path> our_agent_executable(std::string_view text) {
  return login_item::named_executable(text, plist_format());
}

void setup_launch_at_login_once(const LoginItemPaths& paths) {
  std::error_code ec;
  const bool marked = fs::exists(paths.marker, ec);
  const bool present = fs::exists(paths.plist, ec);
  if (marked && !present) return;  // set up once already, or turned off

  auto exe = paths.executable ? paths.executable()
                              : tl::expected<fs::path, std::string>(tl::unexpect, "none");
  // A translocated path is gone once the app is moved: nothing is written, so that the first
  // start from the app's real place sets the login item up.
  if (exe && updater::is_translocated(exe->string())) {
    util::log::info("launch at login: not set up from a translocated copy (" + exe->string() +
                    "); move the app to Applications and start it again");
    return;
  }

  if (present) {
    keep_our_agent_current(paths, exe);
  } else if (!exe) {
    util::log::warn("launch at login: " + exe.error());
  } else if (auto why = util::paths::open_to_others(*exe)) {
    // Whoever else can write there could put a program of that name in its place, to run as
    // this user at every login. Unmarked: a later start from a safe place sets it up.
    util::log::info("launch at login: not set up for " + exe->string() + ": " + *why);
    return;
  } else {
    // A step failing ends the attempt; the marker below is written all the same, so the login
    // item is tried once per user account.
    (void)write_plist(paths.plist, launch_agent_plist(exe->string()));
  }
  if (!marked) write_marker(paths.marker);
}

LoginItemPaths login_item_paths() {
  LoginItemPaths paths;
  paths.plist = launch_agent_plist_path();
  paths.marker = launch_login_marker_path();
  paths.executable = []() -> tl::expected<fs::path, std::string> {
    auto exe = updater::current_executable();
    if (!exe) return tl::unexpected(exe.error().text);  // "無法取得程式路徑: " + the system's text
    return *exe;
  };
  return paths;
}

void setup_launch_at_login_once() {
  setup_launch_at_login_once(login_item_paths());
}

runtime::Task<void> run_permission_chores(
    std::function<runtime::Task<void>(std::chrono::steady_clock::duration)> sleep,
    LoginItemPaths paths, Authorizer ask, std::chrono::steady_clock::duration delay) {
  co_await sleep(delay);
  co_await request_notification_permission(std::move(ask));
  auto setup = [paths = std::move(paths)] { setup_launch_at_login_once(paths); };
  co_await runtime::run_blocking(std::move(setup));
}

}  // namespace app::launch_agent
