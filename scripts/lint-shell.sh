#!/usr/bin/env bash
# Checks the shell's C++ against the committed .clang-format layout and the .clang-tidy naming rule, and
# fails on any finding. Reads the compile commands of a configured shell build (default build/shell, which
# CMake writes with CMAKE_EXPORT_COMPILE_COMMANDS); the fuzz targets, a project of their own, are checked
# with their include paths given here.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${1:-build/shell}

if [ ! -f "$build_dir/compile_commands.json" ]; then
  echo "lint-shell: $build_dir/compile_commands.json is missing: configure the shell build first" >&2
  exit 1
fi
mapfile -t sources < <(git ls-files 'shell/*.cpp' 'shell/*.hpp')

echo "lint-shell: clang-format on ${#sources[@]} files"
clang-format-14 --dry-run --Werror "${sources[@]}"

echo "lint-shell: clang-tidy naming"
# Only the shell's own sources: the generated asset table under the build folder is not ours to name.
# Findings go to standard output; standard error only counts the warnings left out from system headers.
run-clang-tidy-14 -p "$build_dir" -quiet -j "$(nproc)" "^$PWD/shell/" 2>/dev/null
mapfile -t fuzz_sources < <(git ls-files 'shell/fuzz/*.cpp')
# shellcheck disable=SC2046 # the include flags are separate words
clang-tidy-14 --quiet "${fuzz_sources[@]}" -- -std=c++20 -Ishell/src $(pkg-config --cflags gio-2.0) 2>/dev/null
echo "lint-shell: clean"
