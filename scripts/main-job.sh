#!/usr/bin/env bash
# The main job over a finished build: registers the built modules into a registry of its own and
# prints what was registered, then draws a sample 200-node tree to sample.png in the build folder
# and prints the picture's path. Last, the test container hosts the control on the sample data
# tree: in a window the user closes when there is a display, else off screen into container.png
# in the build folder, whose path it prints.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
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
  # The installation around the control module: its folder holds the property pages' help.
  if [[ -f "$build/modules/libarbrix.so" ]]; then
    "$build/tools/qm-regsvr" --installation "$build/modules/libarbrix.so"
  fi
  "$build/tools/qm-regsvr" --list
fi
"$build/tools/qm-render" --nodes 200 --out "$build/sample.png"
if ((${#mods[@]} > 0)); then
  if [[ -n ${DISPLAY:-} ]]; then
    "$build/tools/qm-container" --file "$top/data/sample-tree.xml"
  else
    "$build/tools/qm-container" --file "$top/data/sample-tree.xml" \
      --screenshot "$build/container.png"
  fi
fi
