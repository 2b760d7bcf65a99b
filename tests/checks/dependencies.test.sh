#!/usr/bin/env bash
# cmake/dependencies.cmake takes cpp-httplib and mosquitto as CMake packages where the platform
# ships them so (Homebrew's httplibConfig.cmake, which comes with no .pc file; vcpkg's
# unofficial-mosquitto), and from pkg-config where it does not (Debian). Configured here with
# stand-in packages on CMAKE_PREFIX_PATH, and without them.
#
#   tests/checks/dependencies.test.sh [SOURCE_DIR]
set -uo pipefail

root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

# A project that finds what the client finds and says what korvane::httplib and
# korvane::mosquitto stand for.
mkdir -p "$work/project"
cat >"$work/project/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(dependencies_check LANGUAGES C CXX)
set(KORVANE_BUILD_HOSTS OFF)
set(KORVANE_BUILD_TESTS OFF)
include("$root/cmake/dependencies.cmake")
foreach(t korvane::httplib korvane::mosquitto)
  get_target_property(links \${t} INTERFACE_LINK_LIBRARIES)
  message(STATUS "\${t} -> \${links}")
endforeach()
EOF

# Stand-ins for the packages, in a prefix of their own.
prefix=$work/prefix
mkdir -p "$prefix/lib/cmake/httplib" "$prefix/share/unofficial-mosquitto"
cat >"$prefix/lib/cmake/httplib/httplibConfig.cmake" <<'EOF'
add_library(httplib::httplib INTERFACE IMPORTED)
EOF
cat >"$prefix/share/unofficial-mosquitto/unofficial-mosquitto-config.cmake" <<'EOF'
add_library(unofficial::mosquitto::mosquitto INTERFACE IMPORTED)
EOF

configure() {  # configure NAME [cmake arguments]: the configure's output
  local dir=$work/build-$1
  shift
  cmake -S "$work/project" -B "$dir" "$@" 2>&1
}

expect_line() {  # expect_line WHAT OUTPUT LINE
  if [[ "$2" != *"$3"* ]]; then
    echo "dependencies test: $1: no '$3' in:" >&2
    echo "$2" >&2
    failures=$((failures + 1))
  fi
}

out=$(configure packages -DCMAKE_PREFIX_PATH="$prefix")
expect_line "the CMake packages, where installed" "$out" "korvane::httplib -> httplib::httplib"
expect_line "the CMake packages, where installed" "$out" \
  "korvane::mosquitto -> unofficial::mosquitto::mosquitto"

out=$(configure pkg-config)
expect_line "pkg-config, without the packages" "$out" "korvane::httplib -> PkgConfig::HTTPLIB"
expect_line "pkg-config, without the packages" "$out" "korvane::mosquitto -> PkgConfig::MOSQUITTO"

if ((failures)); then
  echo "dependencies test: $failures failed" >&2
  exit 1
fi
echo "dependencies test: passed"
