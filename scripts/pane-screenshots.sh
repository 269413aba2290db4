#!/usr/bin/env bash
# pane-screenshots.sh BUILD OUTDIR: under Xvfb, at scale factors 1 and 2, the pane gallery
# (OUTDIR/panes-1x.png), the authoring program with its three property bars docked beside a tree
# and two differing topics selected (OUTDIR/properties-1x.png), and Find and Replace over the tree
# on its Text and Color pages (OUTDIR/find-text-1x.png, OUTDIR/find-color-1x.png), the same with
# 2x, for a person to look at. Uses a registry of its own.
set -euo pipefail
build=$1
outdir=$2
top=$(cd "$(dirname "$0")/.." && pwd)
mkdir -p "$outdir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QUILLMAP_REGISTRY_DIR=$scratch/registry XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$QUILLMAP_REGISTRY_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A sanitizer build: the display libraries keep memory to the end, which is no fault here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
"$build/tools/qm-regsvr" "$build"/modules/*.so >/dev/null
"$build/tools/qm-regsvr" --studio-install "$top/data" >/dev/null
for scale in 1 2; do
  size=1280x900
  [ "$scale" = 2 ] && size=2560x1800
  shoot() {
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${size}x24" "$@"
  }
  shoot "$build/tools/qm-pane-gallery" --out "$outdir/panes-${scale}x.png"
  shoot "$build/tools/qm-studio-shot" --out "$outdir/properties-${scale}x.png" --panes
  shoot "$build/tools/qm-studio-shot" --out "$outdir/find-text-${scale}x.png" --find 0
  shoot "$build/tools/qm-studio-shot" --out "$outdir/find-color-${scale}x.png" --find 1
done
