#!/usr/bin/env python3
"""Serves the show's static site on this machine, with the headers that make the page
cross-origin isolated (the show runs on threads, which browsers allow only on such a page).

Prints the URL to open, one line, then serves until interrupted.
"""
import argparse
import functools
import http.server
import pathlib
import sys

ISOLATION_HEADERS = (
    ("Cross-Origin-Opener-Policy", "same-origin"),
    ("Cross-Origin-Embedder-Policy", "require-corp"),
)
TYPES = {".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html", ".ico": "image/x-icon"}


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    isolated = True
    quiet = False
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        if self.isolated:
            for name, value in ISOLATION_HEADERS:
                self.send_header(name, value)
        self.send_header("Cache-Control", "no-cache")  # a rebuilt site is seen on the next load
        super().end_headers()

    def log_message(self, format, *args):
        if not self.quiet:
            super().log_message(format, *args)


def parse_arguments(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("site", type=pathlib.Path, help="the site's folder (build/web/site)")
    parser.add_argument("--port", type=int, default=8000, help="TCP port; 0 picks a free one (default 8000)")
    parser.add_argument("--bind", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--without-isolation", action="store_true",
                        help="leave the two headers out, as a host that cannot send them does "
                             "(the page then isolates itself through its service worker)")
    parser.add_argument("--quiet", action="store_true", help="log no requests")
    return parser.parse_args(argv)


def main(argv=None):
    arguments = parse_arguments(argv)
    site = arguments.site.resolve()
    if not (site / "index.html").is_file():
        print(f"serve.py: no index.html in {site}: build the site first (cmake --build --preset web)", file=sys.stderr)
        return 1
    handler = type("Handler", (SiteHandler,), {"isolated": not arguments.without_isolation, "quiet": arguments.quiet})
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
