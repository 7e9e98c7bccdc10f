"""A small HTTPS server for the web agent's tests.

Usage: https_server.py CERT KEY
Listens on a free port of 127.0.0.1, prints the port on the first line and
serves until killed:
  /good   200 with a body of 10000 bytes of "skylumen\n" repeated
  /gone   404
  /busy   429
  /teapot 418
  /mute   accepts the request and never answers
  /drip   200, then one byte every 0.3 s for a minute
  /big    200 with a body of 2 MB, its length announced
  /flood  200 with a body of 2 MB, its length not announced
  /agent  200 with the request's user agent as the body
  /appdata/<name>  200 with the update data of that name (APPDATA below)
"""
import http.server
import socketserver
import ssl
import sys
import time

BODY = (b"skylumen\n" * 1200)[:10000]


def programdata(*children):
    return ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<programdata>\n"
            + "".join("  %s\n" % c for c in children) + "</programdata>\n").encode()


# Update data as the product website might serve it, well and badly.
APPDATA = {
    "newer": programdata("<name>Skylumen</name>", "<version>3.12</version>",
                         "<date>2027-01-02</date>"),
    "newest": programdata("<name>Skylumen</name>", "<version>3.13</version>",
                          "<date>2027-03-04</date>"),
    "same": programdata("<name>Skylumen</name>", "<version>3.11</version>",
                        "<date>2026-12-13</date>"),
    # Letter case, CDATA, comments, unknown elements and a long date.
    "styled": programdata("<!-- the latest -->", "<NAME><![CDATA[SKYLUMEN]]></NAME>",
                          "<Version>3.12</Version>", "<notes>faster</notes>",
                          "<date>2027-01-02 (Saturday)</date>"),
    "other": programdata("<version>3.14</version>", "<name>Atlasine</name>",
                         "<date>2027-05-06</date>"),
    "unclosed": b"<programdata><name>Skylumen</name><version>3.12</programdata>",
    "wrongroot": b"<appdata><name>Skylumen</name><version>3.12</version></appdata>",
}


class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path == "/good":
            self.send_response(200)
            self.send_header("Content-Length", str(len(BODY)))
            self.send_header("X-User-Agent", self.headers.get("User-Agent", ""))
            self.end_headers()
            self.wfile.write(BODY)
        elif self.path in ("/gone", "/busy", "/teapot"):
            code = {"/gone": 404, "/busy": 429, "/teapot": 418}[self.path]
            self.send_response(code)
            self.send_header("Content-Length", "2")
            self.end_headers()
            self.wfile.write(b"no")
        elif self.path in ("/big", "/flood"):
            self.send_response(200)
            if self.path == "/big":
                self.send_header("Content-Length", str(2 << 20))
            self.end_headers()
            chunk = b"z" * 65536
            try:
                for _ in range(32):
                    self.wfile.write(chunk)
            except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
                pass
        elif self.path == "/mute":
            time.sleep(60)
        elif self.path == "/drip":
            self.send_response(200)
            self.end_headers()
            for _ in range(200):
                self.wfile.write(b"x")
                self.wfile.flush()
                time.sleep(0.3)
        elif self.path.startswith("/appdata/") and self.path[9:] in APPDATA:
            body = APPDATA[self.path[9:]]
            self.send_response(200)
            self.send_header("Content-Type", "application/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)
        elif self.path == "/agent":
            agent = self.headers.get("User-Agent", "").encode()
            self.send_response(200)
            self.send_header("Content-Length", str(len(agent)))
            self.end_headers()
            self.wfile.write(agent)
        else:
            self.send_response(500)
            self.end_headers()


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    server = Server(("127.0.0.1", 0), Handler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


main()
