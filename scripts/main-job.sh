#!/usr/bin/env bash
# The main job over a finished build: registers the built modules into a registry of its own and
# prints what was registered, then draws a sample 200-node tree to sample.png in the build folder
# and prints the picture's path.
set -euo pipefail
build=$1
export QUILLMAP_REGISTRY_DIR=${QUILLMAP_REGISTRY_DIR:-$build/registry}
mkdir -p "$QUILLMAP_REGISTRY_DIR"
shopt -s nullglob
mods=("$build"/modules/*.so)
if ((${#mods[@]} == 0)); then
  echo "no modules built yet"
else
  for m in "${mods[@]}"; do
    "$build/tools/qm-regsvr" "$m"
  done
  "$build/tools/qm-regsvr" --list
fi
"$build/tools/qm-render" --nodes 200 --out "$build/sample.png"
