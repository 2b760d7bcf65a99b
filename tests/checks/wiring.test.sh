#!/usr/bin/env bash
# Nothing below `main` can reach a process-wide service object: the real parts are built in
# src/wiring/ (linked by the client alone, included by main.cpp alone), and no other source file
# holds a static, global or lazily built service object.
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

if ((failed)); then exit 1; fi
echo "wiring check: passed (one wiring, reached from main alone)"
