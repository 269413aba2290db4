#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times a published tree page in headless Chromium, served on 127.0.0.1.

    page_first_frame.py SITE PAGE RUNS

serves the folder SITE and opens PAGE in a new tab RUNS times, with the browser's cache off, and
prints one JSON object a run: when each step of the page's first showing ended, in milliseconds
from the navigation's start ("fetched", "begun", "read", "laidOut", "pictures", "drawn"), and
"frame", the next animation frame after the tree was drawn: the first frame that shows it.
Exits 77 when no Chromium is installed.
"""

import json
import os
import sys
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

from driver import Browser, BrowserError, Server, find_chromium  # noqa: E402

TIMINGS = """
Quillmap.views[0].ready.then(function(ready) {
    return new Promise(function(resolve) {
        requestAnimationFrame(function() {
            var t = Object.assign({}, Quillmap.views[0].timings || {});
            t.fetched = Quillmap.views[0].fetched;
            t.frame = performance.now();
            t.ready = ready;
            resolve(t);
        });
    });
})
"""


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    site, page_name, runs = sys.argv[1], sys.argv[2], int(sys.argv[3])
    if not find_chromium():
        print("no Chromium installed", file=sys.stderr)
        return 77
    with Server({"/": site}) as server, Browser(width=1024, height=768) as browser:
        url = server.url("/" + urllib.parse.quote(page_name))
        for _ in range(runs):
            page = browser.open("about:blank")
            page.send("Network.enable")
            page.send("Network.setCacheDisabled", {"cacheDisabled": True})
            page.navigate(url, timeout=60)
            timings = page.evaluate(TIMINGS, timeout=120)
            if not timings or "drawn" not in timings:
                raise BrowserError("the tree was not shown: %r %r" % (timings, page.errors))
            print(json.dumps(timings), flush=True)
            browser.send("Target.closeTarget", {"targetId": page.target})
    return 0


if __name__ == "__main__":
    sys.exit(main())
