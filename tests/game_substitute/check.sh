#!/usr/bin/env bash
# Runs the substitute game as a real process and checks what the launcher relies on.
# Usage: check.sh BUILD_DIR
set -uo pipefail

build="$(cd "${1:?usage: check.sh BUILD_DIR}" && pwd)"
install_game="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools/game" && pwd)/install-game.sh"
work="$(mktemp -d)"
work="$(cd "$work" && pwd -P)"
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill -KILL "$pid" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

failures=0
check() {  # NAME EXPECTED ACTUAL
  if [[ "$2" == "$3" ]]; then
    echo "ok   $1"
  else
    echo "FAIL $1"
    echo "     expected: $(printf '%q' "$2")"
    echo "     actual:   $(printf '%q' "$3")"
    failures=$((failures + 1))
  fi
}
check_contains() {  # NAME FILE TEXT...
  local name="$1" file="$2" text
  shift 2
  for text in "$@"; do
    if grep -qF -- "$text" "$file" 2>/dev/null; then echo "ok   $name: $text"; else
      echo "FAIL $name: $file lacks $(printf '%q' "$text")"
      failures=$((failures + 1))
    fi
  done
}
# A fresh game folder NAME with the config text CONFIG (none when empty); prints the executable.
make_game() {
  local folder="$work/$1"
  VELMORA_BUILD="$build" "$install_game" "$folder" || exit 1
  [[ -z "$2" ]] || printf '%s' "$2" >"$folder/substitute-game.json"
  echo "$folder/Vintagestory.exe"
}
wait_for_file() {  # FILE: up to 10 s
  local tries
  for ((tries = 0; tries < 200; tries++)); do
    [[ -e "$1" ]] && return 0
    sleep 0.05
  done
  return 1
}

# --version: name | config | exact output | exit status
version_cases=(
  'default||1.21.6\n|0'
  'blank lines and spaces|{"version":{"output":"\n\n   1.20.4  \n"}}|\n\n   1.20.4  \n|0'
  'exit code|{"version":{"output":"1.0\n","exitCode":3}}|1.0\n|3'
  'config of the wrong type|{"version":{"exitCode":"zero"}}||2'
)
index=0
for case in "${version_cases[@]}"; do
  IFS='|' read -r name config expected status <<<"$case"
  exe="$(make_game "version-$index" "$config")"
  output="$("$exe" --version 2>/dev/null; echo "rc=$?")"
  printf -v wanted "${expected}rc=%s" "$status"
  check "--version $name" "$wanted" "$output"
  index=$((index + 1))
done

exe="$(make_game version-flood '{"version":{"floodBytes":200000,"output":"9.9\n"}}')"
"$exe" --version >"$work/flood.out"
check "--version flood size" "200004" "$(stat -c %s "$work/flood.out")"
check "--version flood ends with the version" "9.9" "$(tail -n 1 "$work/flood.out")"

exe="$(make_game version-hang '{"version":{"hang":true,"output":"2.0\n"}}')"
"$exe" --version >"$work/hang.out" &
hang_pid=$!
started+=("$hang_pid")
sleep 0.5
check "--version hang keeps running" "running" "$(kill -0 "$hang_pid" 2>/dev/null && echo running)"
check "--version hang wrote its output" "2.0" "$(cat "$work/hang.out")"
kill -KILL "$hang_pid"
wait "$hang_pid" 2>/dev/null

# Game run with every option, a short timer and existing settings with a broken section.
exe="$(make_game game-run '{"game":{"exitAfterMs":300,"exitCode":7,"stdoutLines":["out 1","out 2","out 3"],"stderrLines":["err 1"]}}')"
data="$work/profile with space"
mkdir -p "$data" "$work/cwd"
printf '%s' '{"intSettings":{"fov":90},"floatSettings":{"scale":1.5},"extra":[1,2],"stringSettings":"broken"}' \
  >"$data/fplayclientsettings.json"
(cd "$work/cwd" && exec "$exe" --dataPath "$data" free1 --connect "host:42420" --pw "p w" "two words" >"$work/game.out" 2>&1) &
game_pid=$!
started+=("$game_pid")
wait "$game_pid"
check "game exit code" "7" "$?"
check "game output order in one file" "$(printf 'out 1\nerr 1\nout 2\nout 3\n')" "$(cat "$work/game.out"; echo)"
expected_record='{"argv":["--dataPath","'"$data"'","free1","--connect","host:42420","--pw","p w","two words"],'
expected_record+='"dataPath":"'"$data"'","connect":"host:42420","pw":"p w","free":["free1","two words"],'
expected_record+='"pid":'"$game_pid"',"cwd":"'"$work/cwd"'"}'
check "game argument record" "$expected_record" "$(cat "$data/substitute-game-args.json")"
check_contains "game client log" "$data/Logs/client-main.log" "Client logger started" "Connecting to host:42420"
check_contains "game settings rewrite" "$data/fplayclientsettings.json" \
  '"boolSettings": {}' '"extra": [' '"fov": 90' '"scale": 1.5' '"stringListSettings": {}' \
  '"stringSettings": {' '"substituteLastExit": "20'
check "game leaves no temporary files" "" "$(find "$data" -name '*.tmp')"

# Game run without --dataPath: the default data folder, the second record, the defaults.
exe="$(make_game game-default '{"game":{"exitAfterMs":100}}')"
XDG_CONFIG_HOME="$work/xdg" VS_SUBSTITUTE_RECORD="$work/second/record.json" "$exe" --connect 10.0.0.1 \
  >"$work/default.out" 2>"$work/default.err"
check "default exit code" "0" "$?"
default_data="$work/xdg/VintagestoryData"
check "default second record equals the first" "$(cat "$default_data/substitute-game-args.json")" \
  "$(cat "$work/second/record.json" 2>/dev/null)"
check_contains "default record" "$work/second/record.json" '"dataPath":null' '"pw":null' '"free":[]'
# The default install holds the UTF-16 name, so the game rewrites the file the launcher uses for it.
check_contains "default settings created" "$default_data/fplayclientsettings.json" \
  '"floatSettings": {}' '"intSettings": {}' '"substituteLastExit"'
check "no settings under the other name" "absent" "$([[ -e "$default_data/clientsettings.json" ]] || echo absent)"
check "the game makes its Cache folder" "folder" "$([[ -d "$default_data/Cache" ]] && echo folder)"
check_contains "default console output" "$work/default.out" "Client logger started"
check_contains "default console errors" "$work/default.err" "Warning"

# Running forever until SIGTERM, with a damaged settings file under the other name.
exe="$(make_game game-forever '{"game":{"runForever":true,"exitAfterMs":50,"exitCode":5,"clientSettingsName":"fplayclientsettings.json"}}')"
data="$work/forever"
mkdir -p "$data"
printf '{oops' >"$data/fplayclientsettings.json"
"$exe" --dataPath "$data" >/dev/null 2>&1 &
forever_pid=$!
started+=("$forever_pid")
wait_for_file "$data/Logs/client-main.log"
sleep 0.3
check "runForever ignores the timer" "running" "$(kill -0 "$forever_pid" 2>/dev/null && echo running)"
kill -TERM "$forever_pid"
wait "$forever_pid"
check "SIGTERM exit code" "5" "$?"
check_contains "SIGTERM settings rewrite" "$data/fplayclientsettings.json" \
  '"boolSettings": {}' '"stringSettings": {' '"substituteLastExit": "20'

# The installed library decides the client settings file name the launcher picks.
make_game lib-default "" >/dev/null
cmp -s "$build/tools/game/VintagestoryLib.dll" "$work/lib-default/VintagestoryLib.dll"
check "install copies the UTF-16 library" "0" "$?"
VELMORA_BUILD="$build" "$install_game" "$work/lib-plain" --plain-lib
cmp -s "$build/tools/game/VintagestoryLib-plain.dll" "$work/lib-plain/VintagestoryLib.dll"
check "install --plain-lib copies the plain library" "0" "$?"
cp "$work/game-default/substitute-game.json" "$work/lib-plain/"
"$work/lib-plain/Vintagestory.exe" --dataPath "$work/plain-data" >/dev/null 2>&1
check_contains "plain library: clientsettings.json" "$work/plain-data/clientsettings.json" '"substituteLastExit"'

# Games sharing one data folder write the same files at the same moments; none of them may fail for it.
exe="$(make_game game-shared '{"game":{"exitAfterMs":0}}')"
shared_data="$work/shared-data"
failed_games=0
for ((round = 0; round < 20; round++)); do
  pids=()
  for ((game = 0; game < 4; game++)); do
    "$exe" --dataPath "$shared_data" >/dev/null 2>>"$work/shared.err" &
    pids+=("$!")
    started+=("$!")
  done
  for pid in "${pids[@]}"; do wait "$pid" || failed_games=$((failed_games + 1)); done
done
check "games on one data folder: none failed $(head -c 200 "$work/shared.err")" "0" "$failed_games"
check "games on one data folder: no temporary left" "" "$(find "$shared_data" -name '*.tmp')"

if ((failures > 0)); then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all checks passed"
