#!/usr/bin/env python3
"""Serves the show's static site on this machine, with the headers that make the page
cross-origin isolated (the show runs on threads, which browsers allow only on such a page).

Prints the URL to open, one line, then serves until interrupted.
"""
import argparse
import functools
import http.server
import pathlib
import re
import sys

ISOLATION_HEADERS = (
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
)
# A header's value as the one-header mode takes it: printable ASCII, nothing that ends a line.
HEADER_VALUE = re.compile(r"[\x21-\x7e](?:[\x20-\x7e]*[\x21-\x7e])?")
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html", ".ico": "image/x-icon"}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    isolation_headers = ISOLATION_HEADERS
    quiet = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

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
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    return parser.parse_args(argv)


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
    handler = type("Handler", (SiteHandler,), {"isolation_headers": isolation_headers, "quiet": arguments.quiet})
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
