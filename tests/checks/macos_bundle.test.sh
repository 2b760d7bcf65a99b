#!/usr/bin/env bash
# shellcheck disable=SC2016  # the stand-in executables' $ expand when they run, not here
# scripts/check-macos-bundle, the parts that read what otool and codesign print and that pack and
# start the bundle, against stand-ins on PATH printing recorded output (what Xcode's otool prints
# for the files named) and a bundle of shell scripts in a temporary folder.
#
#   tests/checks/macos_bundle.test.sh [SOURCE_DIR]
set -uo pipefail

root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
check=$root/scripts/check-macos-bundle
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0

fail() {
  echo "macos bundle check test: $*" >&2
  failures=$((failures + 1))
}

# expect PASS|FAIL "what" "text the output must hold" command...
expect() {
  local want=$1 what=$2 needle=$3 out status
  shift 3
  out=$("$@" 2>&1)
  status=$?
  if [ "$want" = PASS ] && ((status != 0)); then
    fail "$what: failed, should pass: $out"
  elif [ "$want" = FAIL ] && ((status == 0)); then
    fail "$what: passed, should fail: $out"
  elif [[ "$out" != *"$needle"* ]]; then
    fail "$what: output lacks '$needle': $out"
  fi
}

# A Mach-O stand-in: the 64-bit magic, then the name of its recorded otool output.
macho() {
  mkdir -p "$(dirname "$1")"
  printf '\xcf\xfa\xed\xfe%s' "$2" >"$1"
}

# otool stand-in: prints $work/otool/<record>.<L|l> for the file, the record named in the file
# after its magic (4 bytes for a Mach-O, 8 for an archive).
mkdir -p "$work/bin" "$work/otool"
cat >"$work/bin/otool" <<'EOF'
#!/usr/bin/env bash
flag=${1#-}
if [ "$(head -c 7 "$2")" = '!<arch>' ]; then record=$(tail -c +9 "$2"); else record=$(tail -c +5 "$2"); fi
cat "$(dirname "$0")/../otool/$record.$flag"
EOF
chmod +x "$work/bin/otool"
export PATH="$work/bin:$PATH"

app_with() {  # app_with NAME RECORD: a bundle whose executable has the recorded otool output
  local app=$work/$1/Korvane.app
  macho "$app/Contents/MacOS/Korvane" "$2"
  chmod +x "$app/Contents/MacOS/Korvane"
  mkdir -p "$app/Contents/Resources"
  echo '<plist/>' >"$app/Contents/Info.plist"
  printf '%s\n' "$app"
}

# ---- links
cat >"$work/otool/system.L" <<'EOF'
/x/Korvane.app/Contents/MacOS/Korvane:
	/System/Library/Frameworks/AppKit.framework/Versions/C/AppKit (compatibility version 45.0.0, current version 2487.20.107)
	/System/Library/Frameworks/WebKit.framework/Versions/A/WebKit (compatibility version 1.0.0, current version 619.1.26)
	/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1700.255.5)
	/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1351.0.0)
EOF
cat >"$work/otool/brew.L" <<'EOF'
/x/Korvane.app/Contents/MacOS/Korvane:
	/System/Library/Frameworks/AppKit.framework/Versions/C/AppKit (compatibility version 45.0.0, current version 2487.20.107)
	/opt/homebrew/opt/spdlog/lib/libspdlog.1.15.dylib (compatibility version 1.15.0, current version 1.15.3)
	/usr/lib/libc++.1.dylib (compatibility version 1.0.0, current version 1700.255.5)
EOF
cat >"$work/otool/rpath.L" <<'EOF'
/x/Korvane.app/Contents/MacOS/Korvane:
	@rpath/libmosquitto.1.dylib (compatibility version 1.0.0, current version 2.0.22)
	/usr/lib/libSystem.B.dylib (compatibility version 1.0.0, current version 1351.0.0)
EOF
expect PASS "system libraries only" "links only /usr/lib and /System" \
  "$check" links "$(app_with links-ok system)"
expect FAIL "a Homebrew library" "/opt/homebrew/opt/spdlog/lib/libspdlog.1.15.dylib" \
  "$check" links "$(app_with links-brew brew)"
expect FAIL "a library by @rpath" "@rpath/libmosquitto.1.dylib" \
  "$check" links "$(app_with links-rpath rpath)"
# A second Mach-O in the bundle is checked too.
app=$(app_with links-second system)
macho "$app/Contents/Resources/bin/updater" brew
expect FAIL "a second executable linking Homebrew" "Resources/bin/updater links /opt/homebrew" \
  "$check" links "$app"

# ---- minos: LC_BUILD_VERSION (minos), LC_VERSION_MIN_MACOSX (version), archives by member
build_version() {  # build_version MINOS: the load command as otool -l prints it
  printf 'Load command 10\n      cmd LC_BUILD_VERSION\n  cmdsize 32\n platform 1\n'
  printf '    minos %s\n      sdk 14.5\n   ntools 1\n     tool 3\n  version 1053.12\n' "$1"
}
{ echo "/x/Korvane:"; build_version 11.0; } >"$work/otool/m11.l"
{ echo "/x/Korvane:"; build_version 14.0; } >"$work/otool/m14.l"
{ echo "/x/Korvane:"; build_version 11.0.1; } >"$work/otool/m1101.l"
{
  echo "/x/old:"
  printf 'Load command 8\n      cmd LC_VERSION_MIN_MACOSX\n  cmdsize 16\n  version 10.15\n      sdk 11.0\n'
} >"$work/otool/m1015.l"
{
  echo "Archive : /v/lib/libcrypto.a"
  echo "/v/lib/libcrypto.a(aes.o):"
  build_version 11.0
  echo "/v/lib/libcrypto.a(sha.o):"
  build_version 13.0
} >"$work/otool/archive.l"
{
  echo "Archive : /v/lib/libasm.a"
  echo "/v/lib/libasm.a(plain.o):"
  printf 'Load command 0\n      cmd LC_SEGMENT_64\n  cmdsize 232\n'
} >"$work/otool/noversion.l"
for r in m11 m14 m1101 m1015; do macho "$work/minos/$r" "$r"; done
printf '!<arch>\narchive' >"$work/minos/lib.a"
printf '!<arch>\nnoversion' >"$work/minos/libasm.a"
echo "not a Mach-O" >"$work/minos/README"

expect PASS "minos 11.0" "built for macOS 11.0 or older" "$check" minos 11.0 "$work/minos/m11"
expect PASS "an older file's version" "or older" "$check" minos 11.0 "$work/minos/m1015"
expect FAIL "minos 14.0" "built for macOS 14.0, newer than 11.0" \
  "$check" minos 11.0 "$work/minos/m14"
expect FAIL "minos 11.0.1" "built for macOS 11.0.1, newer than 11.0" \
  "$check" minos 11.0 "$work/minos/m1101"
expect FAIL "an archive member built for 13.0" "libcrypto.a(sha.o) is built for macOS 13.0" \
  "$check" minos 11.0 "$work/minos/lib.a"
expect PASS "an object with no version" "note: /v/lib/libasm.a(plain.o) names no minimum" \
  "$check" minos 11.0 "$work/minos/libasm.a"
rm "$work/minos/m14" "$work/minos/m1101"
expect FAIL "a folder, its archive member too" "is built for macOS 13.0" \
  "$check" minos 11.0 "$work/minos"
rm "$work/minos/lib.a"
expect PASS "a folder, files that are not Mach-O skipped" "or older" \
  "$check" minos 11.0 "$work/minos"

# ---- signature: codesign's verdict is the check's
cat >"$work/bin/codesign" <<'EOF'
#!/usr/bin/env bash
[ "$1 $2 $3" = "--verify --deep --strict" ] || exit 2
[ -e "${!#}/Contents/_CodeSignature/CodeResources" ] || { echo "${!#}: code object is not signed at all" >&2; exit 1; }
EOF
chmod +x "$work/bin/codesign"
signed=$(app_with signed system)
mkdir -p "$signed/Contents/_CodeSignature" && touch "$signed/Contents/_CodeSignature/CodeResources"
expect PASS "a signed bundle" "the signature verifies" "$check" signature "$signed"
expect FAIL "an unsigned bundle" "not signed at all" "$check" signature "$(app_with unsigned system)"

# ---- archive: executable bit, no AppleDouble files, signature verified on the unpacked copy
expect PASS "a tar of a signed bundle" "keeps Korvane.app whole" \
  "$check" archive "$signed" "$work/out/signed.tar.gz"
mkdir -p "$work/peek" && tar -C "$work/peek" -xzf "$work/out/signed.tar.gz"
[ -x "$work/peek/Korvane.app/Contents/MacOS/Korvane" ] || fail "the archive's executable is not executable"
expect FAIL "an unsigned bundle's archive" "not signed at all" \
  "$check" archive "$(app_with archive-unsigned system)" "$work/out/unsigned.tar.gz"
# A packer that loses the executable bit (as the zip of an artifact upload does) is caught.
mkdir -p "$work/lossy"
cat >"$work/lossy/tar" <<EOF
#!/usr/bin/env bash
$(command -v tar) "\$@" || exit
if [ "\$1" = -C ] && [ "\$3" = -xzf ]; then chmod a-x "\$2"/*/Contents/MacOS/*; fi
EOF
chmod +x "$work/lossy/tar"
expect FAIL "an archive that loses the executable bit" "lost its executable bit" \
  env PATH="$work/lossy:$PATH" "$check" archive "$signed" "$work/out/lossy.tar.gz"
flat=$(app_with archive-flat system)
mkdir -p "$flat/Contents/_CodeSignature" && touch "$flat/Contents/_CodeSignature/CodeResources"
touch "$flat/Contents/._Info.plist"
expect FAIL "AppleDouble files" "holds AppleDouble" "$check" archive "$flat" "$work/out/flat.tar.gz"

# ---- smoke: the executable's start line in the log of the home it is given
smoke_app() {  # smoke_app NAME BODY: a bundle whose executable is the shell script BODY
  local app=$work/$1/Korvane.app
  mkdir -p "$app/Contents/MacOS"
  printf '#!/usr/bin/env bash\n%s\n' "$2" >"$app/Contents/MacOS/Korvane"
  chmod +x "$app/Contents/MacOS/Korvane"
  printf '%s\n' "$app"
}
logs='d="$HOME/Library/Logs/korvane-client"; mkdir -p "$d"'
expect PASS "the start line logged" "started: [info] korvane-client 0.7.4 started (hidden)" \
  "$check" smoke "$(smoke_app smoke-ok "$logs"'
[ "$1" = --hidden ] || exit 3
case "$KORVANE_API_BASE_URL" in http://127.0.0.1:*) ;; *) exit 4 ;; esac
[ "$(command -v launchctl)" = "$HOME/bin/launchctl" ] || exit 5
echo "[info] korvane-client 0.7.4 started (hidden)" >>"$d/korvane-client.log"
exec sleep 600')"
expect FAIL "ended without the line" "ended before logging its start line" \
  "$check" smoke "$(smoke_app smoke-ends 'echo "cannot start" >&2; exit 1')"
expect FAIL "never logs the line" "logged no start line" \
  env SMOKE_SECONDS=1 "$check" smoke "$(smoke_app smoke-silent "$logs"'
echo "[info] something else" >>"$d/korvane-client.log"; exec sleep 600')"

# ---- the bundle's shape
mkdir -p "$work/two/Korvane.app/Contents/MacOS"
touch "$work/two/Korvane.app/Contents/MacOS/a" "$work/two/Korvane.app/Contents/MacOS/b"
expect FAIL "two executables" "should hold one executable, holds 2" \
  "$check" links "$work/two/Korvane.app"

if ((failures)); then
  echo "macos bundle check test: $failures failed" >&2
  exit 1
fi
echo "macos bundle check test: passed"
