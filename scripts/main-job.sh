#!/usr/bin/env bash
# main-job.sh BUILD [viewer]: the main job over a finished build. Installs the modules, the
# authoring program's install paths and the viewing program's machine key into a registry of its
# own (the build folder's), then starts Quillmap Studio (or, with `viewer`, Quillmap Viewer) on
# the bundled sample tree: in its window when there is a display; without one, under Xvfb, saved
# as studio.png (viewer.png) in the build folder, whose path it prints.
set -euo pipefail
build=$(cd "$1" && pwd)
program=${2:-studio}
top=$(cd "$(dirname "$0")/.." && pwd)
case $program in
  studio | viewer) ;;
  *)
    echo "usage: main-job.sh BUILD [viewer]" >&2
    exit 2
    ;;
esac
export QUILLMAP_REGISTRY_DIR=${QUILLMAP_REGISTRY_DIR:-$build/registry}
mkdir -p "$QUILLMAP_REGISTRY_DIR"
for m in "$build"/modules/*.so; do
  "$build/tools/qm-regsvr" "$m"
done
# The installation around the control module: its folder holds the property pages' help.
"$build/tools/qm-regsvr" --installation "$build/modules/libarbrix.so"
"$build/tools/qm-regsvr" --studio-install "$top/data"
"$build/tools/qm-regsvr" --viewer-install
sample=$top/data/sample.qmk
if [[ -n ${DISPLAY:-} ]]; then
  "$build/bin/quillmap-$program" "$sample"
else
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  chmod 700 "$runtime"
  shot=(--out "$build/$program.png" --open "$sample")
  [[ $program == viewer ]] && shot+=(--library "$build/bin/Library")
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tools/qm-$program-shot" "${shot[@]}"
fi
