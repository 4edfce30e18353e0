#!/usr/bin/env bash
# Lints the front-end, its tests, benchmarks and scripts: ESLint's rules, then Prettier's formatting
# (files listed in .prettierignore are left out). Fails on any finding.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "== ESLint"
npx --no-install eslint --max-warnings=0 .
echo "== Prettier"
npx --no-install prettier --check --log-level=warn .
