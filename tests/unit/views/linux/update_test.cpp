// The update page: its display rules, the check, the download with its progress and the
// installation, with the updater's real launcher functions against a stand-in updater in a
// temporary folder, or a recording installer. The process end and its wait are recorded: no test
// ends the test runner.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "push/notification_state.hpp"
#include "support/fake_installer.hpp"
#include "support/linux/page_services.hpp"
#include "support/temp_folder.hpp"
#include "tasks/auto_update.hpp"
#include "unit/views/test_root.hpp"
#include "updater/installer.hpp"
#include "updater/verified_package.hpp"
#include "util/sha256.hpp"
#include "views/sidebar.hpp"
#include "views/update.hpp"
#include "views/update_parts.hpp"

namespace {

namespace fs = std::filesystem;
using ui::testing::Harness;
using updater::UpdateError;
using updater::UpdateState;
using updater::VersionInfo;
using views::update::Action;
using views::update::Progress;
using views::update::Update;
using namespace std::chrono_literals;

VersionInfo offer(const char* version = "0.8.0", bool mandatory = false,
                  std::string notes = "修正問題\n改善效能") {
  VersionInfo v;
  v.latest_version = version;
  v.minimum_version = "0.7.0";
  v.download_url.linux = "http://127.0.0.1:1/pkg.tar.gz";
  v.sha256.linux = std::string(64, 'a');
  v.release_notes = std::move(notes);
  v.is_mandatory = mandatory;
  v.file_size = updater::FileSizes{};
  v.file_size->linux = 5 * 1024 * 1024;
  return v;
}

// ---- display rules -----------------------------------------------------------------------

TEST(UpdateRules, StatusRowAndButtonsPerState) {
  struct Case {
    UpdateState state;
    const char* status;
    std::vector<std::string> buttons;
    std::vector<bool> busy;
  };
  const Case cases[] = {
      {UpdateState::Idle{}, "尚未檢查", {"檢查更新"}, {false}},
      {UpdateState::Checking{}, "正在檢查更新...", {"檢查中..."}, {true}},
      {UpdateState::UpToDate{}, "您的軟體已是最新版本", {"檢查更新"}, {false}},
      {UpdateState::UpdateAvailable{offer()},
       "發現新版本",
       {"重新檢查", "下載更新"},
       {false, false}},
      {UpdateState::Downloading{1, 2, 50}, "正在下載更新...", {"下載中..."}, {true}},
      {UpdateState::Downloaded{"0.8.0", "/tmp/p"}, "下載完成，準備安裝", {"安裝更新"}, {false}},
      {UpdateState::Installing{}, "正在安裝更新...", {"安裝中..."}, {true}},
      {UpdateState::Error{"x"}, "檢查更新失敗", {"檢查更新"}, {false}},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(views::update::status_row(c.state).text, c.status);
    auto buttons_shown = views::update::buttons_for(c.state);
    ASSERT_EQ(buttons_shown.size(), c.buttons.size()) << c.status;
    for (size_t i = 0; i < buttons_shown.size(); ++i) {
      EXPECT_EQ(buttons_shown[i].text, c.buttons[i]);
      EXPECT_EQ(buttons_shown[i].busy, c.busy[i]);
      EXPECT_EQ(buttons_shown[i].busy, buttons_shown[i].action == Action::None);
    }
  }
}

TEST(UpdateRules, ProgressTextAndBarWidth) {
  struct Case {
    Progress p;
    const char* text;
    const char* width;
  };
  const Case cases[] = {
      {{0, 0, 0}, "0 bytes / 0 bytes (0.0%)", "width: 0%"},
      {{0, 3 * 1024 * 1024, 0}, "3.00 MB / 0 bytes (0.0%)", "width: 0%"},
      {{45.5f, 1536, 3376}, "1.50 KB / 3.30 KB (45.5%)", "width: 45.5%"},
      {{100, 2048, 2048}, "2.00 KB / 2.00 KB (100.0%)", "width: 100%"},
      {{33.333332f, 1, 3}, "1 bytes / 3 bytes (33.3%)", "width: 33.33%"},
      {{0.00001f, 1, 100000}, "1 bytes / 97.66 KB (0.0%)", "width: 0%"},  // never "1e-05"
      {{99.996f, 1, 1}, "1 bytes / 1 bytes (100.0%)", "width: 100%"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(views::update::progress_text(c.p), c.text);
    EXPECT_EQ(views::update::progress_width(c.p.percent), c.width);
  }
}

// ---- the page ----------------------------------------------------------------------------

struct UpdatePageTest : ::testing::Test {
  test_support::PageServices s;
  test_support::TempFolder folder;
  std::unique_ptr<Harness> h;
  int checks = 0;
  std::vector<services::UpdateCheck> answers;
  // The waits asked for and the process end, in order: "sleep <ms>", "exit <status>".
  std::vector<std::string> events;

  void SetUp() override {
    s.sign_in();
    s.services.check_for_updates = [this]() -> runtime::Task<services::UpdateCheck> {
      ++checks;
      auto next = answers.at(0);
      answers.erase(answers.begin());
      co_return next;
    };
    s.services.sleep = [this](std::chrono::steady_clock::duration d) -> runtime::Task<void> {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
      events.push_back("sleep " + std::to_string(ms));
      co_return;
    };
    s.services.exit_process = [this](int status) {
      events.push_back("exit " + std::to_string(status));
    };
  }
  void TearDown() override { views_test::keep(std::move(h)); }

  void open() {
    auto make = [this](const std::string& path) -> std::unique_ptr<ui::Component> {
      if (path == "/update") return std::make_unique<Update>(s.services);
      return nullptr;
    };
    h = std::make_unique<Harness>(std::make_unique<views_test::Root>(make, "/update"),
                                  ui::ViewOptions{std::chrono::milliseconds(0)});
    h->run_until_idle();
  }
  bool shows(std::string_view text) { return h->by_text(text) != nullptr; }
  std::string text_of(const char* id) {
    const ui::Node* n = h->by_id(id);
    return n ? n->inner_text() : "<missing>";
  }
  void click(const char* id) {
    ASSERT_TRUE(h->by_id(id)) << id;
    ASSERT_TRUE(h->click(h->by_id(id))) << id;
  }
  bool until(const std::function<bool()>& done) { return views_test::run_until(*h, done); }
  void check_finds(VersionInfo info) {
    answers.push_back(std::optional<VersionInfo>(std::move(info)));
    click(views::update::CHECK_BUTTON_ID);
    ASSERT_TRUE(until([&] { return h->by_id(views::update::DOWNLOAD_BUTTON_ID) != nullptr; }));
  }
};

TEST_F(UpdatePageTest, OpensIdleAndAsksNothing) {
  open();
  EXPECT_TRUE(shows("尚未檢查"));
  EXPECT_EQ(text_of(views::update::CHECK_BUTTON_ID), "檢查更新");
  EXPECT_TRUE(shows("目前版本 0.7.4"));
  EXPECT_EQ(text_of("update-platform-tile"), "linux");
  EXPECT_EQ(text_of("update-version-tile"), "0.7.4");
  EXPECT_TRUE(h->by_attr("alt", "Korvane資訊 Logo"));
  EXPECT_FALSE(h->by_id(views::update::UP_TO_DATE_CHIP_ID));
  EXPECT_FALSE(h->by_id(views::update::MESSAGE_ID));
  EXPECT_EQ(checks, 0);
}

TEST_F(UpdatePageTest, CheckOutcomes) {
  open();
  // A failure: the error text in the red box, the status row and the one button.
  answers.push_back(tl::unexpected(UpdateError::network("connection refused")));
  click(views::update::CHECK_BUTTON_ID);
  ASSERT_TRUE(until([&] { return shows("檢查更新失敗"); }));
  EXPECT_EQ(text_of(views::update::MESSAGE_ID), "⚠️網路錯誤: connection refused");

  // A mandatory version: message, pill, size, two buttons and the notes.
  check_finds(offer("0.8.0", true));
  EXPECT_EQ(text_of(views::update::MESSAGE_ID),
            "⚠️此版本為強制更新，請立即更新以繼續使用");
  EXPECT_TRUE(shows("發現新版本 0.8.0"));
  EXPECT_TRUE(shows("強制更新"));
  EXPECT_TRUE(shows("檔案大小: 5.00 MB"));
  EXPECT_EQ(text_of(views::update::CHECK_BUTTON_ID), "重新檢查");
  EXPECT_TRUE(shows("版本 0.8.0 更新內容"));
  EXPECT_TRUE(shows("修正問題\n改善效能"));

  // Nothing newer afterwards: up to date, the old notes kept, the message cleared.
  answers.push_back(std::optional<VersionInfo>{});
  click(views::update::CHECK_BUTTON_ID);
  ASSERT_TRUE(until([&] { return shows("您的軟體已是最新版本"); }));
  EXPECT_EQ(text_of(views::update::UP_TO_DATE_CHIP_ID), "✓ 已是最新");
  EXPECT_TRUE(shows("版本 0.8.0 更新內容"));
  EXPECT_FALSE(h->by_id(views::update::MESSAGE_ID));

  // A version without notes, size or mandate: no notes card, no size line, no pill.
  VersionInfo plain = offer("0.9.0", false, "");
  plain.file_size.reset();
  check_finds(plain);
  EXPECT_FALSE(h->by_id(views::update::NOTES_ID));
  EXPECT_FALSE(h->by_attr("data-file-size", ""));
  EXPECT_FALSE(h->by_attr("data-mandatory", ""));
}

// The size line shows this platform's size only: a size given for other platforms alone is no
// size of this package.
TEST_F(UpdatePageTest, ASizeForAnotherPlatformOnlyShowsNoSize) {
  open();
  VersionInfo elsewhere = offer();
  elsewhere.file_size = updater::FileSizes{};
  elsewhere.file_size->windows = 7 * 1024 * 1024;
  elsewhere.file_size->macos = 9 * 1024 * 1024;
  check_finds(elsewhere);
  EXPECT_TRUE(shows("發現新版本 0.8.0"));
  EXPECT_FALSE(h->by_attr("data-file-size", ""));
  EXPECT_EQ(h->html().find("檔案大小"), std::string::npos);
}

TEST_F(UpdatePageTest, DownloadShowsTheLatestProgressThenTheDownloadedBox) {
  views_test::Gate gate;
  s.installer.on_download = [&gate](VersionInfo, std::optional<updater::ProgressChannel> ch)
      -> runtime::Task<views::update::DownloadResult> {
    // A burst the page takes in one go, then a pause the test looks into.
    for (uint64_t i = 1; i <= 50; ++i) (void)ch->try_send({i * 100, 0, 0});
    auto wait = [&gate] { gate.wait(); };
    co_await runtime::run_blocking(std::move(wait));
    co_return fs::path("/tmp/korvane-update/korvane-client-0.8.0.tar.gz");
  };
  open();
  check_finds(offer());
  click(views::update::DOWNLOAD_BUTTON_ID);
  ASSERT_TRUE(
      until([&] { return text_of(views::update::PROGRESS_TEXT_ID).rfind("4.88 KB", 0) == 0; }));
  EXPECT_EQ(text_of(views::update::PROGRESS_TEXT_ID), "4.88 KB / 0 bytes (0.0%)");
  EXPECT_EQ(*h->by_id(views::update::PROGRESS_BAR_ID)->attr_value("style"), "width: 0%");
  EXPECT_TRUE(shows("下載進度"));
  EXPECT_TRUE(h->by_id(views::update::DOWNLOAD_BUTTON_ID)->attr_value("disabled"));
  gate.open();
  ASSERT_TRUE(until([&] { return shows("下載完成，準備安裝"); }));
  EXPECT_EQ(text_of(views::update::DOWNLOADED_ID),
            "✨版本 0.8.0 已下載完成，點擊「安裝更新」將關閉程式並執行更新。");
  EXPECT_TRUE(shows("版本 0.8.0 更新內容"));
}

TEST_F(UpdatePageTest, DownloadFailures) {
  struct Case {
    const char* what;
    test_support::FakeInstaller::Download download;
    const char* shown;
  };
  const Case cases[] = {
      {"the updater's error",
       [](VersionInfo,
          std::optional<updater::ProgressChannel>) -> runtime::Task<views::update::DownloadResult> {
         co_return tl::unexpected(UpdateError::unsupported_platform());
       },
       "⚠️不支援的作業系統平台"},
      {"the progress loop ends first",
       [](VersionInfo, std::optional<updater::ProgressChannel> ch)
           -> runtime::Task<views::update::DownloadResult> {
         ch->close();
         co_await runtime::sleep_for(std::chrono::hours(1));
         co_return fs::path("/never");
       },
       "⚠️下載錯誤: 進度監聽意外結束"},
  };
  for (const Case& c : cases) {
    s.installer.on_download = c.download;
    open();
    check_finds(offer());
    click(views::update::DOWNLOAD_BUTTON_ID);
    ASSERT_TRUE(until([&] { return shows("檢查更新失敗"); })) << c.what;
    EXPECT_EQ(text_of(views::update::MESSAGE_ID), c.shown) << c.what;
    EXPECT_EQ(text_of(views::update::CHECK_BUTTON_ID), "檢查更新") << c.what;
    views_test::keep(std::move(h));
  }
}

// ---- installation ------------------------------------------------------------------------

struct InstallTest : UpdatePageTest {
  fs::path exe;
  fs::path package;
  fs::path args_file;

  void SetUp() override {
    UpdatePageTest::SetUp();
    exe = folder.path() / "app" / "korvane-client";
    fs::create_directories(exe.parent_path());
    std::ofstream(exe) << "";
    package = folder.path() / "korvane-client-0.8.0.tar.gz";
    std::ofstream(package) << "not an archive";
    args_file = folder.path() / "updater-args";
    // As a real download does: the package is remembered with the checksum it was verified by.
    updater::remember_verified_package(package, util::sha256_hex("not an archive"));
    // The download answers the package; the rest is the real installer of this client.
    s.installer.package = package;
    s.installer.real = updater::make_installer("linux", updater::InstallerOptions{exe, {}});
  }
  void write_updater(bool executable) {
    fs::path updater = exe.parent_path() / "updater";
    std::ofstream(updater) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > '"
                           << args_file.string() << ".tmp'\nmv '" << args_file.string() << ".tmp' '"
                           << args_file.string() << "'\n";
    ::chmod(updater.c_str(), executable ? 0755 : 0644);
  }
  void reach_downloaded() {
    open();
    check_finds(offer());
    click(views::update::DOWNLOAD_BUTTON_ID);
    ASSERT_TRUE(until([&] { return h->by_id(views::update::INSTALL_BUTTON_ID) != nullptr; }));
  }

  // A downloaded package whose updater start is held at `gate` until the test opens it.
  void hold_updater_start(views_test::Gate& gate) {
    s.installer.real.reset();
    s.installer.looks = {true};
    s.installer.on_start = [&gate] { gate.wait(); };
    reach_downloaded();
  }
};

TEST_F(InstallTest, StartsTheUpdaterThenEndsTheProcess) {
  write_updater(true);
  reach_downloaded();
  click(views::update::INSTALL_BUTTON_ID);
  ASSERT_TRUE(until([&] { return !events.empty(); }));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep 500", "exit 0"}));
  EXPECT_TRUE(shows("正在安裝更新..."));
  ASSERT_TRUE(until([&] { return fs::exists(args_file); }));
  std::ifstream in(args_file);
  std::stringstream all;
  all << in.rdbuf();
  const std::string args = all.str();
  EXPECT_NE(args.find(package.string()), std::string::npos) << args;
  EXPECT_NE(args.find(exe.parent_path().string()), std::string::npos) << args;
  EXPECT_NE(args.find(std::to_string(::getpid())), std::string::npos) << args;
  EXPECT_NE(args.find("0.8.0"), std::string::npos) << args;
}

TEST_F(InstallTest, FailuresStayOnThePage) {
  struct Case {
    const char* what;
    std::function<void()> arrange;
    const char* message;
  };
  const Case cases[] = {
      {"an updater that fails to start", [&] { write_updater(false); },
       "⚠️啟動更新程式失敗: "},
      {"the updater vanishes between the two looks",
       [&] {
         s.installer.real.reset();
         s.installer.looks = {true, false};
       },
       "⚠️更新程式不存在"},
      {"no updater: the self-update fails unpacking",
       [&] {
         updater::InstallerOptions options;
         options.executable = folder.path() / "Korvane.app/Contents/MacOS/korvane-client";
         s.installer.real = updater::make_installer("macos", options);
       },
       "⚠️自動更新失敗：IO 錯誤: tar 解壓縮失敗"},
  };
  for (const Case& c : cases) {
    c.arrange();
    reach_downloaded();
    click(views::update::INSTALL_BUTTON_ID);
    ASSERT_TRUE(until([&] { return shows("檢查更新失敗"); })) << c.what;
    EXPECT_EQ(text_of(views::update::MESSAGE_ID).rfind(c.message, 0), 0u)
        << c.what << ": " << text_of(views::update::MESSAGE_ID);
    EXPECT_TRUE(events.empty()) << c.what;
    EXPECT_FALSE(h->by_id(views::update::INSTALL_BUTTON_ID)) << c.what;
    views_test::keep(std::move(h));
  }
}

// The installation belongs to the application: leaving the page while the updater starts still
// ends in the wait and the process end.
TEST_F(InstallTest, LeavingThePageDuringInstallationStillEndsTheProcess) {
  views_test::Gate gate;
  hold_updater_start(gate);
  click(views::update::INSTALL_BUTTON_ID);
  ASSERT_TRUE(until([&] { return s.installer.steps().size() == 4; }));  // download, looks, start
  views_test::router_of(*h).push("/elsewhere");
  ASSERT_TRUE(until([&] { return h->by_id("marker") != nullptr; }));
  gate.open();
  ASSERT_TRUE(until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep 500", "exit 0"}));
}

// A forced sign-out while the updater starts takes the user to the sign-in page; the
// installation still ends in the wait and the process end.
TEST_F(InstallTest, ForcedSignOutDuringInstallationStillEndsTheProcess) {
  views_test::Gate gate;
  hold_updater_start(gate);
  click(views::update::INSTALL_BUTTON_ID);
  ASSERT_TRUE(until([&] { return s.installer.steps().size() == 4; }));  // download, looks, start
  s.events.get_or_init().send(push::NotificationEvent{push::ForcedLogout{"帳號已停用"}});
  ASSERT_TRUE(until([&] { return views_test::router_of(*h).current_path() == "/login"; }));
  gate.open();
  ASSERT_TRUE(until([&] { return events.size() == 2; }));
  EXPECT_EQ(events, (std::vector<std::string>{"sleep 500", "exit 0"}));
}

// While the installation runs the sidebar leads nowhere and cannot sign out; a failed
// installation gives the way back.
TEST_F(InstallTest, TheSidebarOffersNoWayOutWhileInstalling) {
  views_test::Gate gate;
  s.installer.start_answer = tl::unexpected(UpdateError::launch_failed("no exec"));
  hold_updater_start(gate);
  const char* const pages[] = {"dashboard", "update",  "notifications",
                               "software",  "toolbox", "device_info"};
  for (const char* page : pages) ASSERT_TRUE(h->by_id(views::nav_entry_id(page))) << page;
  click(views::update::INSTALL_BUTTON_ID);
  ASSERT_TRUE(until([&] { return shows("正在安裝更新..."); }));
  for (const char* page : pages) {
    const ui::Node* link = h->by_id(views::nav_entry_id(page));
    ASSERT_TRUE(link) << page;
    EXPECT_FALSE(link->attr_value("href")) << page;
    EXPECT_FALSE(h->click(link)) << page;
  }
  const ui::Node* sign_out = h->by_id(views::LOGOUT_BUTTON_ID);
  ASSERT_TRUE(sign_out);
  EXPECT_TRUE(sign_out->attr_value("disabled"));
  EXPECT_FALSE(h->click(sign_out));
  h->run_until_idle(100ms);
  EXPECT_EQ(views_test::router_of(*h).current_path(), "/update");

  gate.open();
  ASSERT_TRUE(until([&] { return shows("檢查更新失敗"); }));
  const ui::Node* back = h->by_id(views::nav_entry_id("dashboard"));
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->attr_value("href"));
  EXPECT_TRUE(h->click(back));
  ASSERT_TRUE(until([&] { return views_test::router_of(*h).current_path() == "/"; }));
  EXPECT_TRUE(events.empty());
}

// The package path the download answered reaches the installer byte for byte, also when it is
// not UTF-8 (a text with replacement characters would name another file).
TEST_F(InstallTest, TheDownloadedPathKeepsItsRawBytes) {
  const fs::path raw = folder.path() / "pkg-\xff\xfe-0.8.0.tar.gz";
  s.installer.real.reset();
  s.installer.looks = {true};
  s.installer.package = raw;
  reach_downloaded();
  click(views::update::INSTALL_BUTTON_ID);
  ASSERT_TRUE(until([&] { return events.size() == 2; }));
  const auto steps = s.installer.steps();
  ASSERT_EQ(steps.size(), 4u);
  EXPECT_EQ(steps[3], "start " + raw.string() + " 0.8.0");
}

// The install button and the automatic update reach the installer the same way: the same steps
// with the same package and version, then the same wait and process end.
TEST_F(InstallTest, PageAndAutomaticUpdateTakeTheSameRoute) {
  struct Case {
    const char* what;
    std::vector<bool> looks;
    bool self_update;
    std::vector<std::string> steps;
  };
  const Case cases[] = {
      {"the updater",
       {true},
       false,
       {"download 0.8.0", "look", "look", "start " + package.string() + " 0.8.0"}},
      {"no updater: the self-update",
       {false},
       true,
       {"download 0.8.0", "look", "self-update " + package.string()}},
  };
  const std::vector<std::string> end{"sleep 500", "exit 0"};
  for (const Case& c : cases) {
    for (const bool from_page : {true, false}) {
      const std::string what = std::string(c.what) + (from_page ? ", page" : ", automatic");
      test_support::FakeInstaller installer;
      installer.package = package;
      installer.looks = c.looks;
      installer.self_update_supported = c.self_update;
      s.services.installer = &installer;
      events.clear();
      if (from_page) {
        reach_downloaded();
        click(views::update::INSTALL_BUTTON_ID);
        ASSERT_TRUE(until([&] { return events.size() == 2; })) << what;
        views_test::keep(std::move(h));
      } else {
        answers.push_back(std::optional<VersionInfo>(offer()));
        runtime::block_on(tasks::auto_update(s.services));
      }
      EXPECT_EQ(installer.steps(), c.steps) << what;
      ASSERT_GE(events.size(), 2u) << what;
      EXPECT_EQ(std::vector<std::string>(events.end() - 2, events.end()), end) << what;
    }
  }
}

}  // namespace
