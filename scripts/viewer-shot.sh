#!/usr/bin/env bash
# viewer-shot.sh BUILD OUT.png FILE [--spotlight TEXT]: under Xvfb, the viewing program with FILE
# open, saved as a picture for a person to look at. Uses a registry of its own.
set -euo pipefail
build=$(cd "$1" && pwd)
out=$(realpath -m "$2")
file=$(realpath "$3")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
export QUILLMAP_REGISTRY_DIR=$scratch/registry XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/run XDG_CONFIG_HOME=$scratch/config
mkdir -p "$QUILLMAP_REGISTRY_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build/tools/qm-regsvr" "$build"/modules/*.so >/dev/null
"$build/tools/qm-regsvr" --viewer-install >/dev/null
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
  "$build/tools/qm-viewer-shot" --out "$out" --open "$file" --library "$build/bin/Library" "${@:4}"
