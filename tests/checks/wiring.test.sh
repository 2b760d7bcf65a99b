#!/usr/bin/env bash
# Nothing below `main` can reach a process-wide service object: the real parts are built in
# src/wiring/ (linked by the client alone, included by main.cpp alone), no other source file
# holds a static, global or lazily built service object, and no default argument or member
# initialiser builds one in passing, and the `Services` record is the only record of dependencies
# that the pages and tasks are given.
#
#   tests/checks/wiring.test.sh [SOURCE_DIR]
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/../.." && pwd)}
cd "$root"
failed=0
fail() {
  echo "wiring check: $*" >&2
  failed=1
}

# 1. No module names the wiring among its dependencies.
while IFS= read -r hit; do
  fail "a module depends on the wiring: src/CMakeLists.txt:$hit"
done < <(awk '/korvane_module\(/ { m = 1 } m { print NR ": " $0 } /\)/ { m = 0 }' src/CMakeLists.txt |
  grep -E 'DEPS[^#]*\bwiring\b|^[0-9]+: +[^#]*\bwiring\b' | grep -v 'korvane_module(wiring' || true)

# 2. Only main.cpp includes it.
while IFS= read -r hit; do
  fail "only src/main.cpp may include the wiring: $hit"
done < <(grep -rnE '#[[:space:]]*include[[:space:]]*"wiring/' src --include='*.cpp' --include='*.hpp' \
  --include='*.mm' --include='*.h' | grep -v '^src/main.cpp:' | grep -v '^src/wiring/' || true)

# 3. No process-wide service object anywhere else: a static, extern or constinit object of a
#    service type, or an accessor of the old global style.
types='Services|ApiClient|SessionManager|MqttClient|LazyMqttClient|LazyEventChannel|EventChannel|SystemNotifier|NotificationQueue|Collector|Installer|Snapshot'
while IFS= read -r hit; do
  fail "a process-wide service object outside the wiring: $hit"
done < <(grep -rnE "^[[:space:]]*(static|extern|constinit|inline)[^;(=]*\b(${types})\b[^;(]*[;={]|^[[:space:]]*static[^;]*=[[:space:]]*new[[:space:]]+([a-z_]+::)*(${types})\b|^(${types})[[:space:]]+[A-Za-z_]+[[:space:]]*[;{]|\b(SERVICES|API_CLIENT|MQTT_CLIENT|NOTIFICATION_SENDER)\b" \
  src --include='*.cpp' --include='*.hpp' --include='*.mm' --include='*.h' |
  grep -vE '^src/(main\.cpp|wiring/)' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*//' || true)

# 4. No default that builds a real part: a callable member initialised with a behaviour of its
#    own (`std::function<...> run = [...]`, which a record's builder may then leave in place),
#    or a default argument or member initialiser in a header that makes a service object or
#    calls a platform's factory.
sources=$(find src \( -name '*.cpp' -o -name '*.hpp' -o -name '*.mm' -o -name '*.h' \) |
  grep -vE '^src/(main\.cpp|wiring/)' | sort)
while IFS= read -r hit; do
  fail "a default that builds a real part: $hit"
done < <(
  # shellcheck disable=SC2086
  TYPES="$types" perl -0ne '
    my $types = $ENV{TYPES};
    while (/std::function<(?:[^;{}<>]|<(?:[^<>]|<[^<>]*>)*>)*>\s*\w+\s*=\s*\[/g) {
      my $line = (substr($_, 0, $-[0]) =~ tr/\n//) + 1;
      print "$ARGV:$line: a callable member with a behaviour of its own\n";
    }
    next unless $ARGV =~ /\.(hpp|h)$/;
    while (/=\s*(?:std::make_(?:unique|shared)\s*<\s*(?:\w+::)*(?:$types)\b|new\s+(?:\w+::)*(?:$types)\b|(?:\w+::)*make_(?:collector|native_collector|installer|platform)\s*\()/g) {
      my $line = (substr($_, 0, $-[0]) =~ tr/\n//) + 1;
      print "$ARGV:$line: a default that makes a service object\n";
    }
  ' $sources)

# 5. One record of what pages and tasks reach: no module that can see `Services` (the record's
#    own and every module that names it, directly or through another) defines a `...Deps`
#    record of its own beside it; a tunable is a plain parameter.
while IFS= read -r hit; do
  fail "a dependencies record beside Services (put the part in Services, a tunable in a parameter): $hit"
done < <(
  perl -e '
    my (%deps, $name, $text);
    open(my $fh, "<", "src/CMakeLists.txt") or die;
    while (my $line = <$fh>) {
      $line =~ s/#.*//;
      if ($line =~ /^\s*korvane_module\((\w+)(.*)/) { ($name, $text) = ($1, $2); }
      elsif (defined $name) { $text .= " $line"; }
      next unless defined $name;
      if ($line =~ /\)/) {
        my ($names) = $text =~ /\b(?:PUBLIC|PRIVATE)\b(.*)/s;
        push @{$deps{$name}}, grep { !/^(PUBLIC|PRIVATE)$/ } split(/\s+/, $names // "");
        undef $name;
      }
    }
    my %sees = (services => 1);
    # As many rounds as modules: enough to follow the longest chain.
    for (keys %deps) {
      for my $m (keys %deps) { $sees{$m} = 1 if grep { $sees{$_} } @{$deps{$m}}; }
    }
    print "$_\n" for sort keys %sees;
  ' | while IFS= read -r module; do
    [ -d "src/$module" ] || continue
    grep -rnE '^[[:space:]]*((struct|class)[[:space:]]+[A-Za-z_]*Deps\b[^;]*$|using[[:space:]]+[A-Za-z_]*Deps[[:space:]]*=)' \
      "src/$module" --include='*.cpp' --include='*.hpp' --include='*.mm' --include='*.h' || true
  done
  grep -nE '^[[:space:]]*((struct|class)[[:space:]]+[A-Za-z_]*Deps\b[^;]*$|using[[:space:]]+[A-Za-z_]*Deps[[:space:]]*=)' \
    src/main.cpp | sed 's|^|src/main.cpp:|' || true
)

if ((failed)); then exit 1; fi
echo "wiring check: passed (one wiring, reached from main alone)"
