#!/usr/bin/python3
"""Builds the small fixture fonts of the text tests, and the font seeds of the
fuzz target, with fontTools (Debian's python3-fonttools).

    /usr/bin/python3 tests/fuentes/hacer_fuentes.py

writes tests/fuentes/*.ttf / *.ttc and fuzz/fuente/semillas/*. The outputs are
committed; run this again only to change them. The seeds campana_*.ttf are not
written here: they are two small fonts kept from a fuzz campaign, as found,
that the reader accepts ("AVTo Hil" at 100 pixels measures 0 and 400 in them).

prueba.ttf has 1000 units per em, so at 100 pixels one unit is 0.1 pixel
(6.4/64) and at 72 pixels 0.072 pixel. Its glyphs are rectangles (outer
contours clockwise, as TrueType draws them), so that every edge falls where
the test expects it:

  glyph      char     box (x0, y0, x1, y1)     advance  lsb
  .notdef    -        50, 0, 450, 500          500      50
  space      U+0020   (empty)                  250      0
  I          I        0, 0, 250, 750           300      0
  A          A        0, 0, 500, 700           600      0
  V          V        0, 0, 500, 700           600      0
  p          p        0, -2000, 250, 0         300      0
  o          o        1, 0, 104, 700           601      0     (o = xMin - lsb = 1)
  N          N        (empty)                  0        0
  G          G        data FreeType cannot decode
  F          F        location past the end of "glyf"  (last glyph)

Kerning (first "kern" subtable, format 0): A V -50, A F -100, F V -200,
A .notdef -30, N N -13.
"""
import io
import os
import struct

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTCollection, TTFont
from fontTools.ttLib.tables.DefaultTable import DefaultTable
from fontTools.ttLib.tables._c_m_a_p import cmap_format_4, cmap_format_12
from fontTools.ttLib.tables._g_l_y_f import Glyph

AQUI = os.path.dirname(os.path.abspath(__file__))
RAIZ = os.path.dirname(os.path.dirname(AQUI))
SEMILLAS = os.path.join(RAIZ, "fuzz", "fuente", "semillas")


def rectangulo(x0, y0, x1, y1):
    p = TTGlyphPen(None)
    p.moveTo((x0, y0))
    p.lineTo((x0, y1))
    p.lineTo((x1, y1))
    p.lineTo((x1, y0))
    p.closePath()
    return p.glyph()


def vacio():
    return TTGlyphPen(None).glyph()


ORDEN = [".notdef", "space", "I", "A", "V", "p", "o", "N", "G", "F"]
MAPA = {0x20: "space", 0x49: "I", 0x41: "A", 0x56: "V", 0x70: "p", 0x6F: "o", 0x4E: "N", 0x47: "G", 0x46: "F"}
PARES = [("A", "V", -50), ("A", "F", -100), ("F", "V", -200), ("A", ".notdef", -30), ("N", "N", -13)]


def kern_v0(orden, pares, cobertura=0x0001):
    """A "kern" table with the older header and one format 0 subtable."""
    indice = {n: i for i, n in enumerate(orden)}
    filas = sorted((indice[a], indice[b], v) for a, b, v in pares)
    cuerpo = struct.pack(">HHHH", len(filas), 6, 0, 0)
    cuerpo += b"".join(struct.pack(">HHh", a, b, v) for a, b, v in filas)
    sub = struct.pack(">HHH", 0, 6 + len(cuerpo), cobertura) + cuerpo
    return struct.pack(">HH", 0, 1) + sub


def crudo(etiqueta, datos):
    t = DefaultTable(etiqueta)
    t.data = datos
    return t


def base(anchoI=300, mapa=None, orden=None, glifos_extra=None):
    orden = orden or ORDEN
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(orden)
    fb.setupCharacterMap(mapa or MAPA)
    glifos = {
        ".notdef": rectangulo(50, 0, 450, 500),
        "space": vacio(),
        "I": rectangulo(0, 0, 250, 750),
        "A": rectangulo(0, 0, 500, 700),
        "V": rectangulo(0, 0, 500, 700),
        "p": rectangulo(0, -2000, 250, 0),
        "o": rectangulo(1, 0, 104, 700),
        "N": vacio(),
        "G": rectangulo(0, 0, 100, 100),
        "F": rectangulo(0, 0, 100, 100),
    }
    glifos.update(glifos_extra or {})
    fb.setupGlyf({n: glifos[n] for n in orden})
    metricas = {".notdef": (500, 50), "space": (250, 0), "I": (anchoI, 0), "A": (600, 0), "V": (600, 0),
                "p": (300, 0), "o": (601, 0), "N": (0, 0), "G": (300, 0), "F": (300, 0)}
    fb.setupHorizontalMetrics({n: metricas.get(n, (500, 0)) for n in orden})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupOS2()
    fb.setupPost()
    fb.setupNameTable({"familyName": "Prueba", "styleName": "Regular"})
    # lsb = xMin everywhere but glyph "o", whose lsb is 0 against xMin 1.
    fb.font["hmtx"].metrics["o"] = (601, 0)
    return fb.font


def guardar(fuente, nombre, carpeta=AQUI):
    b = io.BytesIO()
    fuente.save(b)
    datos = b.getvalue()
    with open(os.path.join(carpeta, nombre), "wb") as f:
        f.write(datos)
    return datos


def tablas(datos):
    """The table directory: tag -> (offset, length)."""
    n = struct.unpack(">H", datos[4:6])[0]
    r = {}
    for i in range(n):
        etiqueta, _, o, l = struct.unpack(">4sLLL", datos[12 + 16 * i: 28 + 16 * i])
        r[etiqueta.decode("latin-1")] = (o, l)
    return r


def bytes_de(fuente):
    b = io.BytesIO()
    fuente.save(b)
    return b.getvalue()


def prueba():
    f = base()
    f["kern"] = crudo("kern", kern_v0(ORDEN, PARES))
    # G: one contour of 4 points but no flags or coordinates after the
    # instructions' length: FreeType cannot decode it.
    f["glyf"].glyphs["G"] = Glyph(struct.pack(">hhhhhHH", 1, 0, 0, 100, 100, 3, 0))
    f.recalcBBoxes = False
    datos = bytearray(bytes_de(f))
    # F, the last glyph: its data reaches 64 bytes past the end of "glyf".
    t = tablas(datos)
    loca, _ = t["loca"]
    _, largo_glyf = t["glyf"]
    head, _ = t["head"]
    if struct.unpack(">h", datos[head + 50: head + 52])[0] == 1:
        fin = loca + 4 * len(ORDEN)
        datos[fin: fin + 4] = struct.pack(">L", largo_glyf + 64)
    else:
        fin = loca + 2 * len(ORDEN)
        datos[fin: fin + 2] = struct.pack(">H", (largo_glyf + 64) // 2)
    return bytes(datos)


def escribir(nombre, datos, carpeta=AQUI):
    with open(os.path.join(carpeta, nombre), "wb") as f:
        f.write(datos)


def con_tabla(etiqueta, datos_tabla, **k):
    f = base(**k)
    f[etiqueta] = crudo(etiqueta, datos_tabla)
    return bytes_de(f)


def sin_kern_reemplazo():
    """Maps U+FFFD and U+000D; no kerning."""
    mapa = dict(MAPA)
    mapa[0xFFFD] = "V"
    mapa[0x0D] = "I"
    return bytes_de(base(mapa=mapa))


def cmap_crudo(registros):
    """A "cmap" table from (platform, encoding, subtable bytes) records."""
    cabeza = struct.pack(">HH", 0, len(registros))
    o = 4 + 8 * len(registros)
    dir_, cuerpo = b"", b""
    for plataforma, codificacion, sub in registros:
        dir_ += struct.pack(">HHL", plataforma, codificacion, o + len(cuerpo))
        cuerpo += sub
    return cabeza + dir_ + cuerpo


def sub4(mapa, orden, idioma=0):
    t = cmap_format_4(4)
    t.platformID, t.platEncID, t.language = 3, 1, idioma
    t.cmap = mapa
    f = TTFont()
    f.setGlyphOrder(orden)
    return t.compile(f)


def sub12(mapa, orden):
    t = cmap_format_12(12)
    t.platformID, t.platEncID, t.language = 3, 10, 0
    t.format, t.reserved, t.length, t.nGroups = 12, 0, 0, 0
    t.cmap = mapa
    f = TTFont()
    f.setGlyphOrder(orden)
    return t.compile(f)


def sub6(primero, glifos):
    return struct.pack(">HHHHH", 6, 10 + 2 * len(glifos), 0, primero, len(glifos)) + b"".join(
        struct.pack(">H", g) for g in glifos)


def sub0():
    return struct.pack(">HHH", 0, 262, 0) + bytes(256)


def coleccion():
    """Two fonts: the first with an I of advance 300, the second of 900."""
    c = TTCollection()
    for ancho in (300, 900):
        c.fonts.append(TTFont(io.BytesIO(bytes_de(base(anchoI=ancho)))))
    b = io.BytesIO()
    c.save(b)
    return b.getvalue()


def roboto_recortada(unicodes):
    """Debian's Roboto Regular cut to `unicodes`, unhinted, without its layout
    tables, its "kern" table and its missing-glyph outline kept."""
    from fontTools import subset
    opciones = subset.Options()
    opciones.hinting = False
    opciones.layout_features = []
    opciones.drop_tables += ["GSUB", "GPOS", "GDEF", "DSIG", "FFTM", "MATH"]
    opciones.legacy_kern = True
    opciones.notdef_outline = True
    f = TTFont("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf")
    s = subset.Subsetter(opciones)
    s.populate(unicodes=unicodes)
    s.subset(f)
    return f


def roboto_sin_enie():
    """Debian's Roboto Regular, ASCII and Latin-1 but for "ñ" (U+00F1), its
    "kern" table kept: the review's missing-glyph fixture."""
    f = roboto_recortada([c for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x100)) if c != 0xF1])
    guardar(f, "roboto_sin_enie.ttf")


def roboto_glifo_ausente_vacio():
    """Debian's Roboto Regular, ASCII only, its missing-glyph glyph (.notdef)
    emptied of every contour but kept at its advance: text it lacks ("¡",
    "ñ") comes out as blank gaps, not boxes."""
    f = roboto_recortada(list(range(0x20, 0x7F)))
    f["glyf"].glyphs[".notdef"] = vacio()
    guardar(f, "roboto_glifo_ausente_vacio.ttf")


def main():
    escribir("prueba.ttf", prueba())
    escribir("reemplazo.ttf", sin_kern_reemplazo())
    escribir("coleccion.ttc", coleccion())

    mapa_a = {0x41: "A", 0x56: "V"}
    mapa_b = {0x41: "V", 0x56: "A", 0x1F600: "I"}
    # Records as fonts sort them. With a platform 0 record, the first one
    # (0, 3) is read; without, the last platform 3 one (3, 10).
    escribir("cmap_plataforma0.ttf", con_tabla("cmap", cmap_crudo(
        [(0, 3, sub4(mapa_a, ORDEN)), (0, 4, sub12(mapa_b, ORDEN)), (3, 10, sub12(mapa_b, ORDEN))])))
    escribir("cmap_ultimo3.ttf", con_tabla("cmap", cmap_crudo(
        [(1, 0, sub0()), (3, 1, sub4(mapa_a, ORDEN)), (3, 10, sub12(mapa_b, ORDEN))])))

    # Refused fonts.
    escribir("kern_version1.ttf", con_tabla("kern", struct.pack(">LL", 0x00010000, 0)))
    escribir("kern_cobertura.ttf", con_tabla("kern", kern_v0(ORDEN, PARES, cobertura=0x0003)))
    escribir("cmap_formato6.ttf", con_tabla("cmap", cmap_crudo([(3, 1, sub6(0x41, [3, 4]))])))
    escribir("cmap_mac.ttf", con_tabla("cmap", cmap_crudo([(1, 0, sub0())])))
    escribir("cmap_idioma.ttf", con_tabla("cmap", cmap_crudo([(3, 1, sub4(mapa_a, ORDEN, idioma=1))])))
    # Accepted fonts without kerning: an empty "kern", and one of no subtables.
    escribir("kern_vacia.ttf", con_tabla("kern", b""))
    escribir("kern_sin_subtablas.ttf", con_tabla("kern", struct.pack(">HH", 0, 0)))

    roboto_sin_enie()
    roboto_glifo_ausente_vacio()

    # Fuzz seeds: the fixtures, and small pieces of Debian's fonts that keep
    # their character maps, metrics and kerning.
    os.makedirs(SEMILLAS, exist_ok=True)
    for n in sorted(os.listdir(AQUI)):
        if n.endswith((".ttf", ".ttc")):
            with open(os.path.join(AQUI, n), "rb") as f:
                escribir(n, f.read(), SEMILLAS)
    from fontTools import subset
    reales = {
        "dejavu_condensada_negrita.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf",
        "dejavu.ttf": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
        "roboto.ttf": "/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf",
        "cabin_sketch.ttf": "/usr/share/fonts/truetype/cabinsketch/CabinSketch-Regular.ttf",
    }
    for nombre, ruta in reales.items():
        opciones = subset.Options()
        opciones.hinting = False
        opciones.layout_features = []
        opciones.drop_tables += ["GSUB", "GPOS", "GDEF", "DSIG", "FFTM", "MATH", "name"]
        opciones.legacy_kern = True
        f = TTFont(ruta)
        s = subset.Subsetter(opciones)
        s.populate(text="AVTo Hil-Ñé€ÁW")
        s.subset(f)
        escribir(nombre, bytes_de(f), SEMILLAS)


if __name__ == "__main__":
    main()
