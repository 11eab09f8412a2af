#!/usr/bin/env bash
# tests/instalacion.sh BUILD_DIR VERSION: installs into a temporary prefix, runs
# the installed program in a fresh working folder, and checks the manual page
# (with the project's version).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/comun.sh"
build="$1"
version="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cmake --install "$build" --prefix "$tmp/prefijo" >/dev/null
test -x "$tmp/prefijo/bin/brenilla"
test -x "$tmp/prefijo/bin/brenilla-revisar"
test -f "$tmp/prefijo/share/man/man1/brenilla.1"
test -f "$tmp/prefijo/share/man/man1/brenilla-revisar.1"
man -l "$tmp/prefijo/share/man/man1/brenilla.1" 2>/dev/null | grep -q "GENERADOR DE BRENILLAS PARA LIBROS"
head -1 "$tmp/prefijo/share/man/man1/brenilla.1" | grep -qF "\"brenilla $version\""
man -l "$tmp/prefijo/share/man/man1/brenilla-revisar.1" 2>/dev/null | grep -q "titulo_fuera_banda"
head -1 "$tmp/prefijo/share/man/man1/brenilla-revisar.1" | grep -qF "\"brenilla $version\""
test -x "$tmp/prefijo/bin/brenilla-lote"
test -f "$tmp/prefijo/share/man/man1/brenilla-lote.1"
man -l "$tmp/prefijo/share/man/man1/brenilla-lote.1" 2>/dev/null | grep -q "make a book cover for every row of a catalogue"
head -1 "$tmp/prefijo/share/man/man1/brenilla-lote.1" | grep -qF "\"brenilla $version\""
test -x "$tmp/prefijo/bin/brenilla-imprenta"
man -l "$tmp/prefijo/share/man/man1/brenilla-imprenta.1" 2>/dev/null | grep -q "press-ready PDF"
head -1 "$tmp/prefijo/share/man/man1/brenilla-imprenta.1" | grep -qF "\"brenilla $version\""
test -x "$tmp/prefijo/bin/brenilla-estudio"
man -l "$tmp/prefijo/share/man/man1/brenilla-estudio.1" 2>/dev/null | tr -s " \n" " " | grep -qF "compose a brenilla cover in the browser"
head -1 "$tmp/prefijo/share/man/man1/brenilla-estudio.1" | grep -qF "\"brenilla $version\""
# The font-alternating macros join their arguments without blanks: running
# text among them ("such as the review's warnings") would render as one word.
python3 - "$tmp"/prefijo/share/man/man1/*.1 <<'PY'
import re, sys
malas = 0
for f in sys.argv[1:]:
    for i, l in enumerate(open(f, encoding="utf-8"), 1):
        m = re.match(r"^\.(BR|RB|IR|RI|BI|IB) (.*)$", l.rstrip("\n"))
        if not m:
            continue
        seguidas = 0
        for t in re.findall(r'"[^"]*"|\S+', m.group(2)):
            seguidas = seguidas + 1 if re.fullmatch(r"[A-Za-z']{2,}[,.;:]?", t) else 0
            if seguidas == 3:
                print(f"{f}:{i}: words run together: {l.rstrip()}", file=sys.stderr)
                malas += 1
                break
sys.exit(1 if malas else 0)
PY
man -l "$tmp/prefijo/share/man/man1/brenilla-lote.1" 2>/dev/null | tr -s ' \n' ' ' | grep -qF "The review's warnings by kind"

poner_fuentes "$tmp/libro/fuentes"
# A 1 × 1 white picture.
python3 - "$tmp/libro/imagen.png" <<'PY'
import struct, sys, zlib
def chunk(t, d):
    return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", 1, 1, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(b"\0\xff\xff\xff")) + chunk(b"IEND", b""))
PY
cd "$tmp/libro"
# The installed review first: it writes nothing but its report and its preview.
set +e
revision="$(printf 'Titulo\nSub\nAutora\nEditorial\nV\n' | "$tmp/prefijo/bin/brenilla-revisar" --json --vista "$tmp/vista.png")"
estado=$?
set -e
[[ $estado -le 1 ]] || { echo "brenilla-revisar ended with $estado: $revision" >&2; exit 1; }
[[ "$revision" == *'"clase":"impresion"'* ]]
head -c 8 "$tmp/vista.png" | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
[[ ! -e brenilla.png ]]
salida="$(printf 'Titulo\nSub\nAutora\nEditorial\nV\n' | "$tmp/prefijo/bin/brenilla")"
[[ "$salida" == *"Se ha generado 'brenilla.png" ]]
head -c 8 brenilla.png | od -An -tx1 | grep -q "89 50 4e 47 0d 0a 1a 0a"
salida="$(printf 'Titulo\nSub\nAutora\nEditorial\nV\n' | "$tmp/prefijo/bin/brenilla-imprenta")"
[[ "$salida" == *"Se ha generado 'brenilla.pdf" ]]
head -c 5 brenilla.pdf | grep -qF "%PDF-"
echo "installed programs reviewed and made a cover and its press PDF"

# The installed brenilla-lote finds the installed brenilla beside it, with
# nothing on PATH.
printf 'titulo,subtitulo,autor,editorial,color,imagen\nTitulo,Sub,Autora,Editorial,V,imagen.png\n' >catalogo.csv
salida="$(env -i "$tmp/prefijo/bin/brenilla-lote" catalogo.csv portadas --fuentes fuentes 2>/dev/null)"
[[ "$salida" == "brenilla-lote: 1 fila: 1 hecha, 0 saltadas (ya hechas), 0 fallidas"* ]]
cmp portadas/0001.png brenilla.png
echo "installed brenilla-lote made the same cover"
