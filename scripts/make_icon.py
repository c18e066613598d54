#!/usr/bin/env python3
"""Draws Resources/icon.png: a gold-rimmed knob with a pointer on a dark rounded
square, in the application's palette. Pure standard library, so it reruns anywhere."""
import math
import struct
import sys
import zlib

SIZE = 256
BACKGROUND = (0x0A, 0x0A, 0x0C)
PANEL = (0x15, 0x15, 0x18)
GOLD = (0xD4, 0xAF, 0x37)
GOLD_DARK = (0x9A, 0x7B, 0x25)
YELLOW = (0xF4, 0xD0, 0x3F)
MID = (0x6C, 0x6C, 0x70)
BORDER = (0x48, 0x48, 0x4C)


def coverage(d):
    """Anti-aliased coverage of a signed distance (negative = inside)."""
    return max(0.0, min(1.0, 0.5 - d))


def rounded_square(x, y, inset, radius):
    half = SIZE / 2 - inset
    qx = abs(x - SIZE / 2) - (half - radius)
    qy = abs(y - SIZE / 2) - (half - radius)
    outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
    return outside + min(max(qx, qy), 0.0) - radius


def segment(x, y, ax, ay, bx, by, width):
    px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
    t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
    return math.hypot(px - vx * t, py - vy * t) - width / 2


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


def pixel(x, y):
    cx = cy = SIZE / 2
    r = math.hypot(x - cx, y - cy)
    angle = math.atan2(x - cx, cy - y)  # 0 at 12 o'clock, clockwise

    colour, alpha = (0.0, 0.0, 0.0), 0.0

    def over(c, a):
        nonlocal colour, alpha
        colour = mix(colour, c, a) if alpha > 0 else c
        alpha = a + alpha * (1 - a)

    over(mix(PANEL, BACKGROUND, min(1.0, (y / SIZE))), coverage(rounded_square(x, y, 8, 48)))

    # Value arc from 7 to 5 o'clock, gold fading to dark gold.
    start, end = -0.75 * math.pi, 0.75 * math.pi
    ring = abs(r - 92) - 9
    if start <= angle <= end:
        t = (angle - start) / (end - start)
        over(mix(YELLOW, GOLD_DARK, t), coverage(ring))
    else:
        over(BORDER, coverage(ring) * 0.6)

    # Knob body with a soft vertical shade, and its rim.
    shade = max(0.0, min(1.0, (y - (cy - 62)) / 124))
    over(mix(MID, mix(BORDER, BACKGROUND, 0.5), shade), coverage(r - 62))
    over(GOLD, coverage(abs(r - 62) - 1.5) * 0.7)

    # Pointer at the arc's end position, towards 2 o'clock.
    a = 0.45 * math.pi
    tip = (cx + math.sin(a) * 52, cy - math.cos(a) * 52)
    base = (cx + math.sin(a) * 18, cy - math.cos(a) * 18)
    over(GOLD, coverage(segment(x, y, base[0], base[1], tip[0], tip[1], 10)))
    over(BACKGROUND, coverage(r - 14))
    return colour, alpha


def main(path):
    rows = bytearray()
    samples = ((0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75))
    for y in range(SIZE):
        rows.append(0)
        for x in range(SIZE):
            acc, acc_a = [0.0, 0.0, 0.0], 0.0
            for sx, sy in samples:
                c, a = pixel(x + sx, y + sy)
                for i in range(3):
                    acc[i] += c[i] * a
                acc_a += a
            a = acc_a / len(samples)
            rgb = [int(round(acc[i] / acc_a)) if acc_a > 0 else 0 for i in range(3)]
            rows += bytes(rgb + [int(round(a * 255))])

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9))
    png += chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "Resources/icon.png")
