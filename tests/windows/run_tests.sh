#!/usr/bin/env bash
# Runs the Windows build's C++ tests under Wine, in the Wine prefix of that build folder, after printing which tests
# were left out. Run it inside the tests' namespaces: tests/run_isolated.sh tests/windows/run_tests.sh WINDOWS_BUILD
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
windows=$(cd "$1" && pwd)
export WINEPREFIX="$windows/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
"$here/wine_prefix.sh" "$WINEPREFIX"
echo "== Windows tests left out:"
sed 's/^/   /' "$windows/tests-left-out.txt"
status=0
wine "$windows/velmora_tests_windows.exe" --gtest_brief=1 || status=$?
wineserver -k 2>/dev/null || true
exit $status
