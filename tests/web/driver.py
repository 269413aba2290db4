# SPDX-License-Identifier: MIT
"""Drives a headless Chromium over its DevTools pipe, and serves pages on 127.0.0.1.

    with Server({"/": folder}) as server, Browser() as browser:
        page = browser.open(server.url("/page.html"))
        page.evaluate("document.title")
        results = server.wait_for_post("done", timeout=60)

Only the standard library: the browser reads DevTools commands from its fd 3 and writes answers
and events to fd 4, each message one JSON text ended by a NUL byte.
"""

import base64
import fcntl
import http.server
import json
import os
import queue
import shutil
import socket
import subprocess
import tempfile
import threading
import time
import urllib.parse


def find_chromium():
    """The Chromium program, or None when none is installed."""
    for name in ("chromium", "chromium-browser", "google-chrome"):
        path = shutil.which(name)
        if path:
            return path
    return None


class BrowserError(Exception):
    pass


class Browser:
    """One headless Chromium with its own profile, ended and removed on close."""

    def __init__(self, program=None, width=800, height=600):
        self.program = program or find_chromium()
        if not self.program:
            raise BrowserError("no Chromium installed")
        self.width = width
        self.height = height
        self.profile = tempfile.mkdtemp(prefix="qm-web-profile-")
        self.next_id = 0
        self.lock = threading.Lock()
        self.replies = {}
        self.events = queue.Queue()
        self.listeners = []
        self.closed = False
        to_browser_r, self.to_browser = os.pipe()
        self.from_browser, from_browser_w = os.pipe()

        def arrange_fds():
            # Out of the way first: either end may itself be fd 3 or 4.
            reads = fcntl.fcntl(to_browser_r, fcntl.F_DUPFD, 10)
            writes = fcntl.fcntl(from_browser_w, fcntl.F_DUPFD, 10)
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        args = [
            self.program, "--headless=new", "--remote-debugging-pipe", "--no-sandbox",
            "--disable-gpu", "--no-first-run", "--no-default-browser-check",
            "--disable-extensions", "--disable-background-networking", "--disable-sync",
            "--disable-component-update", "--disable-features=Translate,MediaRouter",
            "--mute-audio", "--hide-scrollbars", "--force-device-scale-factor=1",
            "--disable-dev-shm-usage",
            "--user-data-dir=" + self.profile,
            "--window-size=%d,%d" % (width, height), "about:blank",
        ]
        self.process = subprocess.Popen(
            args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE, preexec_fn=arrange_fds, pass_fds=(3, 4))
        os.close(to_browser_r)
        os.close(from_browser_w)
        self.stderr_lines = []
        threading.Thread(target=self._read_stderr, daemon=True).start()
        threading.Thread(target=self._read, daemon=True).start()

    # -- the pipe

    def _read_stderr(self):
        for line in self.process.stderr:
            self.stderr_lines.append(line.decode("utf-8", "replace").rstrip())
            del self.stderr_lines[:-50]

    def _read(self):
        buffer = b""
        while True:
            try:
                chunk = os.read(self.from_browser, 1 << 16)
            except OSError:
                chunk = b""
            if not chunk:
                break
            buffer += chunk
            while b"\0" in buffer:
                message, buffer = buffer.split(b"\0", 1)
                self._dispatch(json.loads(message))
        with self.lock:
            self.closed = True
            waiting = list(self.replies.values())
        for slot in waiting:
            if isinstance(slot, threading.Event):
                slot.set()

    def _dispatch(self, message):
        if "id" in message:
            with self.lock:
                slot = self.replies.get(message["id"])
                self.replies[message["id"]] = message
            if isinstance(slot, threading.Event):
                slot.set()
            return
        for listener in list(self.listeners):
            listener(message)
        self.events.put(message)

    def send(self, method, params=None, session=None, timeout=30):
        """Sends one command and answers its result; raises BrowserError on an error reply."""
        with self.lock:
            if self.closed:
                raise BrowserError("the browser has gone: " + "\n".join(self.stderr_lines[-5:]))
            self.next_id += 1
            ident = self.next_id
            done = threading.Event()
            self.replies[ident] = done
        message = {"id": ident, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        data = json.dumps(message).encode() + b"\0"
        os.write(self.to_browser, data)
        if not done.wait(timeout):
            raise BrowserError("%s: no answer in %ss" % (method, timeout))
        with self.lock:
            reply = self.replies.pop(ident)
        if not isinstance(reply, dict):
            raise BrowserError("the browser has gone during " + method)
        if "error" in reply:
            raise BrowserError("%s: %s" % (method, reply["error"].get("message")))
        return reply.get("result", {})

    # -- pages

    def open(self, url, width=None, height=None, scale=1, media=None):
        """A new tab showing `url`, loaded; `media` lists emulated media features."""
        target = self.send("Target.createTarget", {"url": "about:blank"})["targetId"]
        session = self.send("Target.attachToTarget",
                            {"targetId": target, "flatten": True})["sessionId"]
        page = Page(self, session, target)
        page.start(width or self.width, height or self.height, scale)
        if media:
            page.send("Emulation.setEmulatedMedia", {"features": media})
        page.navigate(url)
        return page

    def renderer_peak_bytes(self):
        """The largest peak resident size of the browser's renderer processes, in bytes."""
        peak = 0
        for process in self.send("SystemInfo.getProcessInfo")["processInfo"]:
            if process.get("type") != "renderer":
                continue
            try:
                with open("/proc/%d/status" % process["id"]) as f:
                    for line in f:
                        if line.startswith("VmHWM:"):
                            peak = max(peak, int(line.split()[1]) * 1024)
            except OSError:
                pass
        return peak

    def close(self):
        if self.process.poll() is None:
            try:
                self.send("Browser.close", timeout=5)
            except BrowserError:
                pass
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        for fd in (self.to_browser, self.from_browser):
            try:
                os.close(fd)
            except OSError:
                pass
        shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


class Page:
    """One tab: script, input, screenshots; console lines and uncaught errors are kept."""

    def __init__(self, browser, session, target):
        self.browser = browser
        self.session = session
        self.target = target
        self.console = []
        self.errors = []
        self.loaded = threading.Event()
        browser.listeners.append(self._event)

    def _event(self, message):
        if message.get("sessionId") != self.session:
            return
        method = message.get("method")
        params = message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            self.console.append(" ".join(str(a.get("value", a.get("description", "")))
                                         for a in params.get("args", [])))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.errors.append(details.get("exception", {}).get("description")
                               or details.get("text", "exception"))
        elif method == "Page.loadEventFired":
            self.loaded.set()

    def send(self, method, params=None, timeout=30):
        return self.browser.send(method, params, self.session, timeout)

    def start(self, width, height, scale=1):
        self.send("Page.enable")
        self.send("Runtime.enable")
        self.send("Emulation.setDeviceMetricsOverride",
                  {"width": width, "height": height, "deviceScaleFactor": scale,
                   "mobile": False})

    def navigate(self, url, timeout=30):
        self.loaded.clear()
        reply = self.send("Page.navigate", {"url": url})
        if reply.get("errorText"):
            raise BrowserError("%s: %s" % (url, reply["errorText"]))
        if not self.loaded.wait(timeout):
            raise BrowserError("%s did not load in %ss" % (url, timeout))

    def evaluate(self, expression, timeout=60):
        """The value of a script expression; a promise is awaited."""
        reply = self.send("Runtime.evaluate", {
            "expression": expression, "awaitPromise": True, "returnByValue": True,
            "userGesture": True}, timeout=timeout)
        if "exceptionDetails" in reply:
            details = reply["exceptionDetails"]
            raise BrowserError("script failed: %s" % (
                details.get("exception", {}).get("description") or details.get("text")))
        return reply.get("result", {}).get("value")

    def click(self, x, y, count=1):
        """A left click (or a double-click with count 2) at client coordinates."""
        for n in range(1, count + 1):
            for kind in ("mousePressed", "mouseReleased"):
                self.send("Input.dispatchMouseEvent", {
                    "type": kind, "x": x, "y": y, "button": "left", "buttons": 1,
                    "clickCount": n})

    def set_files(self, selector, paths):
        """Puts files into a file input, as a person picking them does."""
        document = self.send("DOM.getDocument")["root"]["nodeId"]
        node = self.send("DOM.querySelector", {"nodeId": document, "selector": selector})
        if not node.get("nodeId"):
            raise BrowserError("no element " + selector)
        self.send("DOM.setFileInputFiles", {"nodeId": node["nodeId"], "files": paths})

    def drag(self, points):
        """A left-button drag through client points: press at the first, moves, release."""
        x, y = points[0]
        self.send("Input.dispatchMouseEvent", {"type": "mousePressed", "x": x, "y": y,
                                               "button": "left", "buttons": 1, "clickCount": 1})
        for x, y in points[1:]:
            self.send("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": x, "y": y,
                                                   "button": "left", "buttons": 1})
        self.send("Input.dispatchMouseEvent", {"type": "mouseReleased", "x": x, "y": y,
                                               "button": "left", "buttons": 0, "clickCount": 1})

    def screenshot(self, path):
        data = self.send("Page.captureScreenshot", {"format": "png"})["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))


class Server:
    """An HTTP server on 127.0.0.1: GET serves files of the mapped folders, POST keeps bodies.

    `routes` maps URL prefixes ("/publish/") to folders. A POSTed body is kept as JSON under its
    path without the leading slash ("/result" gives "result"). `dropped` maps paths to bodies
    whose transfer breaks: the headers promise the whole body, half of it is sent, then the
    connection closes."""

    def __init__(self, routes, dropped=None):
        self.routes = sorted(routes.items(), key=lambda r: -len(r[0]))
        self.dropped = dropped or {}
        self.posts = {}
        self.condition = threading.Condition()
        server = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def do_GET(self):
                path = urllib.parse.unquote(urllib.parse.urlsplit(self.path).path)
                if path in server.dropped:
                    body = server.dropped[path]
                    self.send_response(200)
                    self.send_header("Content-Type", "application/octet-stream")
                    self.send_header("Content-Length", str(len(body)))
                    self.end_headers()
                    self.wfile.write(body[:len(body) // 2])
                    self.wfile.flush()
                    self.close_connection = True
                    self.connection.shutdown(socket.SHUT_RDWR)
                    return
                file = server.resolve(path)
                if not file or not os.path.isfile(file):
                    self.send_error(404)
                    return
                with open(file, "rb") as f:
                    body = f.read()
                self.send_response(200)
                self.send_header("Content-Type", content_type(file))
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", "no-store")
                self.end_headers()
                self.wfile.write(body)

            def do_POST(self):
                size = int(self.headers.get("Content-Length", "0"))
                body = self.rfile.read(size)
                key = urllib.parse.urlsplit(self.path).path.lstrip("/")
                try:
                    value = json.loads(body)
                except ValueError:
                    value = body.decode("utf-8", "replace")
                with server.condition:
                    server.posts.setdefault(key, []).append(value)
                    server.condition.notify_all()
                self.send_response(204)
                self.end_headers()

        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.httpd.daemon_threads = True
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def resolve(self, path):
        for prefix, folder in self.routes:
            if path.startswith(prefix):
                rest = path[len(prefix):]
                full = os.path.realpath(os.path.join(folder, rest))
                root = os.path.realpath(folder)
                if full == root or full.startswith(root + os.sep):
                    return full
                return None
        return None

    def url(self, path):
        return "http://127.0.0.1:%d%s" % (self.httpd.server_address[1], path)

    def wait_for_post(self, key, timeout):
        """The first body POSTed to /key; raises TimeoutError when none came in time."""
        deadline = time.monotonic() + timeout
        with self.condition:
            while not self.posts.get(key):
                left = deadline - time.monotonic()
                if left <= 0:
                    raise TimeoutError("nothing was posted to /" + key)
                self.condition.wait(left)
            return self.posts[key][0]

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def content_type(path):
    return {
        ".html": "text/html; charset=utf-8", ".js": "text/javascript; charset=utf-8",
        ".json": "application/json", ".png": "image/png", ".txt": "text/plain; charset=utf-8",
    }.get(os.path.splitext(path)[1].lower(), "application/octet-stream")
