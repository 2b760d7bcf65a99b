// The dashboard's system type, named the same way on every platform.
#include <gtest/gtest.h>

#include "inventory/system_type.hpp"

namespace {

TEST(SystemType, FromMachine) {
  struct Case {
    const char* machine;
    const char* shown;
  };
  const Case cases[] = {
      {"arm64", "ARM64-based PC"},
      {"aarch64", "ARM64-based PC"},
      {"arm64e", "ARM64-based PC"},
      {"x86_64", "x64-based PC"},
      {"amd64", "x64-based PC"},
      {"x86_64h", "x64-based PC"},
      {"i686", "x86-based PC"},
      {"i386", "x86-based PC"},
      {"riscv64", "riscv64-based PC"},
      {"i86", "i86-based PC"},
      {"", "Unknown"},
  };
  for (auto c : cases)
    EXPECT_EQ(inventory::system_type_for_machine(c.machine), c.shown) << c.machine;
}

}  // namespace
