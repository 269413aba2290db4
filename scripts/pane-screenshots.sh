#!/usr/bin/env bash
# pane-screenshots.sh BUILD OUTDIR: under Xvfb, the pane gallery at scale factors 1 and 2, saved
# as OUTDIR/panes-1x.png and OUTDIR/panes-2x.png for a person to look at. Uses a registry of its
# own.
set -euo pipefail
build=$1
outdir=$2
mkdir -p "$outdir"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QUILLMAP_REGISTRY_DIR=$scratch/registry XDG_RUNTIME_DIR=$scratch/run
export XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
mkdir -p "$QUILLMAP_REGISTRY_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# A sanitizer build: the display libraries keep memory to the end, which is no fault here.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=0}
for scale in 1 2; do
  size=1280x900
  [ "$scale" = 2 ] && size=2560x1800
  QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=$scale xvfb-run -a -s "-screen 0 ${size}x24" \
    "$build/tools/qm-pane-gallery" --out "$outdir/panes-${scale}x.png"
done
