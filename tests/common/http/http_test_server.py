#!/usr/bin/env python3
"""A small HTTP server for the downloader's tests, on an ephemeral 127.0.0.1 port.

Usage: http_test_server.py FOLDER. The port is written to FOLDER/port. Paths:
  /file/NAME   FOLDER/www/NAME with its type          /missing   404
  /hold/K      logs "start K" to FOLDER/log, answers once FOLDER/release-K exists
  /stall       headers and 10 of 1000 bytes, then nothing
  /nolength    a body without Content-Length, in pieces (the connection close ends it)
  POST /echo   answers with the request's Content-Type and body
"""
import http.server
import mimetypes
import os
import sys
import threading
import time

folder = sys.argv[1]
log_lock = threading.Lock()


def log(line):
    with log_lock, open(os.path.join(folder, "log"), "a") as f:
        f.write(line + "\n")


def wait_for(path, seconds=120):
    end = time.time() + seconds
    while not os.path.exists(path) and time.time() < end:
        time.sleep(0.005)


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type="text/plain", length=True):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        if self.path.startswith("/file/"):
            path = os.path.join(folder, "www", os.path.basename(self.path))
            if not os.path.exists(path):
                return self.send_body(404, b"no such file")
            with open(path, "rb") as f:
                data = f.read()
            return self.send_body(200, data, mimetypes.guess_type(path)[0] or "application/octet-stream")
        if self.path.startswith("/hold/"):
            key = self.path[len("/hold/"):]
            log("start " + key)
            wait_for(os.path.join(folder, "release-" + key))
            return self.send_body(200, ("held " + key).encode())
        if self.path == "/stall":
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.send_header("Content-Length", "1000")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            wait_for(os.path.join(folder, "stop"))
            return
        if self.path == "/nolength":
            # In pieces, so that the client sees the body grow over several polls.
            self.send_response(200)
            self.send_header("Content-Type", "text/plain")
            self.end_headers()
            for _ in range(5):
                self.wfile.write(b"x" * 1000)
                self.wfile.flush()
                time.sleep(0.03)
            return
        self.send_body(404, b"not found")

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        reply = ("type=%s\nbody=" % self.headers.get("Content-Type")).encode() + body
        self.send_body(200, reply)


def follow_test(test):
    """The server ends once its test has gone, so that a crashed test leaves no server holding its output."""
    while os.getppid() == test:
        time.sleep(0.2)
    os._exit(0)


threading.Thread(target=follow_test, args=(os.getppid(),), daemon=True).start()
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
with open(os.path.join(folder, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(folder, "port.tmp"), os.path.join(folder, "port"))
server.serve_forever()
