#!/usr/bin/env python3
"""Draws the pictures of the windows and writes them into pictures/ (python3, no extra package).

  close.gif    33 x 15, 64-colour palette, no transparency: the close button, normal and pressed
  copy.gif     16 x 16, 32 colours, transparent index 12 RGB(252,254,252): two text pages
  unload.gif   18 x 18, 8 colours, transparent index 6 white: a red and orange diagonal cross
  about.gif    30 x 29, 64 colours, transparent index 23 near-white: a pale green crystal
  dialog.ico   16 x 16, true colour, no transparent pixel: a yellow and orange at sign

Run it from anywhere: python3 resources/draw_pictures.py
"""
import math
import os
import struct
import zlib  # noqa: F401  (standard library only)

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "pictures")


def clamp(v):
    return max(0, min(255, int(round(v))))


def mix(a, b, t):
    return tuple(clamp(a[i] + (b[i] - a[i]) * t) for i in range(3))


def coverage(w, h, inside, samples=4):
    """Fraction of each pixel for which inside(x, y) holds, by supersampling."""
    grid = [[0.0] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            hits = 0
            for sy in range(samples):
                for sx in range(samples):
                    if inside(x + (sx + 0.5) / samples, y + (sy + 0.5) / samples):
                        hits += 1
            grid[y][x] = hits / (samples * samples)
    return grid


def quantize(value, steps):
    return round(value * (steps - 1)) / (steps - 1)


# ---------------------------------------------------------------- GIF writing

def lzw(indices, min_code_size):
    clear = 1 << min_code_size
    end = clear + 1
    out_bits = []

    def emit(code, size):
        for i in range(size):
            out_bits.append((code >> i) & 1)

    table = {(i,): i for i in range(clear)}
    size = min_code_size + 1
    next_code = end + 1
    emit(clear, size)
    w = ()
    for k in indices:
        wk = w + (k,)
        if wk in table:
            w = wk
            continue
        emit(table[w], size)
        if next_code < 4096:
            table[wk] = next_code
            next_code += 1
            if next_code > (1 << size) and size < 12:
                size += 1
        else:
            emit(clear, size)
            table = {(i,): i for i in range(clear)}
            size = min_code_size + 1
            next_code = end + 1
        w = (k,)
    if w:
        emit(table[w], size)
    emit(end, size)
    data = bytearray()
    for i in range(0, len(out_bits), 8):
        byte = 0
        for j, bit in enumerate(out_bits[i:i + 8]):
            byte |= bit << j
        data.append(byte)
    return bytes(data)


def write_gif(name, width, height, pixels, palette_size, transparent=None, fixed=None):
    """pixels: rows of RGB tuples. fixed: {index: rgb} entries the palette must hold."""
    fixed = dict(fixed or {})
    colours = []
    for row in pixels:
        for c in row:
            if c not in colours and c not in fixed.values():
                colours.append(c)
    free = [i for i in range(palette_size) if i not in fixed]
    if len(colours) > len(free):
        raise SystemExit(f"{name}: {len(colours) + len(fixed)} colours, palette of {palette_size}")
    palette = [(0, 0, 0)] * palette_size
    for i, c in fixed.items():
        palette[i] = c
    index = {c: i for i, c in fixed.items()}
    for c, i in zip(colours, free):
        palette[i] = c
        index[c] = i
    # Unused entries: distinct greys, so that no colour appears twice.
    for i in free[len(colours):]:
        palette[i] = (i, i, i) if (i, i, i) not in index else (i, 0, i)
    bits = max(1, (palette_size - 1).bit_length())
    out = bytearray(b"GIF89a")
    out += struct.pack("<HHBBB", width, height, 0x80 | ((bits - 1) << 4) | (bits - 1), 0, 0)
    for c in palette:
        out += bytes(c)
    if transparent is not None:
        out += bytes([0x21, 0xF9, 4, 0x01, 0, 0, transparent, 0])
    out += b"\x2c" + struct.pack("<HHHHB", 0, 0, width, height, 0)
    min_code = max(2, bits)
    data = lzw([index[c] for row in pixels for c in row], min_code)
    out.append(min_code)
    for i in range(0, len(data), 255):
        chunk = data[i:i + 255]
        out.append(len(chunk))
        out += chunk
    out += b"\x00\x3b"
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(out)


def write_ico(name, width, height, pixels):
    """A 24-bit icon image (bottom-up BGR rows, an all-zero AND mask)."""
    row_bytes = (width * 3 + 3) // 4 * 4
    mask_bytes = (width + 31) // 32 * 4
    image = bytearray(struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 24, 0,
                                  (row_bytes + mask_bytes) * height, 0, 0, 0, 0))
    for row in reversed(pixels):
        line = bytearray()
        for r, g, b in row:
            line += bytes([b, g, r])
        line += b"\0" * (row_bytes - len(line))
        image += line
    image += b"\0" * (mask_bytes * height)
    out = bytearray(struct.pack("<HHH", 0, 1, 1))
    out += struct.pack("<BBBBHHII", width, height, 0, 0, 1, 24, len(image), 6 + 16)
    out += image
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(out)


# ---------------------------------------------------------------- the pictures

GROUND = (224, 224, 224)  # the grey of the close picture's box


def close_button(pixels, cx, cy, face_top, face_bottom, cross):
    ring = coverage(33, 15, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= 6.3 ** 2)
    face = coverage(33, 15, lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= 5.3 ** 2)

    def on_cross(x, y):
        dx, dy = x - cx, y - cy
        if abs(dx) > 3.2 or abs(dy) > 3.2:
            return False
        return abs(dx - dy) <= 0.9 or abs(dx + dy) <= 0.9

    x_cov = coverage(33, 15, on_cross)
    edge = (96, 96, 104)
    for y in range(15):
        for x in range(33):
            if ring[y][x] == 0:
                continue
            t = (y - (cy - 6)) / 12
            fill = mix(face_top, face_bottom, max(0.0, min(1.0, t)))
            c = mix(GROUND, edge, quantize(ring[y][x], 3))
            c = mix(c, fill, quantize(face[y][x], 3))
            c = mix(c, cross, quantize(x_cov[y][x], 3))
            pixels[y][x] = c


def draw_close():
    pixels = [[GROUND] * 33 for _ in range(15)]
    # The box shows rows 1 to 13 and columns 0 to 16 (normal) or 18 to 34 (pressed).
    close_button(pixels, 8.5, 7.5, (248, 248, 248), (200, 200, 204), (48, 48, 56))
    close_button(pixels, 26.5, 7.5, (150, 190, 250), (40, 90, 200), (255, 255, 255))
    write_gif("close.gif", 33, 15, pixels, 64)


COPY_KEY = (252, 254, 252)


def draw_copy():
    beige, beige_edge = (240, 224, 184), (168, 140, 96)
    white, blue = (255, 255, 255), (24, 40, 128)
    line_back, line_front = (196, 176, 136), (128, 136, 168)
    pixels = [[COPY_KEY] * 16 for _ in range(16)]

    def page(left, top, right, bottom, fill, edge, lines, rows):
        for y in range(top, bottom + 1):
            for x in range(left, right + 1):
                border = x in (left, right) or y in (top, bottom)
                pixels[y][x] = edge if border else fill
        for y in rows:
            for x in range(left + 2, right - 1):
                pixels[y][x] = lines

    page(1, 0, 10, 11, beige, beige_edge, line_back, (3, 5, 7))
    page(5, 4, 14, 15, white, blue, line_front, (7, 9, 11, 13))
    write_gif("copy.gif", 16, 16, pixels, 32, transparent=12, fixed={12: COPY_KEY})


def draw_unload():
    white, red, orange, dark = (255, 255, 255), (208, 24, 16), (248, 136, 24), (128, 16, 8)
    pixels = [[white] * 18 for _ in range(18)]
    for y in range(18):
        for x in range(18):
            d1, d2 = abs(x - y), abs(x + y - 17)
            if 2 <= x <= 15 and 2 <= y <= 15:
                if d1 <= 1 or d2 <= 1:
                    pixels[y][x] = orange if (x + y) % 3 else red
                elif d1 == 2 or d2 == 2:
                    pixels[y][x] = red if d1 == 2 and d2 == 2 or (x + y) % 2 else dark
    write_gif("unload.gif", 18, 18, pixels, 8, transparent=6, fixed={6: white})


ABOUT_KEY = (250, 252, 250)


def draw_about():
    w, h = 30, 29
    cx = 15.0
    # A cut crystal: a flat table on top, a crown, a pointed pavilion below.
    top, girdle, tip = 4.0, 11.0, 26.0

    def half_width(y):
        if y < top or y > tip:
            return -1
        if y <= girdle:
            return 7.0 + (y - top) / (girdle - top) * 6.0
        return 13.0 * (tip - y) / (tip - girdle)

    shape = coverage(w, h, lambda x, y: abs(x - cx) <= half_width(y))
    light, mid, deep = (216, 248, 216), (136, 216, 144), (48, 144, 72)
    pixels = [[ABOUT_KEY] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            a = shape[y][x]
            if a == 0:
                continue
            px, py = x + 0.5, y + 0.5
            if py <= girdle:
                t = 0.15 + 0.5 * abs(px - cx) / 13 + (0.25 if px > cx else 0)
            else:
                t = 0.35 + 0.6 * ((px - cx) / 13 + 1) / 2
            t = quantize(min(1.0, t), 12)
            c = mix(light, mid, t * 2) if t < 0.5 else mix(mid, deep, (t - 0.5) * 2)
            if abs(py - girdle) < 0.8 or abs(abs(px - cx) - 3.5 * (py - top) / (girdle - top) - 3.5) < 0.6 and py <= girdle:
                c = mix(c, deep, 0.35)
            pixels[y][x] = mix(ABOUT_KEY, c, quantize(a, 4)) if a < 1 else c
    # The white highlight on the upper left facet.
    for x, y in ((9, 6), (10, 6), (9, 7), (8, 8), (9, 8), (8, 9), (11, 5), (12, 5)):
        pixels[y][x] = (255, 255, 255)
    write_gif("about.gif", w, h, pixels, 64, transparent=23, fixed={23: ABOUT_KEY})


def draw_icon():
    ground = (216, 216, 216)
    yellow, orange = (252, 212, 40), (232, 112, 16)
    cx, cy = 8.0, 8.0

    def at_sign(x, y):
        r = math.hypot(x - cx, y - cy)
        ang = math.atan2(y - cy, x - cx)
        ring = 5.2 <= r <= 7.0 and not (0.0 < ang < 0.9)
        inner = 1.6 <= r <= 3.2
        stem = 3.2 <= x - cx <= 4.8 and -3.0 <= y - cy <= 2.6
        tail = 2.6 <= y - cy <= 4.0 and 3.2 <= x - cx <= 6.6
        return ring or inner or stem or tail

    cov = coverage(16, 16, at_sign, samples=6)
    pixels = []
    for y in range(16):
        row = []
        for x in range(16):
            colour = mix(yellow, orange, (y + 0.5) / 16)
            row.append(mix(ground, colour, cov[y][x]))
        pixels.append(row)
    write_ico("dialog.ico", 16, 16, pixels)


if __name__ == "__main__":
    os.makedirs(OUT, exist_ok=True)
    draw_close()
    draw_copy()
    draw_unload()
    draw_about()
    draw_icon()
