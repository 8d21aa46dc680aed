#!/usr/bin/env python3
"""HTTPS file server for tests: serves FOLDER on 127.0.0.1 with CERT/KEY, prints its port.

Besides the files: /status/N answers status N; /truncate/NAME announces NAME's full length and
sends half of it; every request's path is appended to FOLDER/../requests.log."""
import http.server, os, ssl, sys

folder, cert, key = sys.argv[1], sys.argv[2], sys.argv[3]
log = os.path.join(os.path.dirname(os.path.abspath(folder)), "requests.log")


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, status, body, length=None):
        self.send_response(status)
        self.send_header("Content-Length", str(len(body) if length is None else length))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)
        self.wfile.flush()

    def do_GET(self):
        with open(log, "a") as f:
            f.write(self.path + "\n")
        path = self.path.split("?")[0]
        if path.startswith("/status/"):
            return self.send_body(int(path[8:]), b"status")
        truncate = path.startswith("/truncate/")
        name = path[len("/truncate/"):] if truncate else path.lstrip("/")
        full = os.path.join(folder, name)
        if "/.." in "/" + name or not os.path.isfile(full):
            return self.send_body(404, b"missing")
        with open(full, "rb") as f:
            data = f.read()
        if truncate:
            return self.send_body(200, data[: len(data) // 2], len(data))
        self.send_body(200, data)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
ctx.load_cert_chain(cert, key)
server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
