#!/usr/bin/env python3
"""A stand-in of the achievements service for the client's tests, on an ephemeral 127.0.0.1 port.

Usage: achievements_server.py FOLDER. The port is written to FOLDER/port once it listens.
  GET  /PATH            FOLDER/www/PATH, else 404
  POST /dorequest.php   the form's "r" names the answer: FOLDER/answers/R.json, sent with status 200 unless
                        the file's "_status" says otherwise; each request body is appended to FOLDER/log.
                        With FOLDER/hold-R present the answer waits for FOLDER/release-R.
                        "lbinfo" answers are made from FOLDER/answers/lbinfo.json {"TotalEntries": N}: the
                        entries o+1 .. o+c (or the c around rank 7 for a request with "u").
"""
import http.server
import json
import os
import sys
import threading
import time
import urllib.parse

folder = sys.argv[1]
log_lock = threading.Lock()


def wait_for(path, seconds=120):
    end = time.time() + seconds
    while not os.path.exists(path) and time.time() < end:
        time.sleep(0.005)


def leaderboard_entries(fields, spec):
    total = spec["TotalEntries"]
    count = int(fields.get("c", ["10"])[0])
    if "u" in fields:
        first = max(1, 7 - count // 2)
    else:
        first = int(fields.get("o", ["0"])[0]) + 1
    entries = []
    for rank in range(first, min(total, first + count - 1) + 1):
        user = fields["u"][0] if "u" in fields and rank == 7 else "player%d" % rank
        entries.append({"Rank": rank, "Index": rank, "User": user, "Score": str(1000 - rank),
                        "DateSubmitted": 1700000000 + rank})
    return {"Success": True, "LeaderboardData": {"TotalEntries": total, "Entries": entries}}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def send_body(self, status, body, content_type):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = os.path.normpath(os.path.join(folder, "www", self.path.lstrip("/")))
        if not path.startswith(os.path.join(folder, "www")) or not os.path.isfile(path):
            return self.send_body(404, b"not found", "text/plain")
        with open(path, "rb") as f:
            self.send_body(200, f.read(), "image/png")

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0"))).decode()
        with log_lock, open(os.path.join(folder, "log"), "a") as f:
            f.write(body + "\n")
        fields = urllib.parse.parse_qs(body)
        request = fields.get("r", [""])[0]
        if os.path.exists(os.path.join(folder, "hold-" + request)):
            wait_for(os.path.join(folder, "release-" + request))
        answer_path = os.path.join(folder, "answers", request + ".json")
        if not os.path.exists(answer_path):
            return self.send_body(404, b'{"Success":false,"Error":"unknown request"}', "application/json")
        with open(answer_path) as f:
            answer = json.load(f)
        if request == "lbinfo" and "TotalEntries" in answer:
            answer = leaderboard_entries(fields, answer)
        status = answer.pop("_status", 200)
        self.send_body(status, json.dumps(answer).encode(), "application/json")


def follow_test(test):
    """A test that crashed never stops its server, which would hold the test's output open: its runner would
    wait for that until its own time limit. The server ends once its test has gone."""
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
