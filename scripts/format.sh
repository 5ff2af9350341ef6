#!/usr/bin/env bash
# Formats every C++ file of the program, its tests, benchmarks and fuzz targets as
# .clang-format says (the test "format" checks it).
set -euo pipefail
cd "$(dirname "$0")/.."
find src tests bench fuzz \( -name '*.cpp' -o -name '*.h' \) -print0 | xargs -0 clang-format -i --style=file
