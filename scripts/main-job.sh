#!/usr/bin/env bash
# main-job.sh BUILD [viewer]: the main job over a finished build. Installs the programs where they
# look for their installation when nothing overrides it: the modules, the authoring program's
# install paths and the viewing program's machine key into the registry (the machine part in the
# installation's configuration folder, which needs root; the user part under $XDG_CONFIG_HOME),
# and the desktop entries and the MIME type of .qmk files under $XDG_DATA_HOME, so that a tree
# opens from the file manager and both programs start from their own paths from then on. Then it
# starts Quillmap Studio (or, with `viewer`, Quillmap Viewer) on the bundled sample tree: in its
# window when there is a display; without one, under Xvfb, saved as studio.png (viewer.png) in
# the build folder, whose path it prints. QUILLMAP_REGISTRY_DIR, when set, puts the registry
# there instead (tests use it).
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

# Registers the modules and writes both programs' installation into the registry in use.
register() {
  for m in "$build"/modules/*.so; do
    "$build/tools/qm-regsvr" "$m"
  done
  # The installation around the control module: its folder holds the property pages' help.
  "$build/tools/qm-regsvr" --installation "$build/modules/libarbrix.so"
  "$build/tools/qm-regsvr" --studio-install "$top/data"
  "$build/tools/qm-regsvr" --viewer-install
}

# desktop_entry PACKAGE NAME DESCRIPTION: the program's desktop entry and the MIME type it opens,
# as the program writes them at its start (so its first start finds them in place).
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
[[ $data_home == /* ]] || data_home=$HOME/.local/share
desktop_entry() {
  local package=$1 name=$2 description=$3 exe=$build/bin/$1
  mkdir -p "$data_home/mime/packages" "$data_home/applications"
  cat >"$data_home/mime/packages/$package.xml" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<mime-info xmlns="http://www.freedesktop.org/standards/shared-mime-info">
  <mime-type type="application/x-quillmap-tree">
    <comment>$description</comment>
    <glob pattern="*.qmk"/>
  </mime-type>
</mime-info>
EOF
  # The Exec line quotes the path; its reserved characters are escaped, '%' doubled.
  local quoted
  quoted=$(printf '%s' "$exe" | sed -e 's/[\\"`$]/\\&/g' -e 's/%/%%/g' -e 's/\\/\\\\/g')
  cat >"$data_home/applications/$package.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=$name
Exec="$quoted" %f
MimeType=application/x-quillmap-tree;
EOF
  echo "$data_home/applications/$package.desktop"
}

register
desktop_entry quillmap-viewer "Corvane Quillmap Viewer" "Quillmap"
desktop_entry quillmap-studio "Quillmap Studio" "Quillmaps"
# The desktop reads both through caches; where their tools are installed they are rebuilt.
if command -v update-mime-database >/dev/null; then
  update-mime-database "$data_home/mime" || true
fi
if command -v update-desktop-database >/dev/null; then
  update-desktop-database "$data_home/applications" || true
fi

sample=$top/data/sample.qmk
if [[ -n ${DISPLAY:-} ]]; then
  "$build/bin/quillmap-$program" "$sample"
else
  runtime=$(mktemp -d)
  trap 'rm -rf "$runtime"' EXIT
  chmod 700 "$runtime"
  # The picture-taking program runs the studio or viewer inside itself, and a program registers
  # itself as the opener of trees at its start: it gets a registry and desktop folders of its
  # own, so the installation keeps naming the real programs.
  export QUILLMAP_REGISTRY_DIR=$build/registry XDG_DATA_HOME=$runtime/data
  mkdir -p "$QUILLMAP_REGISTRY_DIR"
  register >/dev/null
  shot=(--out "$build/$program.png" --open "$sample")
  [[ $program == viewer ]] && shot+=(--library "$build/bin/Library")
  XDG_RUNTIME_DIR=$runtime QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x900x24" \
    "$build/tools/qm-$program-shot" "${shot[@]}"
fi
