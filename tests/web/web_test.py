# SPDX-License-Identifier: MIT
"""The published page's scripts in a real browser.

    web_test.py check --qm-dump PROGRAM --sample data/sample.qmk --library DIR --publish DIR
        Every shipped tree, read by both inflaters of the page, holds what the module's own
        reader (qm-dump) reads from it; every damaged file is refused with the reader's message.
    web_test.py page --sample data/sample.qmk --publish DIR --out DIR
        The sample tree published and served on 127.0.0.1, in its page, its netmac page and
        from the disk: a click brings node 3 to the centre, a double-click opens a node's URL in
        the page's target. Screenshots go to --out.
    web_test.py faults --sample data/sample.qmk --publish DIR --out DIR
        Pages of small trees made for each fault: the window a link opens has no opener, links
        of other schemes stay closed, a file that unpacks to 1 GiB is refused early, network
        failures are named, a name with "#?%" reaches all pages, a drag moves the tree, the
        canvas is named and described, and trees written in UTF-16 are read.

Exit codes: 0 passed, 1 failed, 77 no Chromium on this machine (the test is skipped).
"""

import argparse
import concurrent.futures
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import urllib.parse
import zlib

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


def html_escaped(name):
    return (name.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
            .replace('"', "&quot;").replace("'", "&#39;"))


def url_name(name):
    """The name as a relative URL, as the publish command escapes it."""
    return urllib.parse.quote(name, safe="!$&'()*+,;=@")


def build_page(template, name, target, netmac):
    """A page as the publish command builds it from a template."""
    escaped = html_escaped(name)
    with open(template, encoding="utf-8") as f:
        page = f.read()
    if not netmac:
        page = page.replace("$MACNE", html_escaped(url_name(name)) + "_netmac")
    page = page.replace("$SAMPLE", escaped)
    return page.replace("$TARGET", TARGETS[target])


def build_frameset(template, name):
    """The frameset page: the name as a URL, as the publish command canonicalises it."""
    with open(template, encoding="utf-8") as f:
        return f.read().replace("$SAMPLE", html_escaped(url_name(name)))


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


# ---- faults of the published page: links, unpacking, the network, names, gestures, access

def arv_tree(nodes, base=""):
    """ARV text of a root with children: `nodes` lists (text, url) pairs, the root first."""
    lines = ["ARV=1.0"]
    if base:
        lines.append("basecontenturl=" + base)
    lines.append("[nodes]")
    lines += ["%s,,%s,,,,,,,," % (text, url) for text, url in nodes]
    lines.append("[links]")
    lines += ["0,%d,,," % i for i in range(1, len(nodes))]
    lines.append("[externalnodes]")
    return ("\r\n".join(lines) + "\r\n").encode("cp1252")


def put_tree(folder, name, target, arv, netmac=True, frameset=False):
    """A tree and its pages in `folder`, as the publish command writes them."""
    with open(os.path.join(folder, name + ".qmk"), "wb") as f:
        f.write(arv if arv[:4] == b"\x18\x9C\x01\x00" else
                containers.container(containers.u32(1) + arv))
    pages = [("sample.html", "", False)] + ([("netmac.html", "_netmac", True)] if netmac else [])
    for template, suffix, is_netmac in pages:
        with open(os.path.join(folder, name + suffix + ".html"), "w", encoding="utf-8") as f:
            f.write(build_page(os.path.join(PUBLISH, template), name, target, is_netmac))
    if frameset:
        with open(os.path.join(folder, name + "_frameset.html"), "w", encoding="utf-8") as f:
            f.write(build_frameset(os.path.join(PUBLISH, "frameset.html"), name))


def page_url(server, name):
    return server.url("/" + urllib.parse.quote(name) + ".html")


def status_of(page):
    return page.evaluate("document.querySelector('.quillmap-status').textContent")


def double_click_node(page, index):
    page.evaluate("Quillmap.views[0].centreNode(%d, true)" % index)
    point = page.evaluate("Quillmap.views[0].nodePoint(%d)" % index)
    page.click(point["x"], point["y"], count=2)


def bomb(unpacked_mib):
    """A container whose payload begins a tree and goes on with `unpacked_mib` MiB of zeros:
    about 1 KB of file per MiB. Deflate blocks ended by a full flush start afresh, so one
    compressed MiB repeats."""
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    head = c.compress(containers.u32(1) + b"ARV=1.0\r\n[nodes]\r\nR,,,,,,,,,,\r\n")
    head += c.flush(zlib.Z_FULL_FLUSH)
    zeros = bytes(1 << 20)
    piece = c.compress(zeros) + c.flush(zlib.Z_FULL_FLUSH)
    body = head + piece * unpacked_mib + b"\x03\x00"
    inner = containers.GZIP_HEADER + body + containers.u32(0) + containers.u32(0)
    return containers.container(b"", inner=inner)


UTF16_TEXTS = ["\u0394\u03ad\u03bd\u03c4\u03c1\u03bf \u03b3\u03bd\u03ce\u03c3\u03b7\u03c2",
               "\u6a39\u6728\u3068\u679d", "Leaf \U0001F333 & more"]


def utf16_container(inner_mark):
    """A tree whose texts hold characters outside Windows-1252, written in UTF-16: the mark
    FF FE before the first record, the text in UTF-16LE (with its own mark when asked)."""
    text = ("ARV=1.0\r\n[nodes]\r\n" + "".join("%s,,,,,,,,,,\r\n" % t for t in UTF16_TEXTS) +
            "[links]\r\n0,1,,,\r\n0,2,,,\r\n[externalnodes]\r\n")
    image = containers.image_record("icons\\\u6a39", b"\x89PNG not really")
    payload = (b"\xff\xfe" + image + containers.u32(1) + (b"\xff\xfe" if inner_mark else b"") +
               text.encode("utf-16-le"))
    return containers.container(payload)


def faults_test(args, results):
    global PUBLISH
    PUBLISH = args.publish
    os.makedirs(args.out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="qm-web-faults-")
    try:
        for script in ("quillmap-inflate.js", "quillmap-tree.js"):
            shutil.copy(os.path.join(args.publish, script), work)
        faults_in(work, args, results)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def faults_in(work, args, results):
    probe = ("<!DOCTYPE html><title>probe</title><script>fetch('/opened', {method: 'POST', "
             "body: JSON.stringify({opener: window.opener === null ? null : 'set', "
             "referrer: document.referrer})});</script>")
    with open(os.path.join(work, "probe.html"), "w") as f:
        f.write(probe)
    dropped_tree = containers.container(containers.u32(1) + arv_tree(
        [("Root", "")] + [("Node %d" % i, "") for i in range(1, 400)]))
    with Server({"/": work}, dropped={"/Dropped.qmk": dropped_tree}) as server, \
            Browser(width=800, height=600) as browser:
        # A node's URL opens in a window that cannot reach back to the tree's page, and is
        # told nothing of where it came from.
        put_tree(work, "Opener", 0, arv_tree([("Root", ""), ("Probe", "probe.html")]))
        page = browser.open(page_url(server, "Opener"))
        if results.check("opener page: the tree is shown",
                         page.evaluate("Quillmap.views[0].ready") == {"nodes": 2}):
            double_click_node(page, 1)
            try:
                opened = server.wait_for_post("opened", timeout=20)
            except TimeoutError:
                opened = None
            results.check("the opened window's opener is null and it has no referrer",
                          opened == {"opener": None, "referrer": ""}, repr(opened))

        # Only http, https, ftp and mailto open, and relative URLs read against the base.
        links = [("vbscript:msgbox(1)", None), ("file:///etc/passwd", None),
                 ("quillmap-custom:thing", None), (" jav\tascript:alert(1)", None),
                 ("data:text/html,x", None),
                 ("ftp://example.invalid/f", "ftp://example.invalid/f"),
                 ("mailto:a@example.invalid", "mailto:a@example.invalid"),
                 ("https://example.invalid/", "https://example.invalid/"),
                 ("page.html", server.url("/docs/page.html"))]
        put_tree(work, "Schemes", 0, arv_tree([("Root", "")] + [
            ("N%d" % i, url) for i, (url, _) in enumerate(links)], base="docs/"))
        page = browser.open(page_url(server, "Schemes"))
        if results.check("schemes page: the tree is shown",
                         page.evaluate("Quillmap.views[0].ready") == {"nodes": len(links) + 1}):
            page.evaluate("window.open = (url, target, features) => "
                          "{ window.opened = [url, target, features]; }")
            for i, (url, want) in enumerate(links):
                page.evaluate("window.opened = null")
                double_click_node(page, i + 1)
                opened = page.evaluate("window.opened")
                notice = page.evaluate(
                    "(document.querySelector('.quillmap-notice') || {}).textContent || ''")
                if want is None:
                    results.check("a %r link opens nothing and says so" % url,
                                  opened is None and "was not opened" in notice,
                                  "%r, %r" % (opened, notice))
                else:
                    results.check("a %r link opens %s" % (url, want),
                                  opened == [want, "_blank", "noopener,noreferrer"] and
                                  notice == "", "%r, %r" % (opened, notice))

        # A name with "#", "?" and "%" opens the page, the netmac page by its link, and the
        # frameset's tree frame.
        name = "Tree #1? 100%"
        put_tree(work, name, 2, arv_tree([("Root", ""), ("Leaf", "")]), frameset=True)
        page = browser.open(page_url(server, name))
        if results.check("a name with #?%: its page shows the tree",
                         page.evaluate("Quillmap.views[0].ready") == {"nodes": 2}):
            link = page.evaluate("(r => ({x: r.left + 5, y: r.top + r.height / 2}))("
                                 "document.querySelector('#other a').getBoundingClientRect())")
            page.loaded.clear()
            page.click(link["x"], link["y"])
            page.loaded.wait(20)
            shown = wait_for(page, "!!(window.QuillmapInflate && Quillmap.views[0].tree)")
            results.check("a name with #?%: the page's link opens the netmac page with the tree",
                          shown, page.evaluate("location.href"))
        page = browser.open(server.url("/" + urllib.parse.quote(name + "_frameset") + ".html"))
        shown = wait_for(page, "!!(frames['TheTreeFrame'].Quillmap && "
                               "frames['TheTreeFrame'].Quillmap.views[0].tree)")
        results.check("a name with #?%: the frameset's tree frame shows the tree", shown,
                      page.evaluate("frames['TheTreeFrame'].location.href"))

        # Network failures say what happened, with the file's name.
        put_tree(work, "Dropped", 0, b"", netmac=False)
        os.remove(os.path.join(work, "Dropped.qmk"))
        put_tree(work, "Missing", 0, b"", netmac=False)
        os.remove(os.path.join(work, "Missing.qmk"))
        closed = socket.socket()
        closed.bind(("127.0.0.1", 0))
        refused = "http://127.0.0.1:%d/Far.qmk" % closed.getsockname()[1]
        closed.close()
        with open(os.path.join(work, "Far.html"), "w", encoding="utf-8") as f:
            f.write(build_page(os.path.join(PUBLISH, "sample.html"), "Far", 0, False)
                    .replace('data-tree="Far.qmk"', 'data-tree="%s"' % refused))
        for page_name, want in (
                ("Dropped", "The transfer of the tree Dropped.qmk broke off after "),
                ("Missing", "The tree Missing.qmk is not on the server (HTTP 404"),
                ("Far", "The server could not be reached for the tree Far.qmk.")):
            page = browser.open(page_url(server, page_name))
            # A page that never settles (a download left "Loading" for ever) is a failure, not
            # a hang of the test.
            ready = page.evaluate("Promise.race([Quillmap.views[0].ready, new Promise(r => "
                                  "setTimeout(() => r('still waiting'), 20000))])")
            shown = status_of(page)
            results.check("%s: the page says %r" % (page_name, want),
                          isinstance(ready, dict) and ready.get("error", "").startswith(want) and
                          shown == ready["error"] and not page.errors,
                          "%r, showing %r, %r" % (ready, shown, page.errors))

        # A drag from a node takes it along: dropped in the middle, it is at the centre, and
        # the release is no click.
        put_tree(work, "Drag", 0, arv_tree([("Root", "")] + [
            ("Child %d" % i, "") for i in range(1, 7)]))
        page = browser.open(page_url(server, "Drag"))
        if results.check("drag page: the tree is shown",
                         page.evaluate("Quillmap.views[0].ready") == {"nodes": 7}):
            start = page.evaluate("Quillmap.views[0].nodePoint(3)")
            middle = page.evaluate("(r => ({x: r.left + r.width / 2, y: r.top + r.height / 2}))"
                                   "(Quillmap.views[0].canvas.getBoundingClientRect())")
            steps = [(start["x"] + (middle["x"] - start["x"]) * k / 8,
                      start["y"] + (middle["y"] - start["y"]) * k / 8) for k in range(9)]
            page.drag(steps)
            after = page.evaluate("[Quillmap.views[0].centredNode(), Quillmap.views[0].animations,"
                                  " Quillmap.views[0].nodePoint(3)]")
            results.check("a drag takes node 3 to the centre, with no animated click",
                          after[0] == 3 and after[1] == 0 and
                          abs(after[2]["x"] - middle["x"]) < 2 and
                          abs(after[2]["y"] - middle["y"]) < 2, repr(after))
            # From an empty place the plane moves with the pointer: the root follows it.
            page.evaluate("Quillmap.views[0].centreNode(0, true)")
            root = page.evaluate("Quillmap.views[0].nodePoint(0)")
            empty = (root["x"] + 30, root["y"] + 40)
            page.drag([empty, (empty[0] + 20, empty[1]), (empty[0] + 60, empty[1] + 10)])
            moved = page.evaluate("Quillmap.views[0].nodePoint(0)")
            results.check("a drag from an empty place moves the plane under the pointer",
                          moved["x"] - root["x"] > 30 and moved["y"] - root["y"] > 2,
                          "%r to %r" % (root, moved))
            # A move within the jitter is still a click.
            point = page.evaluate("Quillmap.views[0].nodePoint(5)")
            page.drag([(point["x"], point["y"]), (point["x"] + 1, point["y"] + 1)])
            page.evaluate("Quillmap.views[0].idle()")
            results.check("a press that jitters by a pixel is a click that centres the node",
                          page.evaluate("Quillmap.views[0].centredNode()") == 5)

        # For a screen reader: the canvas is named after the tree, and a line names the
        # centred node as a click moves it.
        name = "Trees of Ath\u00e9na"
        put_tree(work, name, 0, arv_tree([("Root", ""), ("First leaf", ""),
                                          ("Second leaf", "")]), netmac=False)
        page = browser.open(page_url(server, name))
        if results.check("access page: the tree is shown",
                         page.evaluate("Quillmap.views[0].ready") == {"nodes": 3}):
            canvas = ("(c => [c.getAttribute('role'), c.getAttribute('aria-label'), (document"
                      ".getElementById(c.getAttribute('aria-describedby')) || {}).textContent])"
                      "(Quillmap.views[0].canvas)")
            before = page.evaluate(canvas)
            point = page.evaluate("Quillmap.views[0].nodePoint(2)")
            page.click(point["x"], point["y"])
            after = page.evaluate(canvas)
            results.check("the canvas is named after the tree and its text names the root",
                          before[:2] == ["img", name] and
                          (before[2] or "").startswith("\u201cRoot\u201d"),
                          repr(before))
            results.check("the canvas's text follows a click to the clicked node",
                          (after[2] or "").startswith("\u201cSecond leaf\u201d is at the centre"),
                          repr(after))
        # Asked for less motion, a click jumps instead of animating.
        page = browser.open(page_url(server, name), media=[
            {"name": "prefers-reduced-motion", "value": "reduce"}])
        if page.evaluate("Quillmap.views[0].ready") == {"nodes": 3}:
            point = page.evaluate("Quillmap.views[0].nodePoint(1)")
            page.click(point["x"], point["y"])
            state = page.evaluate("[Quillmap.views[0].animations, !!Quillmap.views[0].animation,"
                                  " Quillmap.views[0].centredNode()]")
            results.check("with reduced motion a click jumps to the node", state == [0, False, 1],
                          repr(state))
        # In a narrow window the boxes shrink with the disc.
        sizes = []
        for width, height in ((1024, 768), (400, 600)):
            page = browser.open(page_url(server, name), width=width, height=height)
            page.evaluate("Quillmap.views[0].ready")
            sizes.append(page.evaluate("Quillmap.views[0].boxes.find(b => b.index === 0).h"))
        results.check("a narrow window's boxes are smaller than a wide one's",
                      sizes[1] < sizes[0] * 0.8, repr(sizes))

        # A tree written in UTF-16 reads as one in the code page does, by both inflaters.
        for inner_mark in (True, False):
            with open(os.path.join(work, "wide.qmk"), "wb") as f:
                f.write(utf16_container(inner_mark))
            page = browser.open(page_url(server, "Opener"))
            page.evaluate("Quillmap.views[0].ready")
            for how in ("native", "script"):
                if how == "script":
                    page.evaluate("new Promise(r => { const s = document.createElement('script');"
                                  " s.src = 'quillmap-inflate.js'; s.onload = r;"
                                  " document.head.appendChild(s); })")
                read = page.evaluate(
                    "fetch('wide.qmk').then(r => r.arrayBuffer()).then(b => "
                    "Quillmap.readContainer(b, {inflate: '%s'})).then(t => "
                    "{ const p = Quillmap.project(t); return [p.nodes.map(n => n.Text), "
                    "p.images.map(i => i.name)]; }, e => String(e))" % how)
                results.check("UTF-16 tree (%s mark on the text), %s inflater: texts read" % (
                    "its own" if inner_mark else "no", how),
                    read == [UTF16_TEXTS, ["icons\\\u6a39"]], repr(read))

    # A file that unpacks to 1 GiB is stopped early, in a browser of its own so that its
    # memory is the page's alone.
    put_tree(work, "Bomb", 0, bomb(1024))
    for suffix, label in (("", "browser's inflater"), ("_netmac", "script inflater")):
        with Server({"/": work}) as server, Browser(width=800, height=600) as browser:
            page = browser.open(page_url(server, "Bomb" + suffix))
            began = time.monotonic()
            ready = page.evaluate("Quillmap.views[0].ready")
            seconds = time.monotonic() - began
            peak = browser.renderer_peak_bytes()
            want = "The tree Bomb.qmk unpacks to more than "
            results.check("a 1 GiB bomb, %s: refused with its message (%.2f s, peak %d MB)" % (
                label, seconds, peak >> 20),
                isinstance(ready, dict) and ready.get("error", "").startswith(want) and
                status_of(page) == ready["error"] and 0 < peak < 300 << 20,
                "%r, peak %d MB" % (ready, peak >> 20))


PUBLISH = ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("what", choices=["check", "page", "faults"])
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
        elif args.what == "faults":
            faults_test(args, results)
        else:
            page_test(args, results)
    except (BrowserError, TimeoutError, RuntimeError) as e:
        results.check("the browser run", False, str(e))
    return results.close()


if __name__ == "__main__":
    sys.exit(main())
