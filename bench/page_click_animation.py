#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""Times the published page's click animation in headless Chromium, served on 127.0.0.1.

    page_click_animation.py [--nodes 10000,100000,1000000] [--clicks 6] PUBLISH [PUBLISH ...]

For each size, writes a tree (every node has 5 children, breadth first) as a container, and for
each folder of page scripts given (the page's scripts of two versions, say) opens its page at
1024x768 and clicks nodes the page shows, one after another, each click's move animated to its
end. Prints, per size and folder, the frames a second over all the moves, the worst frame (the
longest time between two frames), the mean and longest time the page spent drawing a frame, and
how many nodes a frame's drawing went through on average (all of them for a page that does not
cull).
Not run by the tests. Exits 77 when no Chromium is installed.
"""

import argparse
import json
import os
import shutil
import sys
import tempfile
import urllib.parse

sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))

import containers  # noqa: E402
from driver import Browser, Server, find_chromium  # noqa: E402

BRANCHING = 5

# Clicks the shown node nearest a point a third of the way out, lets its move run to the end
# and answers the frame times (from requestAnimationFrame) and the time each draw took.
CLICK = """
(async function() {
    const view = Quillmap.views[0];
    const rect = view.canvas.getBoundingClientRect();
    const draw = view.draw;
    const drawMs = [];
    const shown = [];
    view.draw = function() {
        const t = performance.now();
        draw.apply(this, arguments);
        drawMs.push(performance.now() - t);
        shown.push(view.drawn ? view.drawn.length : view.tree.nodes.length);
    };
    const angle = %(angle)f;
    const want = {x: rect.width / 2 + Math.cos(angle) * rect.height / 4,
                  y: rect.height / 2 + Math.sin(angle) * rect.height / 4};
    let best = -1, bestD = Infinity;
    /* Breadth first, the nodes near the root come first. */
    const count = Math.min(view.tree.nodes.length, 20000);
    for (let i = 0; i < count; i++) {
        const p = view.nodePoint(i);
        if (!p)
            continue;
        const d = (p.x - rect.left - want.x) ** 2 + (p.y - rect.top - want.y) ** 2;
        if (d < bestD) {
            bestD = d;
            best = i;
        }
    }
    const frames = [];
    let running = true;
    const tick = (t) => { frames.push(t); if (running) requestAnimationFrame(tick); };
    requestAnimationFrame(tick);
    await new Promise((r) => requestAnimationFrame(r));
    view.centreNode(best);
    await view.idle();
    running = false;
    view.draw = draw;
    return {node: best, frames: frames, draw: drawMs, shown: shown};
})()
"""


def write_tree(path, count):
    lines = [b"ARV=1.0", b"[nodes]"]
    lines += [b"Node %d,,,,,,,,,," % i for i in range(count)]
    lines.append(b"[links]")
    lines += [b"%d,%d,,," % ((i - 1) // BRANCHING, i) for i in range(1, count)]
    lines.append(b"[externalnodes]")
    payload = containers.u32(1) + b"\r\n".join(lines) + b"\r\n"
    with open(path, "wb") as f:
        f.write(containers.container(payload))


def page_html(name):
    return ("<!DOCTYPE html><html><head><meta charset='utf-8'><style>html, body {margin: 0; "
            "height: 100%%} #quillmap {position: absolute; inset: 0}</style></head><body>"
            "<div id='quillmap' data-tree='%s.qmk'></div><script src='quillmap-tree.js'>"
            "</script></body></html>" % name)


def summary(runs):
    intervals = []
    draws = []
    shown = []
    frames = 0
    span = 0.0
    for run in runs:
        f = run["frames"]
        intervals += [b - a for a, b in zip(f, f[1:])]
        frames += len(f) - 1
        span += f[-1] - f[0]
        draws += run["draw"]
        shown += run["shown"]
    return {
        "fps": round(1000.0 * frames / span, 1) if span else 0,
        "worst_frame_ms": round(max(intervals), 1) if intervals else 0,
        "draw_mean_ms": round(sum(draws) / len(draws), 2) if draws else 0,
        "draw_max_ms": round(max(draws), 2) if draws else 0,
        "frames": frames,
        "nodes_walked_mean": round(sum(shown) / len(shown)) if shown else 0,
    }


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--nodes", default="10000,100000,1000000")
    parser.add_argument("--clicks", type=int, default=6)
    parser.add_argument("publish", nargs="+")
    args = parser.parse_args()
    if not find_chromium():
        print("no Chromium installed", file=sys.stderr)
        return 77
    work = tempfile.mkdtemp(prefix="qm-bench-click-")
    try:
        for count in [int(n) for n in args.nodes.split(",")]:
            name = "tree%d" % count
            trees = os.path.join(work, "trees")
            os.makedirs(trees, exist_ok=True)
            write_tree(os.path.join(trees, name + ".qmk"), count)
            for index, publish in enumerate(args.publish):
                site = os.path.join(work, "site%d" % index)
                os.makedirs(site, exist_ok=True)
                shutil.copy(os.path.join(publish, "quillmap-tree.js"), site)
                with open(os.path.join(site, name + ".html"), "w") as f:
                    f.write(page_html(name))
                routes = {"/" + name + ".qmk": os.path.join(trees, name + ".qmk"), "/": site}
                with Server(routes) as server, Browser(width=1024, height=768) as browser:
                    page = browser.open(server.url("/" + urllib.parse.quote(name) + ".html"))
                    ready = page.evaluate("Quillmap.views[0].ready", timeout=300)
                    if not ready or ready.get("nodes") != count:
                        raise RuntimeError("%s: %r %r" % (name, ready, page.errors))
                    runs = [page.evaluate(CLICK % {"angle": 1.1 * k}, timeout=120)
                            for k in range(args.clicks)]
                    row = {"nodes": count, "scripts": publish}
                    row.update(summary(runs))
                    print(json.dumps(row), flush=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
