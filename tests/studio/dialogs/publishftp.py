#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
"""An FTP server on 127.0.0.1 for the publish tests.

    publishftp.py ROOT

serves the folder ROOT on a free port, prints

    ftp PORT
    ready

and serves until its standard input closes. Users (password "secret" for all):

    writer   may do everything; starts in /pub (ROOT/pub is made when missing)
    reader   may only list and read
    full     may do everything, but a file it stores keeps only its first 4096 bytes, and a
             longer one is refused at its end ("426 No space left on device; transfer
             aborted.")

Every command a client sends is appended to ROOT/../commands.log, one per line, and every login
to ROOT/../logins.log, so a test can see what was sent and how many connections were made.
"""

import errno
import logging
import os
import sys
import threading

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

HOST = "127.0.0.1"
FULL_LIMIT = 4096


class LimitedFile:
    """A file that keeps no more than FULL_LIMIT bytes, as a full disk would. The client's bytes
    are still taken to the end, so the refusal always arrives as the store's reply."""

    def __init__(self, inner):
        self._inner = inner
        self._written = 0
        self.overflowed = False

    def write(self, data):
        room = max(0, FULL_LIMIT - self._written)
        if len(data) > room:
            self.overflowed = True
            data = data[:room]
        self._written += len(data)
        return self._inner.write(data)

    def __getattr__(self, name):
        return getattr(self._inner, name)


class FullFS(AbstractedFS):
    def open(self, filename, mode):
        f = super().open(filename, mode)
        return LimitedFile(f) if "w" in mode or "a" in mode else f


class DataChannel(DTPHandler):
    """Refuses a store whose file could not keep all of its bytes."""

    def close(self):
        if getattr(self.file_obj, "overflowed", False) and self._resp and \
                self._resp[0].startswith("226"):
            self._resp = ("426 %s; transfer aborted." % os.strerror(errno.ENOSPC),
                          self._resp[1])
        super().close()


def handler_for(root):
    log_folder = os.path.dirname(root)

    def append(name, line):
        with open(os.path.join(log_folder, name), "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class Handler(FTPHandler):
        def pre_process_command(self, line, cmd, arg):
            append("commands.log", line)
            return super().pre_process_command(line, cmd, arg)

        def on_login(self, username):
            append("logins.log", username)
            if username == "writer":
                self.fs.cwd = "/pub"

    return Handler


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: publishftp.py ROOT")
    root = os.path.abspath(sys.argv[1])
    os.makedirs(os.path.join(root, "pub"), exist_ok=True)
    logging.basicConfig(level=logging.CRITICAL)
    authorizer = DummyAuthorizer()
    authorizer.add_user("writer", "secret", root, perm="elradfmwMT")
    authorizer.add_user("reader", "secret", root, perm="elr")
    authorizer.add_user("full", "secret", root, perm="elradfmwMT")
    handler = handler_for(root)
    handler.authorizer = authorizer
    handler.dtp_handler = DataChannel
    handler.banner = "Quillmap publish test server ready."
    handler.permit_foreign_addresses = False
    handler.auth_failed_timeout = 0  # answer a wrong password at once

    # The "full" user gets the file system whose files stop growing.
    base_login = handler.handle_auth_success

    def handle_auth_success(self, home, password, msg_login):
        if self.username == "full":
            self.abstracted_fs = FullFS
        else:
            self.abstracted_fs = AbstractedFS
        return base_login(self, home, password, msg_login)

    handler.handle_auth_success = handle_auth_success
    server = FTPServer((HOST, 0), handler)
    # A short poll: a passive data socket opened while the loop waits is seen at once.
    threading.Thread(target=server.serve_forever,
                     kwargs={"timeout": 0.01, "handle_exit": False}, daemon=True).start()
    print("ftp", server.socket.getsockname()[1])
    print("ready", flush=True)
    sys.stdin.read()  # until the test closes the pipe or goes away
    os._exit(0)


if __name__ == "__main__":
    main()
