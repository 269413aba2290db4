#!/usr/bin/env bash
# The main job over a finished build: installs the modules and the authoring program's install
# paths into a registry of its own (the build folder's), then starts Quillmap Studio on the
# bundled sample tree: in its window when there is a display; without one, under Xvfb, saved as
# studio.png in the build folder, whose path it prints.
set -euo pipefail
build=$1
top=$(cd "$(dirname "$0")/.." && pwd)
export QUILLMAP_REGISTRY_DIR=${QUILLMAP_REGISTRY_DIR:-$build/registry}
mkdir -p "$QUILLMAP_REGISTRY_DIR"
for m in "$build"/modules/*.so; do
  "$build/tools/qm-regsvr" "$m"
done
# The installation around the control module: its folder holds the property pages' help.
"$build/tools/qm-regsvr" --installation "$build/modules/libarbrix.so"
"$build/tools/qm-regsvr" --studio-install "$top/data"
"$build/tools/qm-regsvr" --viewer-install
if [[ -n ${DISPLAY:-} ]]; then
  "$build/bin/quillmap-studio" "$top/data/sample.qmk"
else
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tools/qm-studio-shot" --out "$build/studio.png" --open "$top/data/sample.qmk"
fi
