// The scans of scripts/check-portability: files for one system sit in their module's linux/ or
// macos/ folder; Linux-only interfaces are refused in shared files and allowed in linux/ folders;
// POSIX interfaces are allowed in linux/, macos/ and posix/ folders and refused elsewhere; the
// same for the test helpers, and a unit test that needs Linux sits in a linux/ folder.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"

namespace {

namespace fs = std::filesystem;

struct Scan {
  int status = -1;
  std::string output;
};

Scan scan(const fs::path& root, const char* which = "--scan-only") {
  std::string command = std::string("'") + KORVANE_SOURCE_DIR + "/scripts/check-portability' " +
                        which + " '" + root.string() + "' 2>&1";
  Scan result;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buf[4096];
  while (size_t n = std::fread(buf, 1, sizeof buf, pipe)) result.output.append(buf, n);
  int raw = ::pclose(pipe);
  result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return result;
}

void write(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p) << text;
}

// One file with one text in a folder of its own, scanned with `which`: refused (naming the file)
// or passed, as the case says.
struct FileCase {
  const char* file;
  const char* text;
  bool refused;
};

void expect_scans(const std::vector<FileCase>& cases, const char* which = "--scan-only") {
  for (const auto& c : cases) {
    test_support::TempFolder dir;
    write(dir.path() / c.file, c.text);
    auto r = scan(dir.path(), which);
    EXPECT_EQ(r.status != 0, c.refused) << c.file << "\n" << r.output;
    if (c.refused) {
      EXPECT_NE(r.output.find(c.file), std::string::npos) << r.output;
    }
  }
}

TEST(PortabilityScan, TheSourcesPass) {
  auto r = scan(fs::path(KORVANE_SOURCE_DIR) / "src");
  EXPECT_EQ(r.status, 0) << r.output;
}

TEST(PortabilityScan, WhereALinuxOnlyInterfaceMayStand) {
  expect_scans({
      {"app/instance_guard.cpp", "int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);\n",
       true},
      {"updater/launcher.cpp", "auto p = fs::read_symlink(\"/proc/self/exe\", ec);\n", true},
      {"inventory/probe.cpp", "#include <linux/if_packet.h>\n", true},
      {"util/pipe.cpp", "::pipe2(fds, O_CLOEXEC);\n", true},
      {"runtime/poll.hpp", "int e = epoll_create1(0);\n", true},
      {"inventory/board.cpp", "read(\"/sys/class/dmi/id/board_name\");\n", true},
      {"host/macos/window.mm", "accept4(fd, nullptr, nullptr, 0);\n", true},
      {"util/posix/pipe.cpp", "::pipe2(fds, O_CLOEXEC);\n", true},
      {"util/posix/process.cpp", "::execvpe(argv[0], argv, envp);\n", true},
      {"platform/linux/tray.cpp", "int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);\n",
       false},
      {"inventory/linux/board.cpp", "read(\"/sys/class/dmi/id/board_name\");\n", false},
      {"util/linux/pipe.cpp", "::pipe2(fds, O_CLOEXEC);\n", false},
      {"app/guard.cpp", "// closes with fcntl(FD_CLOEXEC); <sys/socket.h>\n", false},
      {"util/paths.cpp", "return home / \"Library\" / \"Application Support\";\n", false},
  });
}

// What every POSIX system has, and a system without POSIX would write again, says so by its
// place: a posix/ folder (or a folder for one system).
TEST(PortabilityScan, WhereAPosixInterfaceMayStand) {
  expect_scans({
      {"util/atomic_file.cpp", "#include <unistd.h>\n", true},
      {"inventory/link_address.hpp", "#include <sys/socket.h>\n", true},
      {"http/url_check.cpp", "#  include <arpa/inet.h>\n", true},
      {"util/folder.cpp", "#include <dirent.h>\n", true},
      {"services/clock.cpp", "localtime_r(&t, &tm);\n", true},
      {"util/posix/atomic_file.cpp", "#include <unistd.h>\n", false},
      {"inventory/posix/link_address.hpp", "#include <sys/socket.h>\n", false},
      {"util/linux/pipe.cpp", "#include <fcntl.h>\n", false},
      {"host/macos/window.mm", "#include <sys/socket.h>\n", false},
      {"util/process.hpp", "#include <sys/types.h>\n", false},
      {"app/guard.cpp", "// closes with fcntl(FD_CLOEXEC); <sys/socket.h>\n", false},
  });
}

// The Apple build leaves out only the unit tests in a linux/ folder, so one that needs Linux and
// sits elsewhere is refused with its file; POSIX is fine in tests (macOS has it).
TEST(PortabilityScan, AUnitTestThatNeedsLinuxSitsInALinuxFolder) {
  EXPECT_EQ(scan(fs::path(KORVANE_SOURCE_DIR) / "tests/unit", "--tests-scan-only").status, 0);
  expect_scans(
      {
          {"views/login_test.cpp", "auto rss = read(\"/proc/self/status\");\n", true},
          {"host/page_server_test.cpp", "#include \"host/linux/gtk_host.hpp\"\n", true},
          {"util/pipe_test.cpp", "::pipe2(fds, O_CLOEXEC);\n", true},
          {"util/tool_end_test.cpp", "#include \"support/linux/hung_tool.hpp\"\n", true},
          {"app/tray_test.cpp", "#include <gio/gio.h>\n", true},
          {"views/linux/login_test.cpp", "auto rss = read(\"/proc/self/status\");\n", false},
          {"host/linux/gtk_test.cpp", "#include \"host/linux/gtk_host.hpp\"\n", false},
          {"util/process_test.cpp", "#include <sys/wait.h>\n#include <unistd.h>\n", false},
      },
      "--tests-scan-only");
}

// The test helpers sit by what they need, as the sources do: Linux in linux/, POSIX in posix/ (or
// a folder for one system), the rest shared; a helper that includes a Linux one is Linux too.
TEST(PortabilityScan, ATestHelperSitsByWhatItNeeds) {
  EXPECT_EQ(scan(fs::path(KORVANE_SOURCE_DIR) / "tests/support", "--support-scan-only").status, 0);
  expect_scans(
      {
          {"processes.cpp", "if (::pipe2(fds, O_CLOEXEC) != 0) return;\n", true},
          {"proc_memory.cpp", "std::ifstream in(\"/proc/\" + std::to_string(pid) + \"/smaps\");\n",
           true},
          {"login_manager.hpp", "#include <gio/gio.h>\n", true},
          {"page_services.cpp", "#include \"support/linux/devservice.hpp\"\n", true},
          {"loopback_server.hpp", "#include <sys/socket.h>\n", true},
          {"posix/hung_tool.hpp", "#include \"support/linux/process_state.hpp\"\n", true},
          {"posix/processes.cpp", "::execvpe(argv[0], argv, envp);\n", true},
          {"devservice_linux.cpp", "int port();\n", true},
          {"linux/processes.cpp", "if (::pipe2(fds, O_CLOEXEC) != 0) return;\n", false},
          {"linux/login_manager.hpp", "#include <gio/gio.h>\n", false},
          {"linux/page_services.cpp", "#include \"support/linux/devservice.hpp\"\n", false},
          {"posix/loopback_server.hpp", "#include <sys/socket.h>\n", false},
          {"temp_folder.hpp", "#include <stdlib.h>\n", false},
          {"devservice.hpp", "#include <sys/types.h>\n", false},
      },
      "--support-scan-only");
}

// The build chooses a system's files by folder alone: a suffix or an Objective-C++ file elsewhere
// would be compiled on every system, so either is refused with the file.
TEST(PortabilityScan, FilesForOneSystemSitInTheirFolders) {
  struct Case {
    const char* file;
    bool refused;
  } cases[] = {
      {"util/pipe_linux.cpp", true},
      {"app/permissions_macos.hpp", true},
      {"inventory/linux/collect_linux.hpp", true},
      {"util/paths_posix.cpp", true},
      {"host/window.mm", true},
      {"push/deliver.mm", true},
      {"util/linux/pipe.cpp", false},
      {"util/macos/pipe.cpp", false},
      {"util/posix/paths.cpp", false},
      {"host/macos/window.mm", false},
      {"platform/macos/tray.mm", false},
      {"util/pipe.hpp", false},
  };
  for (const auto& c : cases) {
    test_support::TempFolder dir;
    write(dir.path() / c.file, "int answer();\n");
    auto r = scan(dir.path());
    EXPECT_EQ(r.status != 0, c.refused) << c.file << "\n" << r.output;
    if (c.refused) {
      EXPECT_NE(r.output.find(std::string(c.file) + ":1:"), std::string::npos) << r.output;
    }
  }
}

// What Apple's C++ library lacks for macOS 11 is refused in shared and Apple-only files, with
// the line; the integer forms of to_chars / from_chars stay allowed.
TEST(PortabilityScan, WhatAppleGatesByDeploymentTarget) {
  struct Case {
    const char* file;
    const char* text;
    bool refused;
  } cases[] = {
      {"util/text.cpp",
       "#include <charconv>\n\nauto r = std::to_chars(b, e, value, std::chars_format::fixed, 2);\n",
       true},
      {"views/bar.cpp",
       "std::string f(float percent) {\n  auto r = std::to_chars(b, e, percent);\n", true},
      {"api/parse.cpp", "double v = 0;\nauto r = std::from_chars(t.data(), t.data() + n, v);\n",
       true},
      {"tasks/log.cpp", "auto text = std::format(\"{} s\", n);\n", true},
      {"runtime/worker.hpp", "std::jthread worker_;\n", true},
      {"host/macos/log.mm", "#include <syncstream>\n", true},
      {"ui/arena.cpp", "std::pmr::monotonic_buffer_resource pool;\n", true},
      {"ui/node.cpp", "unsigned v = 0;\nauto r = std::from_chars(t.data(), t.data() + n, v);\n",
       false},
      {"util/number.cpp", "int n = 5;\nauto r = std::to_chars(b, e, n);\n", false},
      {"util/text.cpp", "// no std::format( here, nor std::to_chars(b, e, 1.5)\n", false},
      {"util/log.cpp", "auto text = fmt::format(\"{}\", 1.5);\n", false},
      {"util/linux/log.cpp", "auto text = std::format(\"{}\", 1.5);\n", false},
  };
  for (const auto& c : cases) {
    test_support::TempFolder dir;
    write(dir.path() / c.file, c.text);
    auto r = scan(dir.path(), "--gated-scan-only");
    EXPECT_EQ(r.status != 0, c.refused) << c.file << "\n" << r.output;
    if (c.refused) {
      EXPECT_NE(r.output.find(std::string(c.file) + ":"), std::string::npos) << r.output;
    }
  }
}

}  // namespace
