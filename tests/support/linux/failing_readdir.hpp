#pragma once
// A directory read that fails once, as a folder on a failing disk or a network share can: while
// armed, the read that would return the entry `name` fails with EIO instead, and the next read
// returns that entry. Linux only: the test executable's own readdir stands in front of the C
// library's, which Apple's two-level namespaces would not allow.
#include <string>

namespace test_support {

// Arms the failure for the next entry named `name`; it fires once.
void fail_readdir_before(const std::string& name);
// Whether the armed failure has fired.
bool readdir_failure_fired();

}  // namespace test_support
