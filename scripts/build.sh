#!/usr/bin/env bash
# build.sh release|asan: configures and builds into build/<kind>.
set -euo pipefail
kind=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)
case $kind in
  release) args=(-DCMAKE_BUILD_TYPE=Release) ;;
  asan) args=(-DCMAKE_BUILD_TYPE=Debug -DQUILLMAP_SANITIZE=ON) ;;
  *) echo "usage: build.sh release|asan" >&2; exit 2 ;;
esac
cmake -S "$top" -B "$top/build/$kind" -G Ninja "${args[@]}" >/dev/null
cmake --build "$top/build/$kind" -- -j"$(nproc)"
