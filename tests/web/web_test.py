# SPDX-License-Identifier: MIT
"""The published page's scripts in a real browser.

    web_test.py check --qm-dump PROGRAM --sample data/sample.qmk --library DIR --publish DIR
        Every shipped tree, read by both inflaters of the page, holds what the module's own
        reader (qm-dump) reads from it; every damaged file is refused with the reader's message.
    web_test.py page --sample data/sample.qmk --publish DIR --out DIR
        The sample tree published and served on 127.0.0.1, in its page, its netmac page and
        from the disk: a click brings node 3 to the centre, a double-click opens a node's URL in
        the page's target. Screenshots go to --out.

Exit codes: 0 passed, 1 failed, 77 no Chromium on this machine (the test is skipped).
"""

import argparse
import concurrent.futures
import glob
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse

# The test's own modules leave no compiled copies in the source tree.
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import containers  # noqa: E402
from driver import Browser, BrowserError, Server, find_chromium  # noqa: E402

SKIP = 77


class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, what, ok, detail=""):
        if ok:
            self.passed += 1
            print("ok      " + what)
        else:
            self.failed += 1
            print("FAILED  " + what + (": " + detail if detail else ""))
        sys.stdout.flush()
        return ok

    def close(self):
        print("%d passed, %d failed" % (self.passed, self.failed))
        return 0 if self.failed == 0 else 1


# ---- what qm-dump read, in the shape the page's projection has

def rgb(value):
    return None if value is None else int(value, 16) & 0xFFFFFF


def text(value):
    return "" if value is None else value


LAYOUT = ["StretchFactor", "LayoutFirstToLast", "LayoutStyle", "LayoutFraction",
          "LayoutOrientation"]
PAINTER_COLOURS = ["BackColor", "RootMarkerColor", "CaptionColor", "HighlightColor",
                   "SpotlightColor", "FillColor", "ForeColor", "LinkColor", "QuantityColor"]
PAINTER_VALUES = ["Style", "QuantityStyle", "LinkShape", "NodeArrangement", "ShowNodeArea",
                  "TextToDisplay", "TextSizeMode", "NChars", "MaxChars", "LinkStyle",
                  "LinkThickness"]
# What every tree the module writes states in its global lines.
ALWAYS_WRITTEN = ["LayoutFirstToLast", "LayoutStyle", "Style", "BackColor", "QuantityStyle",
                  "LinkShape", "NodeArrangement", "ShowNodeArea", "TextToDisplay",
                  "TextSizeMode", "FillColor", "ForeColor", "LinkColor", "LinkStyle",
                  "QuantityColor"]


def expected_global(dump, key):
    """The control's value of a global the page read, or a marker when the dump has none."""
    if key in LAYOUT:
        return dump["control"][key]
    if key in PAINTER_COLOURS:
        return rgb(dump["painter"][key])
    if key in PAINTER_VALUES:
        return dump["painter"][key]
    if key == "Caption":
        return dump["painter"]["Caption"]
    if key == "BaseContentURL":
        return dump["texts"]["BaseContentURL"]
    if key in ("Font", "CaptionFont"):
        return dump["control" if key == "Font" else "painter"][key]
    return "<not in the dump>"


def page_globals(globals_):
    out = {}
    for key, value in globals_.items():
        out[key] = value & 0xFFFFFF if key in PAINTER_COLOURS else value
    return out


def expected_nodes(dump):
    nodes = []
    for n in dump["nodes"]:
        m = n["UseGlobals"]
        nodes.append({
            "Text": text(n["Text"]), "ToolTipText": text(n["ToolTipText"]),
            "Tag": text(n["Tag"]), "Text2": text(n["Text2"]),
            "ClientNodeData": n["ClientNodeData"],
            "FillColor": None if m & 1 else rgb(n["FillColor"]),
            "TextColor": None if m & 2 else rgb(n["TextColor"]),
            "QuantityColor": None if m & 4 else rgb(n["QuantityColor"]),
            "QuantityValue": n["QuantityValue"], "Thumbnail": n["Thumbnail"], "Icon": n["Icon"],
            "links": [{
                "child": l["child"],
                "LinkColor": None if l["UseGlobals"] & 8 else rgb(l["LinkColor"]),
                "LinkStyle": None if l["UseGlobals"] & 16 else l["LinkStyle"],
                "LinkThickness": None if l["UseGlobals"] & 32 else l["LinkThickness"],
                "ClientLinkData": l["ClientLinkData"],
            } for l in n["links"]],
        })
    return nodes


def page_nodes(nodes):
    out = []
    for n in nodes:
        n = dict(n)
        for key in ("FillColor", "TextColor", "QuantityColor"):
            if n[key] is not None:
                n[key] &= 0xFFFFFF
        n["links"] = [dict(l, LinkColor=None if l["LinkColor"] is None
                           else l["LinkColor"] & 0xFFFFFF) for l in n["links"]]
        out.append(n)
    return out


def expected_images(dump):
    return [{"name": e["key"], "size": e["bytes"]["size"], "sha256": e["bytes"]["sha256"]}
            for e in dump["events"] if e["event"] == "SetArImageBits"]


def first_difference(a, b, path="tree"):
    """Where two JSON values first differ, as a path and both values; None when equal."""
    if isinstance(a, float) or isinstance(b, float):
        if isinstance(a, (int, float)) and isinstance(b, (int, float)) and \
                not isinstance(a, bool) and not isinstance(b, bool) and abs(a - b) < 1e-9:
            return None
    if type(a) is not type(b) and not (isinstance(a, (int, float)) and
                                       isinstance(b, (int, float)) and
                                       not isinstance(a, bool) and not isinstance(b, bool)):
        return "%s: %r != %r" % (path, a, b)
    if isinstance(a, dict):
        for key in sorted(set(a) | set(b)):
            if key not in a or key not in b:
                return "%s.%s: only on one side (%r, %r)" % (path, key, a.get(key), b.get(key))
            d = first_difference(a[key], b[key], path + "." + key)
            if d:
                return d
        return None
    if isinstance(a, list):
        if len(a) != len(b):
            return "%s: %d items != %d items" % (path, len(a), len(b))
        for i, (x, y) in enumerate(zip(a, b)):
            d = first_difference(x, y, "%s[%d]" % (path, i))
            if d:
                return d
        return None
    return None if a == b else "%s: %r != %r" % (path, a, b)


def compare(dump, read):
    """What differs between qm-dump's read and the page's; None when they agree."""
    hresult = int(dump["read"]["HRESULT"], 16)
    if hresult != 0:
        want_id = hresult - 0x80040000
        if read["ok"]:
            return "read a tree, the module refused it with %d %r" % (
                want_id, dump["read"]["description"])
        if read["id"] != want_id or read["message"] != dump["read"]["description"]:
            return "refused with %r %r, the module with %d %r" % (
                read["id"], read["message"], want_id, dump["read"]["description"])
        return None
    if not read["ok"]:
        return "refused with %r %r, the module read it" % (read["id"], read["message"])
    tree = read["tree"]
    globals_ = page_globals(tree["globals"])
    want = {key: expected_global(dump, key) for key in globals_
            if expected_global(dump, key) is not None or key not in ("Font", "CaptionFont")}
    got = {key: globals_[key] for key in want}
    return (first_difference(got, want, "globals") or
            first_difference(page_nodes(tree["nodes"]), expected_nodes(dump), "nodes") or
            first_difference(tree["externals"], dump["surrogates"], "externals") or
            first_difference(tree["images"], expected_images(dump), "images"))


def missing_globals(read):
    return [key for key in ALWAYS_WRITTEN if key not in read["tree"]["globals"]]


def run_dump(program, path):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", ASAN_OPTIONS="detect_leaks=0")
    done = subprocess.run([program, path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=env, timeout=120)
    try:
        return json.loads(done.stdout)
    except ValueError:
        raise RuntimeError("qm-dump %s gave no JSON (exit %d): %s" % (
            path, done.returncode, done.stderr.decode("utf-8", "replace")[-500:]))


def check(args, results):
    work = tempfile.mkdtemp(prefix="qm-web-check-")
    try:
        samples = [args.sample] + sorted(glob.glob(os.path.join(args.library, "*.qmk")))
        results.check("the viewer's library holds trees", len(samples) > 1,
                      "none in " + args.library)
        with open(args.sample, "rb") as f:
            sample = f.read()
        cases = [(os.path.basename(p), p, True) for p in samples]
        for i, (name, data) in enumerate(containers.bad_containers(sample)):
            path = os.path.join(work, "case%02d.qmk" % i)
            with open(path, "wb") as f:
                f.write(data)
            cases.append((name, path, False))
        with concurrent.futures.ThreadPoolExecutor(2) as pool:
            dumps = list(pool.map(lambda c: run_dump(args.qm_dump, c[1]), cases))

        served = os.path.join(work, "served")
        os.mkdir(served)
        listing = []
        for i, (name, path, _) in enumerate(cases):
            shutil.copy(path, os.path.join(served, "%02d.qmk" % i))
            listing.append({"name": name, "url": "/cases/%02d.qmk" % i})
        with open(os.path.join(served, "cases.json"), "w") as f:
            json.dump(listing, f)
        routes = {"/publish/": args.publish, "/cases/": served,
                  "/cases.json": os.path.join(served, "cases.json"),
                  "/": os.path.dirname(os.path.abspath(__file__))}
        with Server(routes) as server, Browser() as browser:
            page = browser.open(server.url("/check.html"))
            posted = server.wait_for_post("results", timeout=300)
            if isinstance(posted, dict):
                results.check("the check page ran", False, posted.get("failed", "") +
                              " ".join(page.errors))
                return
        for (name, _, shipped), dump, got in zip(cases, dumps, posted):
            for how in ("native", "script"):
                read = got[how]
                difference = compare(dump, read)
                if difference is None and shipped:
                    if not read["ok"]:
                        difference = "a shipped tree was refused"
                    elif missing_globals(read):
                        difference = "globals not read: %s" % missing_globals(read)
                results.check("%s, %s inflater (%.0f ms)" % (name, how, got["ms"][how]),
                              difference is None, difference or "")
    finally:
        shutil.rmtree(work, ignore_errors=True)


# ---- the published page

TARGETS = {0: "", 1: "_self", 2: "TheOtherFrame", 3: "_top"}
# A root and two children with URLs, one absolute and one below the base content URL.
LINKED_TREE = (b"ARV=1.0\r\nbasecontenturl=docs/\r\n[nodes]\r\nRoot,,,,,,,,,,\r\n"
               b"One,,http://example.invalid/one,,,,,,,,\r\nTwo,,page two.html,,,,,,,,\r\n"
               b"[links]\r\n0,1,,,\r\n0,2,,,\r\n[externalnodes]\r\n")


def build_page(template, name, target, netmac):
    """A page as the publish command builds it from a template."""
    escaped = (name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
               .replace('"', "&quot;").replace("'", "&#39;"))
    with open(template, encoding="utf-8") as f:
        page = f.read()
    if not netmac:
        page = page.replace("$MACNE", escaped + "_netmac")
    page = page.replace("$SAMPLE", escaped)
    return page.replace("$TARGET", TARGETS[target])


def build_frameset(template, name):
    """The frameset page: the name as a URL, as the publish command canonicalises it."""
    with open(template, encoding="utf-8") as f:
        return f.read().replace("$SAMPLE", urllib.parse.quote(name, safe="&'"))


def publish(args, folder, name, target):
    for script in ("quillmap-inflate.js", "quillmap-tree.js"):
        shutil.copy(os.path.join(args.publish, script), folder)
    shutil.copy(os.path.join(args.publish, "readme.txt"),
                os.path.join(folder, name + "_readme.txt"))
    for template, suffix, netmac in (("sample.html", "", False),
                                     ("netmac.html", "_netmac", True)):
        with open(os.path.join(folder, name + suffix + ".html"), "w", encoding="utf-8") as f:
            f.write(build_page(os.path.join(args.publish, template), name, target, netmac))
    shutil.copy(args.sample, os.path.join(folder, name + ".qmk"))


def wait_for(page, expression, timeout=20):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if page.evaluate(expression):
            return True
        page.evaluate("new Promise(r => requestAnimationFrame(() => r(0)))")
    return False


def click_node(page, results, label, index, shot):
    """Clicks node `index` where the page shows it; the view must then centre it."""
    point = page.evaluate("Quillmap.views[0].nodePoint(%d)" % index)
    if not results.check(label + ": node %d is shown" % index, point is not None):
        return
    before = page.evaluate("[Quillmap.views[0].centredNode(), Quillmap.views[0].animations]")
    page.click(point["x"], point["y"])
    page.evaluate("Quillmap.views[0].idle()")
    after = page.evaluate("[Quillmap.views[0].centredNode(), Quillmap.views[0].animations]")
    results.check(label + ": the click animates node %d to the centre" % index,
                  before[0] == 0 and after == [index, before[1] + 1],
                  "centred and animations before %r, after %r" % (before, after))
    middle = page.evaluate("Quillmap.views[0].nodePoint(%d)" % index)
    size = page.evaluate("[innerWidth, document.getElementById('quillmap').clientHeight]")
    results.check(label + ": node %d stands in the middle" % index,
                  middle and abs(middle["x"] - size[0] / 2) < 2 and
                  abs(middle["y"] - size[1] / 2) < 2, "%r in %r" % (middle, size))
    page.screenshot(shot)
    print("        screenshot " + shot)


def page_test(args, results):
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qm-web-page-")
    try:
        name = "My Tree"
        publish(args, work, name, 1)
        with Server({"/": work}) as server, Browser(width=900, height=700) as browser:
            for suffix, label in (("", "page"), ("_netmac", "netmac page")):
                page = browser.open(server.url("/" + urllib.parse.quote(name + suffix) + ".html"))
                ready = page.evaluate("Quillmap.views[0].ready")
                if not results.check(label + ": the tree is shown", ready and
                                     ready.get("nodes", 0) > 3, "%r %r" % (ready, page.errors)):
                    continue
                inflater = page.evaluate("typeof QuillmapInflate")
                results.check(label + ": inflated by " + ("script" if suffix else "the browser"),
                              (inflater == "object") == bool(suffix), inflater)
                pictures = page.evaluate("Object.keys(Quillmap.views[0].pictures).length")
                results.check(label + ": the tree's pictures are loaded", pictures > 0,
                              repr(pictures))
                click_node(page, results, label, 3,
                           os.path.join(args.out, "web-%s-node3.png" % label.replace(" ", "-")))
                results.check(label + ": no script error", not page.errors, repr(page.errors))

            # A double-click opens the node's URL, below the tree's base, in the page's target;
            # the name's "&" and "'" reach the page escaped and the tree's URL whole.
            links = "Links & Co's"
            with open(os.path.join(work, links + ".qmk"), "wb") as f:
                f.write(containers.container(containers.u32(1) + LINKED_TREE))
            with open(os.path.join(work, links + ".html"), "w", encoding="utf-8") as f:
                f.write(build_page(os.path.join(args.publish, "sample.html"), links, 2, False))
            page = browser.open(server.url("/" + urllib.parse.quote(links) + ".html"))
            ready = page.evaluate("Quillmap.views[0].ready")
            if results.check("links page: the tree is shown", ready == {"nodes": 3}, repr(ready)):
                page.evaluate("window.open = (url, target) => { window.opened = [url, target]; }")
                for index, url in ((2, server.url("/docs/page%20two.html")),
                                   (1, "http://example.invalid/one")):
                    page.evaluate("Quillmap.views[0].centreNode(%d, true)" % index)
                    point = page.evaluate("Quillmap.views[0].nodePoint(%d)" % index)
                    page.evaluate("window.opened = null")
                    page.click(point["x"], point["y"], count=2)
                    opened = page.evaluate("window.opened")
                    results.check("links page: a double-click on node %d opens %s" % (index, url),
                                  opened == [url, "TheOtherFrame"], repr(opened))
                page.click(5, 5, count=2)
                results.check("links page: a double-click beside the nodes opens nothing",
                              page.evaluate("window.opened") == [url, "TheOtherFrame"])

            # The same page in the frameset: the node's URL opens in the other frame.
            with open(os.path.join(work, links + "_frameset.html"), "w", encoding="utf-8") as f:
                f.write(build_frameset(os.path.join(args.publish, "frameset.html"), links))
            page = browser.open(server.url("/" + urllib.parse.quote(links) + "_frameset.html"))
            tree = "frames['TheTreeFrame'].Quillmap.views[0]"
            shown = wait_for(page, "!!(frames['TheTreeFrame'].Quillmap && %s.tree)" % tree)
            if results.check("frameset: the tree is shown in its frame", shown):
                page.evaluate("%s.centreNode(2, true)" % tree)
                point = page.evaluate("%s.nodePoint(2)" % tree)
                page.click(point["x"], point["y"], count=2)
                other = "frames['TheOtherFrame'].location.href"
                want = server.url("/docs/page%20two.html")
                opened = wait_for(page, "%s === %s" % (other, json.dumps(want)))
                results.check("frameset: a double-click opens the node's URL in the other frame",
                              opened, page.evaluate(other))

            # A tree the page refuses shows the module's message.
            with open(os.path.join(work, "Later.qmk"), "wb") as f:
                f.write(b"\x18\x9C\x01\x00QMK30\0\x34\x12" +
                        containers.container(containers.u32(1) + LINKED_TREE)[12:])
            with open(os.path.join(work, "Later.html"), "w", encoding="utf-8") as f:
                f.write(build_page(os.path.join(args.publish, "sample.html"), "Later", 0, False))
            page = browser.open(server.url("/Later.html"))
            ready = page.evaluate("Quillmap.views[0].ready")
            shown = page.evaluate("document.querySelector('.quillmap-status').textContent")
            upgrade = ("To open this file, you will have to upgrade to the latest version of this "
                       "program.")
            results.check("refused tree: the page shows why", ready == {"error": upgrade} and
                          shown == upgrade, "%r, showing %r" % (ready, shown))

            # From the disk the browser refuses the read: the page asks for the file.
            page = browser.open("file://" + urllib.parse.quote(
                os.path.join(work, name + ".html")))
            ready = page.evaluate("Quillmap.views[0].ready")
            results.check("file page: offers a file picker", ready == {"picker": True}, repr(ready))
            page.set_files("input[type=file]", [os.path.join(work, name + ".qmk")])
            shown = wait_for(page, "Quillmap.views[0].tree !== null")
            if results.check("file page: the picked file is shown", shown, repr(page.errors)):
                click_node(page, results, "file page", 3,
                           os.path.join(args.out, "web-file-page-node3.png"))
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["check", "page"])
    parser.add_argument("--qm-dump")
    parser.add_argument("--sample", required=True)
    parser.add_argument("--library", default="")
    parser.add_argument("--publish", required=True)
    parser.add_argument("--out", default=".")
    args = parser.parse_args()
    if not find_chromium():
        print("no Chromium on this machine: skipped")
        return SKIP
    results = Results()
    try:
        if args.what == "check":
            check(args, results)
        else:
            page_test(args, results)
    except (BrowserError, TimeoutError, RuntimeError) as e:
        results.check("the browser run", False, str(e))
    return results.close()


if __name__ == "__main__":
    sys.exit(main())
