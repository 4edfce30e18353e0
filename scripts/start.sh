#!/usr/bin/env bash
# Installs what is missing, then serves the front-end on the loopback host for a browser.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/bootstrap.sh
echo "Brisel PDF: open http://127.0.0.1:8765/ in a browser"
exec npm run dev --silent
