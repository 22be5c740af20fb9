#!/usr/bin/env python3
"""Makes the page's folder from the browser build: the game's files under names with their content's
hash (so a server may let browsers keep them for good), gzip copies of everything compressible, the
start page naming the current files, the manifest with its icons, and the service worker that caches
all of it for playing offline."""
import argparse
import gzip
import hashlib
import json
import math
import shutil
import struct
import zlib
from pathlib import Path

GAME_FILES = ["tessaly.js", "tessaly.wasm", "tessaly.data"]
COMPRESSIBLE = {".js", ".wasm", ".data", ".html", ".json", ".webmanifest", ".svg"}


def short_hash(data: bytes) -> str:
    return hashlib.sha256(data).hexdigest()[:16]


def png(width: int, height: int, pixel) -> bytes:
    """An RGB PNG drawn by pixel(x, y) -> (r, g, b)."""
    rows = bytearray()
    for y in range(height):
        rows.append(0)
        for x in range(width):
            rows.extend(pixel(x, y))

    def chunk(kind: bytes, body: bytes) -> bytes:
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")


def icon(size: int) -> bytes:
    """The game's look in one picture: a black hole with its pull ring and a planet in orbit, on
    the off-white sky, kept inside the middle 80% so a round mask does not cut it."""
    sky = (250, 250, 250)
    ring = (2, 136, 209)
    planet = (255, 88, 230)
    c = size / 2.0
    hole_r, ring_r, ring_w = size * 0.16, size * 0.27, size * 0.018
    px, py, planet_r = c + size * 0.27 * math.cos(-0.7), c + size * 0.27 * math.sin(-0.7), size * 0.065

    def mix(a, b, t):
        return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))

    def pixel(x, y):
        fx, fy = x + 0.5, y + 0.5
        d = math.hypot(fx - c, fy - c)
        colour = sky
        colour = mix(colour, ring, max(0.0, min(1.0, ring_w - abs(d - ring_r) + 0.5)) * 0.55)
        colour = mix(colour, (0, 0, 0), max(0.0, min(1.0, hole_r - d + 0.5)))
        colour = mix(colour, planet, max(0.0, min(1.0, planet_r - math.hypot(fx - px, fy - py) + 0.5)))
        return colour

    return png(size, size, pixel)


def main() -> None:
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--build", required=True, type=Path, help="folder with tessaly.js, .wasm and .data")
    ap.add_argument("--page", required=True, type=Path, help="folder of the page's own sources")
    ap.add_argument("--out", required=True, type=Path, help="the page's folder to make")
    args = ap.parse_args()

    out: Path = args.out
    if out.exists():
        shutil.rmtree(out)
    out.mkdir(parents=True)

    files = {}
    for name in GAME_FILES:
        data = (args.build / name).read_bytes()
        stem, ext = name.rsplit(".", 1)
        hashed = f"{stem}.{short_hash(data)}.{ext}"
        (out / hashed).write_bytes(data)
        files[name] = hashed

    for size in (192, 512):
        (out / f"icon-{size}.png").write_bytes(icon(size))
    shutil.copyfile(args.page / "manifest.webmanifest", out / "manifest.webmanifest")

    page = (args.page / "index.html").read_text(encoding="utf-8")
    page = page.replace("{{FILES}}", json.dumps(files)).replace("{{SCRIPT}}", files["tessaly.js"])
    (out / "index.html").write_text(page, encoding="utf-8")

    offline = ["./", "manifest.webmanifest", "icon-192.png", "icon-512.png"] + sorted(files.values())
    version = short_hash(json.dumps(offline).encode() + page.encode())
    worker = (args.page / "sw.js").read_text(encoding="utf-8")
    worker = worker.replace("{{VERSION}}", version).replace("{{FILES}}", json.dumps(offline))
    (out / "sw.js").write_text(worker, encoding="utf-8")

    # Precompressed copies for a server that sends them to browsers that accept gzip; fixed mtime so
    # the same build gives the same bytes.
    for path in sorted(out.iterdir()):
        if path.suffix in COMPRESSIBLE or path.name == "sw.js":
            with open(path, "rb") as src, gzip.GzipFile(path.name, "wb", 9, open(str(path) + ".gz", "wb"), 0) as dst:
                shutil.copyfileobj(src, dst)
    print(f"page: {out} ({', '.join(files.values())})")


if __name__ == "__main__":
    main()
