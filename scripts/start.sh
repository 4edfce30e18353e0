#!/usr/bin/env bash
# Installs what is missing, builds what changed (the front-end, the desktop program), then starts the
# program. Optional PDF paths (absolute or relative to the current folder) are opened in it, in order.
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

# The front-end is built again only when its sources, the lock file or the built page changed since the
# last build made here: the stamp holds a digest of the sources and of the built index page.
web_sources_digest() {
  { find web -path web/dist -prune -o -type f -print0 | LC_ALL=C sort -z | xargs -0 sha256sum
    sha256sum package-lock.json; } | sha256sum | cut -d' ' -f1
}
built_page_digest() {
  if [ -f web/dist/index.html ]; then sha256sum web/dist/index.html | cut -d' ' -f1; fi
}
stamp=build/web-dist.stamp
mkdir -p build
if [ "$(cat "$stamp" 2>/dev/null)" != "$(web_sources_digest) $(built_page_digest)" ]; then
  npm run build --silent
  echo "$(web_sources_digest) $(built_page_digest)" > "$stamp"
fi

# CMake decides what to compile, compress and link again. It configures itself again when its files change;
# configure here only until the program's target exists (it needs the built front-end).
if [ ! -d build/shell/CMakeFiles/brisel-pdf.dir ]; then
  cmake -S shell -B build/shell -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build build/shell --parallel 4 --target brisel-pdf
exec build/shell/brisel-pdf ${arguments[@]+"${arguments[@]}"}
