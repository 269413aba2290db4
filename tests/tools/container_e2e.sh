#!/bin/sh
# qm-container end to end, as a user runs it: the control module is registered into a registry of
# the test's own, then the container runs off screen.
#   container_e2e.sh REGSVR MODULE CONTAINER SAMPLE WORKDIR CASE
# CASE generated: a generated tree is shown and its screenshot written;
#      file: the sample data tree file is shown and its screenshot written;
#      print: the shown view is printed onto a PDF page, alone and beside a screenshot;
#      failures: bad command lines and properties end with 2, a missing file or a print into a
#      missing folder with 1;
#      click: a click in the fast-navigation mode moves the view before the screenshot, and a
#      host's form template loads.
set -u
regsvr=$1 module=$2 container=$3 sample=$4 work=$5 case=$6

registry=$(mktemp -d)
trap 'rm -rf "$registry"' EXIT
export QUILLMAP_REGISTRY_DIR="$registry"
"$regsvr" "$module" >/dev/null || { echo "registering $module failed"; exit 1; }
"$regsvr" --installation "$module" >/dev/null || { echo "registering the installation failed"; exit 1; }
"$regsvr" --list | grep -q "Quillmap.Installation.1" || { echo "the installation is not listed"; exit 1; }

failed=0
check() { # description, then the test command
  what=$1; shift
  if ! "$@"; then echo "FAILED: $what"; failed=1; fi
}

# Runs the container; leaves its exit status in $rc and its standard output in $out.
run() {
  out=$("$container" "$@" 2>"$work/container-$case.err"); rc=$?
  cat "$work/container-$case.err" >&2
}

# A PNG of the given width and height: the signature, then IHDR's two 32-bit numbers.
is_png() {
  [ -s "$1" ] &&
    [ "$(od -An -tx1 -N8 "$1" | tr -d ' \n')" = 89504e470d0a1a0a ] &&
    [ "$(od -An -tx1 -j16 -N8 "$1" | tr -d ' \n')" = "$(printf '%08x%08x' "$2" "$3")" ]
}

# A PDF of one landscape A4 page: the header, one page object, the page's size in points.
is_landscape_pdf_page() {
  [ "$(head -c 5 "$1")" = "%PDF-" ] &&
    [ "$(grep -a -c '/Type /Page$' "$1")" -eq 1 ] &&
    grep -a -q 'MediaBox \[0 0 842.000000 595.000000\]' "$1"
}

shot="$work/container-$case.png"
pdf="$work/container-$case.pdf"
rm -f "$shot" "$pdf"
case $case in
generated)
  run --nodes 60 --size 320x240 --screenshot "$shot"
  check "exit status $rc" [ "$rc" -eq 0 ]
  check "printed '$out'" [ "$out" = "$shot" ]
  check "a 320x240 PNG" is_png "$shot" 320 240
  ;;
file)
  run --file "$sample" --size 320x240 --set LayoutStyle=0 --screenshot "$shot"
  check "exit status $rc" [ "$rc" -eq 0 ]
  check "a 320x240 PNG" is_png "$shot" 320 240
  ;;
print)
  run --nodes 60 --size 320x240 --print "$pdf"
  check "exit status $rc" [ "$rc" -eq 0 ]
  check "printed '$out'" [ "$out" = "$pdf" ]
  check "a landscape A4 page" is_landscape_pdf_page "$pdf"
  # The tree is on the page: far more than an empty page's few hundred bytes.
  check "a drawn page" [ "$(wc -c <"$pdf")" -gt 4000 ]
  rm -f "$pdf"
  run --file "$sample" --size 320x240 --screenshot "$shot" --print "$pdf"
  check "both: exit status $rc" [ "$rc" -eq 0 ]
  check "both: printed '$out'" [ "$out" = "$(printf '%s\n%s' "$shot" "$pdf")" ]
  check "both: a 320x240 PNG" is_png "$shot" 320 240
  check "both: a landscape A4 page" is_landscape_pdf_page "$pdf"
  ;;
click)
  template=$(dirname "$sample")/control-studio.stream
  run --nodes 60 --size 320x240 --template "$template" --set UIMode=1 --screenshot "$shot"
  check "before: exit status $rc" [ "$rc" -eq 0 ]
  still="$work/container-$case-still.png"
  mv "$shot" "$still"
  run --nodes 60 --size 320x240 --template "$template" --set UIMode=1 --click 280,60 \
    --screenshot "$shot"
  check "after: exit status $rc" [ "$rc" -eq 0 ]
  check "after: a 320x240 PNG" is_png "$shot" 320 240
  differ() { ! cmp -s "$1" "$2"; }
  check "the click moved the view" differ "$still" "$shot"
  run --nodes 10 --template "$work/no-such-template" --screenshot "$shot"
  check "a missing template ends with 1, not $rc" [ "$rc" -eq 1 ]
  ;;
failures)
  run --size 0x0 --screenshot "$shot"
  check "a bad size ends with 2, not $rc" [ "$rc" -eq 2 ]
  run --nodes 10 --set NoSuchProperty=1 --screenshot "$shot"
  check "an unknown property ends with 2, not $rc" [ "$rc" -eq 2 ]
  grep -q "no property 'NoSuchProperty'" "$work/container-$case.err" ||
    check "the unknown property is named" false
  run --nodes 10 --set AnimationSpeed=-1 --screenshot "$shot"
  check "a refused value ends with 2, not $rc" [ "$rc" -eq 2 ]
  run --file "$work/no-such-tree.xml" --screenshot "$shot"
  check "a missing file ends with 1, not $rc" [ "$rc" -eq 1 ]
  check "no screenshot after a failure" [ ! -e "$shot" ]
  run --nodes 10 --print "$work/no-such-folder/page.pdf"
  check "a print into a missing folder ends with 1, not $rc" [ "$rc" -eq 1 ]
  grep -q "cannot write $work/no-such-folder/page.pdf" "$work/container-$case.err" ||
    check "the unwritable page is named" false
  run --print ""
  check "an empty --print ends with 2, not $rc" [ "$rc" -eq 2 ]
  ;;
*)
  echo "unknown case $case"; exit 2 ;;
esac
exit $failed
