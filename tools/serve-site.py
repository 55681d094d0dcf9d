#!/usr/bin/env python3
"""Serves the page's site on 127.0.0.1 as any static server would, and, unless told --plain,
with the headers that make the page cross-origin isolated, which gives the page's clock the
browser's finest grain.

Usage: serve-site.py [--plain] PORT FOLDER"""
import functools
import http.server
import os
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    isolated = True

    def end_headers(self):
        if self.isolated:
            self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
            self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()


def main(argv):
    args = argv[1:]
    plain = '--plain' in args
    args = [a for a in args if a != '--plain']
    if len(args) != 2 or not args[0].isdigit():
        sys.stderr.write('usage: serve-site.py [--plain] PORT FOLDER\n')
        return 2
    if not os.path.isdir(args[1]):
        sys.stderr.write(f'serve-site.py: {args[1]}: no such folder (make web builds it)\n')
        return 2
    Handler.isolated = not plain
    Handler.extensions_map = {**Handler.extensions_map, '.js': 'text/javascript',
                              '.wasm': 'application/wasm',
                              '.webmanifest': 'application/manifest+json'}
    handler = functools.partial(Handler, directory=args[1])
    try:
        server = http.server.ThreadingHTTPServer(('127.0.0.1', int(args[0])), handler)
    except OSError as e:
        sys.stderr.write(f'serve-site.py: port {args[0]}: {e.strerror}\n')
        return 1
    with server:
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
