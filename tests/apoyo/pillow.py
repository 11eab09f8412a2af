#!/usr/bin/python3
"""The tests' reference pictures, made by the imaging library of the test
system (python3-pil):

  pillow.py muestra SALIDA.png ANCHO ALTO        a test picture (RGB, smooth areas, edges and noise)
  pillow.py escalar ENTRADA SALIDA.png W H [X0 Y0 X1 Y1]   Lanczos resize, optionally of a box
  pillow.py encajar ENTRADA SALIDA.png W H [MAS]  turned upright by its Exif tag, then fitted (cropped);
                                                 with MAS, that many columns more on the right from the
                                                 same crop's grid (the picture's further pixels)
  pillow.py doble ENTRADA SALIDA.png             turned upright, then enlarged twice
  pillow.py jpeg ENTRADA.png SALIDA.jpg ORIENTACION   a JPEG (quality 95) with that Exif orientation
"""
import sys

from PIL import Image, ImageOps


def muestra(salida, w, h):
    im = Image.new("RGB", (w, h))
    px = im.load()
    semilla = 12345
    for y in range(h):
        for x in range(w):
            semilla = (semilla * 1103515245 + 12345) & 0x7FFFFFFF
            ruido = (semilla >> 16) % 48
            r = (x * 255 // max(1, w - 1) + ruido) % 256
            g = (y * 255 // max(1, h - 1)) if (x // 7 + y // 5) % 2 else 255 - ruido
            b = 0 if (x - w // 2) ** 2 + (y - h // 3) ** 2 < (min(w, h) // 4) ** 2 else 200 + ruido
            px[x, y] = (r, g, min(b, 255))
    im.save(salida)


def main(a):
    if a[0] == "muestra":
        muestra(a[1], int(a[2]), int(a[3]))
    elif a[0] == "escalar":
        im = Image.open(a[1])
        im.load()
        caja = tuple(float(v) for v in a[5:9]) if len(a) > 5 else None
        im.resize((int(a[3]), int(a[4])), Image.Resampling.LANCZOS, box=caja, reducing_gap=None).save(a[2])
    elif a[0] == "encajar":
        im = ImageOps.exif_transpose(Image.open(a[1])).convert("RGB")
        w, h = int(a[3]), int(a[4])
        if len(a) < 6:
            ImageOps.fit(im, (w, h), Image.Resampling.LANCZOS).save(a[2])
            return
        # ImageOps.fit's crop, its right edge moved on by MAS output columns.
        mas = int(a[5])
        propia, hueco = im.width / im.height, w / h
        cw, ch = (hueco * im.height, im.height) if propia >= hueco else (im.width, im.width / hueco)
        x0, y0 = (im.width - cw) * 0.5, (im.height - ch) * 0.5
        caja = (x0, y0, x0 + cw * (w + mas) / w, y0 + ch)
        im.resize((w + mas, h), Image.Resampling.LANCZOS, box=caja, reducing_gap=None).save(a[2])
    elif a[0] == "doble":
        im = ImageOps.exif_transpose(Image.open(a[1])).convert("RGB")
        im.resize((im.width * 2, im.height * 2), Image.Resampling.LANCZOS).save(a[2])
    elif a[0] == "jpeg":
        im = Image.open(a[1]).convert("RGB")
        exif = Image.Exif()
        exif[0x0112] = int(a[3])
        im.save(a[2], quality=95, subsampling=int(a[4]) if len(a) > 4 else -1, exif=exif.tobytes())
    else:
        sys.exit("pillow.py: unknown command " + a[0])


if __name__ == "__main__":
    main(sys.argv[1:])
