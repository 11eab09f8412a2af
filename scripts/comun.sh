# Sourced by the project's shell scripts, never run: the project's root, and
# the three fonts a working folder holds, as Debian's packages install them.
#   source "$(dirname "${BASH_SOURCE[0]}")/comun.sh"             (from scripts/)
#   source "$(dirname "${BASH_SOURCE[0]}")/../scripts/comun.sh"  (from elsewhere)

# The project's root, an absolute path: the folder above this file's.
raiz="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# The fonts' folder layout, NAME=Debian's file: Roboto Regular for the title
# and subtitle, Cabin Sketch Regular for the publisher, DejaVu Sans Condensed
# Bold for the author.
fuentes_debian=(
  Roboto.ttf=/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-Regular.ttf
  Sketch.ttf=/usr/share/fonts/truetype/cabinsketch/CabinSketch-Regular.ttf
  Bebas.ttf=/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf
)

# poner_fuentes CARPETA [ORDEN...]: lays the three fonts out in the folder
# CARPETA (made when missing), each put there by `ORDEN DEBIAN'S-FILE
# CARPETA/NAME`; cp by default.
poner_fuentes() {
  local carpeta="$1" f
  shift
  (($#)) || set -- cp
  mkdir -p "$carpeta"
  for f in "${fuentes_debian[@]}"; do "$@" "${f#*=}" "$carpeta/${f%%=*}"; done
}
