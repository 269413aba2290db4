#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""HTTP, HTTPS and FTP servers on 127.0.0.1 for the tests of the network layer.

    netservers.py ROOT

serves the files of the folder ROOT over the three protocols, each on a free port, with a
certificate for 127.0.0.1 made for this run (ROOT/../cert.pem and key.pem, beside ROOT). It prints

    http PORT
    https PORT
    ftp PORT
    cert PATH
    ready

and serves until its standard input closes (the test ends it by closing the pipe, and it also
ends when the test process dies). Nothing listens beyond 127.0.0.1.

HTTP paths beyond the files of ROOT:
    /redirect/N/PATH   a 302 to /redirect/N-1/PATH, and at N = 0 to /PATH
    /to-scheme/URL     a 302 to URL itself (a redirect to another scheme)
    /loop              a 302 to itself
    /status/N          an empty answer with status N
    /huge              announces a body of 4 GiB and sends a few bytes

FTP: anonymous users read ROOT; the user "writer" with the password "secret" may also write.
"""

import http.server
import logging
import os
import ssl
import subprocess
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"


def make_certificate(folder):
    cert = os.path.join(folder, "cert.pem")
    key = os.path.join(folder, "key.pem")
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-keyout", key, "-out", cert],
        check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return cert, key


def handler_for(root):
    class Handler(http.server.SimpleHTTPRequestHandler):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, directory=root, **kwargs)

        def log_message(self, *args):
            pass

        def answer(self, status, location=None, length=0, body=b""):
            self.send_response(status)
            if location is not None:
                self.send_header("Location", location)
            self.send_header("Content-Length", str(length))
            self.end_headers()
            if body:
                self.wfile.write(body)

        def do_GET(self):
            path = self.path
            if path.startswith("/redirect/"):
                count, _, rest = path[len("/redirect/"):].partition("/")
                n = int(count)
                target = "/" + rest if n == 0 else "/redirect/%d/%s" % (n - 1, rest)
                return self.answer(302, target)
            if path.startswith("/to-scheme/"):
                return self.answer(302, path[len("/to-scheme/"):])
            if path == "/loop":
                return self.answer(302, "/loop")
            if path.startswith("/status/"):
                return self.answer(int(path[len("/status/"):]))
            if path == "/huge":
                self.answer(200, length=4 << 30, body=b"only this")
                self.close_connection = True
                return None
            return super().do_GET()

    return Handler


def start_http(root, context=None):
    server = http.server.ThreadingHTTPServer((HOST, 0), handler_for(root))
    server.daemon_threads = True
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def start_ftp(root):
    authorizer = DummyAuthorizer()
    authorizer.add_user("writer", "secret", root, perm="elradfmwMT")
    authorizer.add_anonymous(root, perm="elr")
    handler = FTPHandler
    handler.authorizer = authorizer
    handler.banner = "Quillmap test server ready."
    handler.permit_foreign_addresses = False
    handler.auth_failed_timeout = 0  # answer a wrong password at once
    server = FTPServer((HOST, 0), handler)
    threading.Thread(target=server.serve_forever, kwargs={"handle_exit": False},
                     daemon=True).start()
    return server.socket.getsockname()[1]


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: netservers.py ROOT")
    root = os.path.abspath(sys.argv[1])
    logging.basicConfig(level=logging.ERROR)
    cert, key = make_certificate(os.path.dirname(root))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    ports = {
        "http": start_http(root),
        "https": start_http(root, context),
        "ftp": start_ftp(root),
    }
    for name, port in ports.items():
        print(name, port)
    print("cert", cert)
    print("ready", flush=True)
    sys.stdin.read()  # until the test closes the pipe or goes away
    os._exit(0)


if __name__ == "__main__":
    main()
