#!/usr/bin/env bash
# tests/sin_globales.sh BUILD_DIR: no library of the product keeps state that
# is written while it runs, but the registry of the temporaries in flight
# (gRegistro, base/fichero_entero.cpp). An object in a writable section is
# let through only when it is that registry, a function's local static
# (computed once, behind its guard), a namespace constant whose value is
# computed as the program starts (named k..., as every constant is), or the
# compiler's or the C++ library's own; one given its value when compiling is
# never a constant there (a constant's is read-only), and a thread's own is
# never let through. A build instrumented by the sanitizers or for fuzzing
# adds objects of its own: the test skips it (status 77).
set -euo pipefail
build="$1"
librerias=()
for carpeta in base lienzo tipografia portada revisar imprenta lote; do
  librerias+=("$build/$carpeta"/*.a)
done
objdump -t -C "${librerias[@]}" | python3 -c '
import re, sys
malos = []
for linea in sys.stdin:
    m = re.match(r"^[0-9a-f]+ (.{7}) (\S+)\s+[0-9a-f]+\s+(.*)$", linea.rstrip("\n"))
    if not m or "O" not in m.group(1):
        continue
    seccion, nombre = m.group(2), m.group(3)
    nombre = re.sub(r"^\.hidden ", "", nombre)
    nombre = re.sub(r"(\[abi:\w+\])+$", "", nombre)
    nombre = nombre.replace("(anonymous namespace)::", "")
    if re.match(r"__(asan|sancov|tsan|msan|ubsan|unnamed_)", nombre):
        sys.exit(77)
    if not re.match(r"\.(data|bss|tdata|tbss)", seccion) or seccion.startswith(".data.rel.ro"):
        continue
    if re.match(r"(typeinfo|vtable|guard variable|DW\.ref\.|std::)", nombre):
        continue
    if seccion.startswith(".bss") and (re.search(r"\)::[A-Za-z_]\w*$", nombre) or
                                       re.search(r"(^|::)k[A-Z]\w*$", nombre) or
                                       re.search(r"(^|::)gRegistro$", nombre)):
        continue
    malos.append(f"writable global: {nombre} ({seccion})")
for m in malos:
    print(m, file=sys.stderr)
sys.exit(1 if malos else 0)
'
