#!/usr/bin/env bash
# studio-shot.sh BUILD OUT.png [--open FILE | --menu N | --rubber | --panes]: under Xvfb, the
# authoring program with a new document and its context menu open (or main menu pop-up N, or a
# node being dragged with Alt behind its rubber line, or FILE opened, or the three property bars
# with two topics selected), saved as a picture for a person to look at. Uses a registry of its
# own.
set -euo pipefail
build=$1
out=$2
top=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QUILLMAP_REGISTRY_DIR=$scratch/registry XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config
mkdir -p "$QUILLMAP_REGISTRY_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/tools/qm-regsvr" "$build"/modules/*.so >/dev/null
"$build/tools/qm-regsvr" --studio-install "$top/data" >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tools/qm-studio-shot" --out "$out" "${@:3}"
