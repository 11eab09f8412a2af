#!/usr/bin/env bash
# tests/paquete.sh BUILD_DIR VERSION: builds the Debian package with CPack and
# checks that it holds the programs and their manual pages, carries the
# project's version and declares the libraries the programs link against,
# and only those.
set -euo pipefail
build="$1"
version="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
(cd "$build" && cpack -G DEB -B "$tmp" >/dev/null)
deb="$(ls "$tmp"/brenilla_*.deb)"
contenido="$(dpkg-deb -c "$deb")"
grep -q ' ./usr/bin/brenilla$' <<<"$contenido"
grep -q ' ./usr/bin/brenilla-revisar$' <<<"$contenido"
grep -q ' ./usr/share/man/man1/brenilla.1' <<<"$contenido"
grep -q ' ./usr/share/man/man1/brenilla-revisar.1' <<<"$contenido"
grep -q ' ./usr/bin/brenilla-lote$' <<<"$contenido"
grep -q ' ./usr/share/man/man1/brenilla-lote.1' <<<"$contenido"
grep -q ' ./usr/bin/brenilla-imprenta$' <<<"$contenido"
grep -q ' ./usr/share/man/man1/brenilla-imprenta.1' <<<"$contenido"
[[ "$(dpkg-deb -f "$deb" Version)" == "$version" ]] || { echo "Version is not $version" >&2; exit 1; }
depende="$(dpkg-deb -f "$deb" Depends)"
for lib in libc6 libstdc++6 zlib1g libdeflate0 libpng16-16 libjpeg62-turbo libfreetype6 libcsv3 libnettle8 libunistring liblcms2-2 libzint; do
  grep -q "$lib" <<<"$depende" || { echo "Depends lacks $lib: $depende" >&2; exit 1; }
done
# The press PDF is the program's own writing: no PDF library, none of what it
# would bring, and no module of the program's beside it.
for lib in libqpdf libgnutls libgmp libp11-kit; do
  ! grep -q "$lib" <<<"$depende" || { echo "Depends holds $lib: $depende" >&2; exit 1; }
done
! grep -q '\.so$' <<<"$contenido" || { echo "the package holds a module: $contenido" >&2; exit 1; }
echo "package $(basename "$deb"): $depende"
