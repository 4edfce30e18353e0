#!/usr/bin/env bash
# Installs what is missing, builds the front-end and the desktop program, then starts the program.
# An optional PDF path (absolute or relative to the current folder) is opened in it.
set -euo pipefail
arguments=()
for argument in "$@"; do
  if [ -e "$argument" ]; then
    arguments+=("$(realpath -- "$argument")")
  else
    arguments+=("$argument")
  fi
done
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
npm run build --silent
cmake -S shell -B build/shell -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/shell --parallel 4 --target brisel-pdf
exec build/shell/brisel-pdf ${arguments[@]+"${arguments[@]}"}
