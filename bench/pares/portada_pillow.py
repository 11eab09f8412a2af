#!/usr/bin/python3
"""The same cover written as a Pillow user would, for comparing speed (bench/comparar).

usage: portada_pillow.py FONTDIR PICTURE ANSWERS OUT [--stages] [--rgba]

FONTDIR holds Roboto.ttf, Sketch.ttf, Bebas.ttf; ANSWERS holds five lines
(title, subtitle, author, publisher, colour letter); OUT is the PNG written.
--stages prints per-stage wall times (ms) on stderr.
--rgba keeps the page RGBA as the program's surface does (text composited through a
       page-sized layer, converted to RGB before saving); default is the usual
       Pillow idiom: an RGB page drawn with ImageDraw in "RGBA" blend mode.
Run with Debian's python3 (Pillow 9.4).
"""
import sys
import time

T0 = time.perf_counter()
from PIL import Image, ImageDraw, ImageFont  # noqa: E402

W, H = 2480, 3508
BAND_TOP, BAND_H = 200, 920
PIC_X, PIC_Y = 200, BAND_H + 400
THEMES = {"N": (0, 0, 0), "R": (202, 31, 0), "V": (29, 149, 27),
          "A": (60, 92, 153), "M": (223, 217, 26)}
WHITE = (255, 255, 255)


def wrap(font, text, width):
    """Greedy word wrap: a line takes words while its measure (whole pixels) fits."""
    lines, cur = [], ""
    for word in text.split():
        cand = word if not cur else cur + " " + word
        if int(font.getlength(cand)) > width and cur:
            lines.append(cur)
            cur = word
        else:
            cur = cand
    if cur:
        lines.append(cur)
    return lines


def block(draw, font, text, size, y_centre, fill):
    a = size * 72 / 96
    lines = wrap(font, text, W - 2 * 150)
    n = len(lines)
    h = n * a * 1.5 - a * 0.5
    top = y_centre - 0.5 * h
    for i, line in enumerate(lines):
        draw.text((150, top + a + i * a * 1.5), line, font=font, fill=fill, anchor="ls")


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    stages = "--stages" in sys.argv
    rgba = "--rgba" in sys.argv
    if len(args) != 4:
        sys.exit(__doc__)
    fontdir, picture, answers, out = args
    with open(answers, encoding="utf-8") as f:
        title, subtitle, author, publisher, letter = (f.read().split("\n") + [""] * 5)[:5]
    theme = THEMES.get(letter, THEMES["A"])
    t = [("import", time.perf_counter())]

    def mark(name):
        t.append((name, time.perf_counter()))

    page = Image.new("RGBA" if rgba else "RGB", (W, H), WHITE)
    d = ImageDraw.Draw(page)
    d.rectangle([0, BAND_TOP, W - 1, BAND_TOP + BAND_H - 1], fill=theme)
    mark("page+band")

    pic = Image.open(picture)
    pic.load()
    mark("decode")
    if pic.mode == "RGBA" or "transparency" in pic.info:
        pic = pic.convert("RGBA")
        page.paste(pic, (PIC_X, PIC_Y), pic)
    else:
        page.paste(pic.convert("RGB") if pic.mode != "RGB" else pic, (PIC_X, PIC_Y))
    del pic
    mark("paste")

    basic = ImageFont.Layout.BASIC  # kern-table kerning, no shaping (like the program)
    if rgba:
        layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        td = ImageDraw.Draw(layer)
    else:
        td = ImageDraw.Draw(page, "RGBA")
    f = ImageFont.truetype(f"{fontdir}/Roboto.ttf", 135, layout_engine=basic)
    block(td, f, title, 135, BAND_H * 0.5 + 200, (255, 255, 255, 230))
    mark("title")
    if rgba:
        page.alpha_composite(layer)
        layer = Image.new("RGBA", (W, H), (0, 0, 0, 0))
        td = ImageDraw.Draw(layer)
    f = ImageFont.truetype(f"{fontdir}/Roboto.ttf", 72, layout_engine=basic)
    block(td, f, subtitle, 72, 80, (0, 0, 0, 230))
    mark("subtitle")
    if rgba:
        page.alpha_composite(layer)
        del layer
        td = d
    f = ImageFont.truetype(f"{fontdir}/Sketch.ttf", 100, layout_engine=basic)
    td.text((140, H - 130), publisher, font=f, fill=theme, anchor="ls")
    f = ImageFont.truetype(f"{fontdir}/Bebas.ttf", 72, layout_engine=basic)
    td.text((W // 3 * 2, H - 130), author,
            font=f, fill=(0, 0, 0) if theme == THEMES["M"] else theme, anchor="ls")
    mark("foot text")
    d.rectangle([60, 0, W - 61, 19], fill=theme)
    d.rectangle([60, H - 20, W - 61, H - 1], fill=theme)
    mark("bars")
    if rgba:
        page = page.convert("RGB")
        mark("to RGB")
    page.save(out, "PNG", compress_level=6)
    mark("save png")
    if stages:
        prev = T0
        for name, v in t:
            print(f"{name:10s} {1000 * (v - prev):8.1f} ms", file=sys.stderr)
            prev = v
        print(f"{'total':10s} {1000 * (t[-1][1] - T0):8.1f} ms", file=sys.stderr)


if __name__ == "__main__":
    main()
