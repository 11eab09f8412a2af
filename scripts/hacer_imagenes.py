#!/usr/bin/env python3
"""Makes the example's pictures, ejemplo/imagenes/*.png: flat-shaded artwork
drawn row by row with the standard library alone, so that they compress to a
few kilobytes.  Run it from anywhere; it overwrites the two files."""
import math
import os
import struct
import zlib

RAIZ = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def png(ruta, ancho, alto, filas):
    def chunk(tipo, datos):
        c = struct.pack(">I", len(datos)) + tipo + datos
        return c + struct.pack(">I", zlib.crc32(tipo + datos) & 0xFFFFFFFF)

    crudo = b"".join(b"\x00" + f for f in filas)
    with open(ruta, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", ancho, alto, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(crudo, 9)))
        f.write(chunk(b"IEND", b""))


def mezcla(a, b, t):
    return tuple(round(x + (y - x) * t) for x, y in zip(a, b))


def montanas(ancho=2080, alto=1960):
    """Sky in bands, a sun, three ridges of mountains and a lake."""
    cielo = [(250, 214, 165), (246, 189, 150), (232, 160, 148), (196, 132, 150), (150, 110, 150)]
    crestas = [
        ((116, 92, 136), 0.42, 0.0031, 120, 1.3),
        ((84, 70, 120), 0.55, 0.0047, 95, 2.1),
        ((52, 48, 92), 0.68, 0.0063, 70, 0.4),
    ]
    lago = 0.80
    sol = (ancho * 0.68, alto * 0.30, alto * 0.11)
    alturas = []
    for _, base, frec, amp, fase in crestas:
        alturas.append([alto * base - amp * (math.sin(x * frec + fase) + 0.5 * math.sin(x * frec * 2.7 + 3 * fase))
                        for x in range(ancho)])
    filas = []
    for y in range(alto):
        if y >= alto * lago:
            t = (y - alto * lago) / (alto * (1 - lago))
            banda = int(t * 6)
            color = mezcla((70, 86, 140), (30, 40, 80), banda / 6)
            fila = bytearray(bytes(color) * ancho)
            # Reflections: short light strokes on every fourth band of rows.
            if (y // 14) % 4 == 0:
                reflejo = bytes(mezcla(color, (250, 214, 165), 0.35))
                x0 = int(sol[0] - sol[2] * (1 - t))
                for x in range(max(0, x0), min(ancho, int(sol[0] + sol[2] * (1 - t)))):
                    fila[3 * x:3 * x + 3] = reflejo
            filas.append(bytes(fila))
            continue
        banda = min(len(cielo) - 1, int(y / (alto * lago) * len(cielo)))
        fila = bytearray(bytes(cielo[banda]) * ancho)
        dy = y - sol[1]
        if abs(dy) < sol[2]:
            media = int(math.sqrt(sol[2] ** 2 - dy * dy))
            x0, x1 = max(0, int(sol[0]) - media), min(ancho, int(sol[0]) + media)
            fila[3 * x0:3 * x1] = bytes((255, 236, 190)) * (x1 - x0)
        for (color, *_), h in zip(crestas, alturas):
            c = bytes(color)
            x = 0
            while x < ancho:
                if y >= h[x]:
                    x1 = x
                    while x1 < ancho and y >= h[x1]:
                        x1 += 1
                    fila[3 * x:3 * x1] = c * (x1 - x)
                    x = x1
                else:
                    x += 1
        filas.append(bytes(fila))
    return ancho, alto, filas


def mosaico(ancho=1800, alto=1800):
    """Concentric rings of tiles in the warm colours of an old poster."""
    colores = [(231, 111, 81), (244, 162, 97), (233, 196, 106), (42, 157, 143), (38, 70, 83)]
    lado = 60
    filas = []
    cx, cy = ancho / 2, alto / 2
    for y in range(alto):
        fila = bytearray()
        ty = y // lado
        for tx in range(0, ancho // lado):
            d = math.hypot(tx * lado + lado / 2 - cx, ty * lado + lado / 2 - cy)
            color = colores[int(d / (lado * 1.5)) % len(colores)]
            borde = (y % lado) < 4
            fila += bytes((250, 243, 224)) * 4
            fila += bytes((250, 243, 224) if borde else color) * (lado - 4)
        filas.append(bytes(fila))
    return ancho, alto, filas


def main():
    carpeta = os.path.join(RAIZ, "ejemplo", "imagenes")
    os.makedirs(carpeta, exist_ok=True)
    png(os.path.join(carpeta, "montanas.png"), *montanas())
    png(os.path.join(carpeta, "mosaico.png"), *mosaico())


if __name__ == "__main__":
    main()
