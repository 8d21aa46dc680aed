# A static file server for the stream tests: byte ranges (so sources can seek), optional TLS, and
# /redirect/NAME answering 302 to the Location given on the command line. Prints its port, then serves.
import http.server, os, socketserver, ssl, sys

root, cert, key, redirect = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]

class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path.startswith('/redirect/'):
            self.send_response(302)
            self.send_header('Location', redirect)
            self.send_header('Content-Length', '0')
            self.end_headers()
            return
        path = os.path.join(root, os.path.basename(self.path))
        try:
            data = open(path, 'rb').read()
        except OSError:
            self.send_error(404)
            return
        start, end = 0, len(data) - 1
        ranged = self.headers.get('Range', '').startswith('bytes=')
        if ranged:
            a, _, b = self.headers['Range'][6:].partition('-')
            start = int(a or 0)
            end = int(b) if b else end
            self.send_response(206)
            self.send_header('Content-Range', 'bytes %d-%d/%d' % (start, end, len(data)))
        else:
            self.send_response(200)
        self.send_header('Accept-Ranges', 'bytes')
        self.send_header('Content-Type', 'application/octet-stream')
        self.send_header('Content-Length', str(end - start + 1))
        self.end_headers()
        try:
            self.wfile.write(data[start:end + 1])
        except OSError:
            pass

class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True

server = Server(('127.0.0.1', 0), Handler)
if cert != '-':
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(cert, key)
    server.socket = ctx.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
