#!/usr/bin/env bash
# Runs every test from a fresh checkout: installs what is missing, builds the front-end and the shell,
# then runs the node unit tests, the Chromium page tests, the shell's GoogleTest suites and the
# desktop tests against the real program under Xvfb and a private session bus.
set -euo pipefail
cd "$(dirname "$0")/.."
shopt -s globstar nullglob

bash scripts/bootstrap.sh
# Lint first: a finding fails in seconds, before the builds and the long suites.
bash scripts/lint-web.sh
npm run build --silent

# A test file that hangs fails after this long instead of holding CI; each file bounds its own steps
# more tightly, this is the backstop for a whole file on a slow machine.
TEST_TIMEOUT_MS=600000

unit_tests=(tests/unit/**/*.test.js)
if [ "${#unit_tests[@]}" -gt 0 ]; then
  echo "== node unit tests"
  node --test --test-timeout="$TEST_TIMEOUT_MS" "${unit_tests[@]}"
fi

browser_tests=(tests/browser/**/*.test.js)
if [ "${#browser_tests[@]}" -gt 0 ]; then
  echo "== Chromium page tests"
  node --test --test-concurrency=4 --test-timeout="$TEST_TIMEOUT_MS" "${browser_tests[@]}"
fi

if [ -f shell/CMakeLists.txt ]; then
  echo "== shell build and GoogleTest"
  cmake -S shell -B build/shell -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  cmake --build build/shell --parallel "$(nproc)"
  echo "== shell lint: clang-format layout and clang-tidy naming"
  bash scripts/lint-shell.sh build/shell
  ctest --test-dir build/shell --output-on-failure --timeout 300
fi

echo "== fuzzing: update feed, request paths, command calls, launch hand-over (30 s each, side by side)"
bash scripts/fuzz.sh 30

desktop_tests=(tests/desktop/**/*.test.js)
if [ "${#desktop_tests[@]}" -gt 0 ]; then
  echo "== desktop tests (real program, Xvfb, private session bus)"
  xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
    node --test --test-concurrency=1 --test-timeout="$TEST_TIMEOUT_MS" "${desktop_tests[@]}"
fi
echo "== all tests passed"
