#!/bin/bash
# Makes the browser clipboard fixtures: serves site/ on 127.0.0.1:8765, opens
# docs/page.html in a browser on a display of its own, selects the whole page, copies it and
# saves every MIME type on the clipboard with qm-clipdump into firefox-esr/ or chromium/.
#
#   tests/data/clipboard/make-fixtures.sh BUILD_DIR firefox-esr|chromium
#
# Needs Xvfb (xvfb-run), xdotool, Python 3 and the browser. Run it from anywhere.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
browser=$2
if [ -z "${DISPLAY:-}" ] || [ "${QM_CLIPDUMP_INNER:-}" != 1 ]; then
    exec env QM_CLIPDUMP_INNER=1 xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$browser"
fi

port=8765
url="http://127.0.0.1:$port/docs/page.html"
scratch=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    # A browser's helper processes may still write into its profile for a moment.
    rm -rf "$scratch" 2>/dev/null || { sleep 2; rm -rf "$scratch"; }
}
trap cleanup EXIT

python3 -m http.server "$port" --bind 127.0.0.1 --directory "$here/site" \
    >"$scratch/server.log" 2>&1 &
pids+=($!)

case "$browser" in
firefox-esr)
    mkdir -p "$scratch/profile"
    cat >"$scratch/profile/user.js" <<'PREFS'
user_pref("browser.shell.checkDefaultBrowser", false);
user_pref("browser.startup.homepage_override.mstone", "ignore");
user_pref("startup.homepage_welcome_url", "");
user_pref("browser.aboutwelcome.enabled", false);
user_pref("datareporting.policy.dataSubmissionEnabled", false);
user_pref("toolkit.telemetry.reportingpolicy.firstRun", false);
user_pref("trailhead.firstrun.didSeeAboutWelcome", true);
PREFS
    firefox-esr --no-remote --new-instance --profile "$scratch/profile" "$url" \
        >"$scratch/browser.log" 2>&1 &
    pids+=($!)
    class=firefox
    ;;
chromium)
    chromium --no-sandbox --user-data-dir="$scratch/profile" --no-first-run \
        --no-default-browser-check --disable-gpu --password-store=basic "$url" \
        >"$scratch/browser.log" 2>&1 &
    pids+=($!)
    class=chromium
    ;;
*)
    echo "unknown browser $browser" >&2
    exit 2
    ;;
esac

# Wait for the window and for the page to load, then select all and copy.
window=$(xdotool search --sync --onlyvisible --class "$class" | head -n1)
sleep 8
xdotool windowfocus --sync "$window" || true
xdotool mousemove --window "$window" 400 400 click 1
sleep 1
xdotool key --clearmodifiers ctrl+a
sleep 1
xdotool key --clearmodifiers ctrl+c
sleep 2

out="$here/$browser"
rm -rf "$out"
QT_QPA_PLATFORM=xcb "$build/tools/qm-clipdump" --out "$out"
"$browser" --version >"$out/VERSION" 2>/dev/null || true
echo "$url" >"$out/URL"
