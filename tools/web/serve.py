#!/usr/bin/env python3
"""Serves the show's static site on this machine, with the headers that make the page
cross-origin isolated (the show runs on threads, which browsers allow only on such a page).

Prints the URL to open, one line, then serves until interrupted. With --count-bytes it also
prints, after each response, how many bytes it sent for it ("sent BYTES PATH").
"""
import argparse
import functools
import gzip
import http.server
import io
import os
import pathlib
import re
import sys
import threading
import time

ISOLATION_HEADERS = (
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
)
# A header's value as the one-header mode takes it: printable ASCII, nothing that ends a line.
HEADER_VALUE = re.compile(r"[\x21-\x7e](?:[\x20-\x7e]*[\x21-\x7e])?")
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html", ".ico": "image/x-icon"}


class Link:
    """A link of a given byte rate, shared by every connection, as one line to the visitor is."""

    def __init__(self, bytes_per_second):
        self.bytes_per_second = bytes_per_second
        self.lock = threading.Lock()
        self.free_at = time.monotonic()  # when the link has sent everything asked of it so far

    def wait_to_send(self, count):
        with self.lock:
            start = max(self.free_at, time.monotonic())
            self.free_at = start + count / self.bytes_per_second
            done_at = self.free_at
        time.sleep(max(0.0, done_at - time.monotonic()))


class LinkWriter(io.RawIOBase):
    """The response's writer, slowed to the link's rate and counting what goes through it."""

    PIECE = 4096  # bytes sent between waits

    def __init__(self, writer, link):
        super().__init__()
        self.writer = writer
        self.link = link
        self.sent = 0

    def writable(self):
        return True

    def write(self, data):
        data = memoryview(data).cast("B")
        for at in range(0, len(data), self.PIECE):
            piece = data[at:at + self.PIECE]
            if self.link:
                self.link.wait_to_send(len(piece))
            self.writer.write(piece)
            self.sent += len(piece)
        return len(data)

    def flush(self):
        self.writer.flush()


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    isolation_headers = ISOLATION_HEADERS
    quiet = False
    compressed = False  # the site's files gzip-compressed, where the browser takes that
    link = None         # a Link when the site is served slowly
    count_bytes = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def setup(self):
        super().setup()
        self.wfile = LinkWriter(self.wfile, self.link)

    def handle_one_request(self):
        self.wfile.sent = 0
        super().handle_one_request()
        if self.count_bytes and self.wfile.sent:
            print(f"sent {self.wfile.sent} {self.path}", flush=True)

    def send_head(self):
        path = self.translate_path(self.path)
        if os.path.isdir(path) and self.path.split("?", 1)[0].endswith("/"):
            path = os.path.join(path, "index.html")
        accepted = [part.split(";")[0].strip() for part in self.headers.get("Accept-Encoding", "").split(",")]
        if not self.compressed or "gzip" not in accepted or not os.path.isfile(path):
            return super().send_head()
        with open(path, "rb") as file:
            body = gzip.compress(file.read(), mtime=0)
        self.send_response(200)
        self.send_header("Content-Type", self.guess_type(path))
        self.send_header("Content-Encoding", "gzip")
        self.send_header("Vary", "Accept-Encoding")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Last-Modified", self.date_time_string(int(os.stat(path).st_mtime)))
        self.end_headers()
        return io.BytesIO(body)

    def end_headers(self):
        for name, value in self.isolation_headers:
            self.send_header(name, value)
        self.send_header("Cache-Control", "no-cache")  # a rebuilt site is seen on the next load
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def one_isolation_header(text):
    """'NAME: VALUE' for --only-header: one of the two headers, by its name in any case."""
    name, colon, value = text.partition(":")
    value = value.strip()
    names = {known.lower(): known for known, _ in ISOLATION_HEADERS}
    if not colon or name.strip().lower() not in names:
        raise argparse.ArgumentTypeError(f"'{text}' is not 'NAME: VALUE' with NAME one of {', '.join(names.values())}")
    if not HEADER_VALUE.fullmatch(value):
        raise argparse.ArgumentTypeError(f"{value!r} is no header value (printable ASCII on one line)")
    return (names[name.strip().lower()], value)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site", type=pathlib.Path, help="the site's folder (build/web/site)")
    parser.add_argument("--port", type=int, default=8000, help="TCP port; 0 picks a free one (default 8000)")
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    headers = parser.add_mutually_exclusive_group()
    headers.add_argument("--without-isolation", action="store_true",
                         help="leave the two headers out, as a host that cannot send them does "
                              "(the page then isolates itself through its service worker)")
    headers.add_argument("--only-header", metavar="'NAME: VALUE'", type=one_isolation_header,
                         help="send just one of the two headers, with this value, as a host that sets only one "
                              "does (the service worker must keep it and add the other)")
    parser.add_argument("--gzip", action="store_true",
                        help="send the files gzip-compressed to a browser that takes that, as many hosts do "
                             "(their Content-Length is then the compressed one)")
    parser.add_argument("--rate", type=float, metavar="BYTES_PER_SECOND",
                        help="send no faster than this, over all connections together, as a slow link would")
    parser.add_argument("--count-bytes", action="store_true",
                        help="print a line \"sent BYTES PATH\" after each response, headers included")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    arguments = parser.parse_args(argv)
    if arguments.rate is not None and arguments.rate <= 0:
        parser.error("--rate must be a positive number of bytes a second")
    return arguments


def main(argv=None):
    arguments = parse_arguments(argv)
    site = arguments.site.resolve()
    if not (site / "index.html").is_file():
        print(f"serve.py: no index.html in {site}: build the site first (cmake --build --preset web)", file=sys.stderr)
        return 1
    if arguments.without_isolation:
        isolation_headers = ()
    elif arguments.only_header:
        isolation_headers = (arguments.only_header,)
    else:
        isolation_headers = ISOLATION_HEADERS
    handler = type("Handler", (SiteHandler,), {
        "isolation_headers": isolation_headers,
        "quiet": arguments.quiet,
        "compressed": arguments.gzip,
        "link": Link(arguments.rate) if arguments.rate else None,
        "count_bytes": arguments.count_bytes,
    })
    try:
        server = http.server.ThreadingHTTPServer((arguments.bind, arguments.port),
                                                 functools.partial(handler, directory=str(site)))
    except OSError as error:
        print(f"serve.py: cannot listen on {arguments.bind}:{arguments.port}: {error.strerror}", file=sys.stderr)
        return 1
    host, port = server.server_address[:2]
    print(f"Serving {site} at http://{host}:{port}/", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        server.server_close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
