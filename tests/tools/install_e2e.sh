#!/usr/bin/env bash
# The run command's installation, end to end: the main job over this build installs into the
# places both programs read when nothing overrides them, and afterwards both start from their own
# paths, with no override set, and open a tree as a user's double-click does.
#   install_e2e.sh TOP BUILD SYSCONFDIR
# The machine part of the registry lives in SYSCONFDIR/quillmap. The test runs in a mount
# namespace of its own in which a scratch folder stands in for SYSCONFDIR, so it leaves the
# machine as it was; the user part goes to the test's own $HOME, $XDG_CONFIG_HOME and
# $XDG_DATA_HOME. Exits 77 (skipped) where no such namespace can be made (not root).
set -u
top=$1 build=$2 sysconf=$3

if [[ -z ${QM_INSTALL_E2E_NS:-} ]]; then
  unshare --mount true 2>/dev/null || { echo "no mount namespace: skipped"; exit 77; }
  QM_INSTALL_E2E_NS=1 exec unshare --mount bash "$0" "$@"
fi

scratch=$(mktemp -d)
trap 'umount "$sysconf" 2>/dev/null; rm -rf "$scratch"' EXIT
mkdir -p "$scratch/etc" "$sysconf" "$scratch/home" "$scratch/trees"
mount --bind "$scratch/etc" "$sysconf" || { echo "cannot mount over $sysconf: skipped"; exit 77; }
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export XDG_RUNTIME_DIR=$scratch/runtime
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
unset QUILLMAP_REGISTRY_DIR DISPLAY WAYLAND_DISPLAY
# The programs are this build's; their leaks are the unit tests' business.
export ASAN_OPTIONS=detect_leaks=0

failed=0
check() { # description, then the test command
  local what=$1
  shift
  if ! "$@"; then
    echo "FAILED: $what"
    failed=1
  fi
}

# The main job as the run command starts it (without a display: its picture under Xvfb).
bash "$top/scripts/main-job.sh" "$build" >"$scratch/main-job.log" 2>&1 ||
  { cat "$scratch/main-job.log"; echo "FAILED: the main job"; exit 1; }

check "the machine part is in $sysconf/quillmap" test -s "$scratch/etc/quillmap/machine.qmreg"
check "the classes are under XDG_CONFIG_HOME" test -s "$XDG_CONFIG_HOME/quillmap/classes.qmreg"
for p in viewer studio; do
  entry=$XDG_DATA_HOME/applications/quillmap-$p.desktop
  check "the $p's desktop entry starts the program" \
    grep -qxF "Exec=\"$build/bin/quillmap-$p\" %f" "$entry"
  check "the $p's desktop entry opens trees" \
    grep -qxF "MimeType=application/x-quillmap-tree;" "$entry"
  check "the $p's MIME package matches *.qmk" \
    grep -qF '<glob pattern="*.qmk"/>' "$XDG_DATA_HOME/mime/packages/quillmap-$p.xml"
done

# From here on the programs run as a user starts them: from their paths, off screen.
export QT_QPA_PLATFORM=offscreen
cp "$top/data/sample.qmk" "$scratch/trees/sample.qmk"

# The viewer prints the tree; with no printer it writes the PDF beside it. Any message about the
# installation or the file would wait for an answer, so a time limit ends a failed start.
timeout 120 "$build/bin/quillmap-viewer" -p "$scratch/trees/sample.qmk" \
  >"$scratch/viewer.log" 2>&1
rc=$?
check "the viewer ended by itself (status $rc)" test "$rc" -ne 124
check "the viewer opened the tree and printed it" test -s "$scratch/trees/sample.pdf"

# The studio opens the tree to print it on a printer that is not there, then ends. It registers
# its file type only after it found its installation, here into a data folder of its own.
XDG_DATA_HOME=$scratch/studio-data timeout 120 "$build/bin/quillmap-studio" \
  -pt "$scratch/trees/sample.qmk" "no such printer" >"$scratch/studio.log" 2>&1
rc=$?
check "the studio ended by itself (status $rc)" test "$rc" -ne 124
check "the studio found its installation" \
  test -s "$scratch/studio-data/applications/quillmap-studio.desktop"

if [[ $failed != 0 ]]; then
  cat "$scratch/main-job.log" "$scratch/viewer.log" "$scratch/studio.log"
fi
exit $failed
