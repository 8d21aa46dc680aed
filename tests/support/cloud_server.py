#!/usr/bin/env python3
"""A scripted HTTPS web service for tests: answers from FOLDER/routes.json, prints its port.

routes.json maps "METHOD /path" (no query) to a list of answers {"status": N, "body": ..., "delay": s};
each request takes the next answer and the last one repeats. A body that is not a string is sent as
JSON. Every request is appended to FOLDER/../requests.log as one JSON line {method, path, body}."""
import http.server, json, os, ssl, sys, time, threading

folder, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
log = os.path.join(os.path.dirname(os.path.abspath(folder)), "requests.log")
lock = threading.Lock()
taken = {}


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length).decode("utf-8", "replace") if length else ""
        route = self.command + " " + self.path.split("?")[0]
        with lock:
            with open(log, "a") as f:
                f.write(json.dumps({"method": self.command, "path": self.path, "body": body}) + "\n")
            with open(os.path.join(folder, "routes.json")) as f:
                routes = json.load(f)
            answers = routes.get(route) or [{"status": 404, "body": {"serverErrorCode": "NOT_FOUND"}}]
            i = taken.get(route, 0)
            taken[route] = i + 1
            a = answers[min(i, len(answers) - 1)]
        time.sleep(a.get("delay", 0))
        data = a.get("body", "")
        data = (data if isinstance(data, str) else json.dumps(data)).encode()
        self.send_response(a.get("status", 200))
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()

    do_GET = answer
    do_POST = answer


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
