#!/usr/bin/env python3
"""A tile server on the loopback address for running Corvane's map without the network.

    python3 tests/views/map/loopback_tile_server.py 8765 &
    CORVANE_MAP_HOST=127.0.0.1:8765 xvfb-run -a bash scripts/run.sh

It answers /std/, /seamlessphoto/ and /pale/ {z}/{x}/{y} with made-up tiles: a ground colour per
layer, a street grid whose lines stay continuous from tile to tile, and a darker frame on every
tile edge so that moves of the map are easy to see. Every request is printed.
"""
import http.server
import struct
import sys
import zlib

SIZE = 256
GROUND = {"std": (236, 232, 220), "seamlessphoto": (96, 120, 84), "pale": (246, 246, 246)}
STREET = {"std": (255, 255, 255), "seamlessphoto": (150, 150, 140), "pale": (200, 200, 200)}
EDGE = (190, 185, 170)


def png(rows):
    raw = b"".join(b"\x00" + bytes(row) for row in rows)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 6)) + chunk(b"IEND", b"")


def tile(layer):
    ground, street = GROUND[layer], STREET[layer]
    rows = []
    for py in range(SIZE):
        row = bytearray()
        for px in range(SIZE):
            colour = ground
            if (px + 16) % 64 < 6 or (py + 40) % 64 < 6:
                colour = street
            if px == 0 or py == 0:
                colour = EDGE
            row += bytes(colour)
        rows.append(row)
    return png(rows)


class Handler(http.server.BaseHTTPRequestHandler):
    cache = {}

    def do_GET(self):
        parts = self.path.split("?")[0].strip("/").split("/")
        body = None
        if len(parts) == 4 and parts[0] in GROUND:
            # Every tile of a layer looks the same; only a well-formed address gets one.
            if all(p.isdigit() for p in parts[1:3]) and parts[3].split(".")[0].isdigit():
                if parts[0] not in self.cache:
                    self.cache[parts[0]] = tile(parts[0])
                body = self.cache[parts[0]]
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "image/png")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)


if __name__ == "__main__":
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 8765
    http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler).serve_forever()
