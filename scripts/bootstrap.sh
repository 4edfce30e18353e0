#!/usr/bin/env bash
# Installs what building, running and testing need: Debian packages, then the npm packages of the lock
# file. Idempotent and quick when everything is already there. Works as root or through sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

DEBIAN_PACKAGES=(
  # front-end tests
  chromium chromium-driver poppler-utils qpdf jbig2dec
  # desktop program
  cmake g++ pkg-config libgtk-3-dev libwebkit2gtk-4.1-dev nlohmann-json3-dev libbrotli-dev
  libsodium-dev libcurl4-openssl-dev libspdlog-dev libgtest-dev libgmock-dev brotli
  # desktop tests
  xvfb xauth dbus dbus-daemon dbus-x11 xdotool x11-utils x11-apps webkit2gtk-driver minisign
  # sandbox of the page process (WebKit runs it in bubblewrap, its bus through xdg-dbus-proxy)
  bubblewrap xdg-dbus-proxy
  # update service tests (local HTTPS server)
  openssl
  # fuzz targets of the shell (libFuzzer)
  clang libclang-rt-14-dev
  # layout and naming checks of the shell (the same version as clang)
  clang-format-14 clang-tidy-14
)

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# One query for all packages (a start with everything installed should not wait for dozens of them).
installed=" $(dpkg-query -W -f='${db:Status-Status}:${Package} ' "${DEBIAN_PACKAGES[@]}" 2>/dev/null || true) "
missing=()
for package in "${DEBIAN_PACKAGES[@]}"; do
  [[ "$installed" == *" installed:$package "* ]] || missing+=("$package")
done
if [ "${#missing[@]}" -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  as_root apt-get update -qq
  as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm ci only when the lock file changed since the last install.
stamp=node_modules/.bootstrap-lock-hash
lock_hash=$(sha256sum package-lock.json | cut -d' ' -f1)
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$lock_hash" ]; then
  npm ci --no-audit --no-fund
  echo "$lock_hash" > "$stamp"
fi
