#!/usr/bin/env bash
# The README's Kubernetes recipe: each pod's part runs as many covers at once
# as its CPU limit allows, the limit handed in by the downward API; the pod's
# command is run as its shell would, against a stand-in brenilla-lote that
# prints what it was given.
set -euo pipefail
readme="$1/README.md"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# The YAML block that follows the recipe's paragraph.
awk '/^A Kubernetes Indexed Job/ {busca = 1} busca && /^```yaml/ {dentro = 1; next}
     dentro && /^```/ {exit} dentro {print}' "$readme" >"$tmp/job.yaml"
[[ -s "$tmp/job.yaml" ]] || { echo "no Kubernetes recipe in $readme"; exit 1; }

fallo() { echo "$1"; cat "$tmp/job.yaml"; exit 1; }
nombre="$(sed -nE 's/^ *- name: ([a-z0-9-]+) *$/\1/p' "$tmp/job.yaml" | head -1)"
[[ -n "$nombre" ]] || fallo "no container name"
grep -Eq '^ *resources: \{.*limits: \{cpu: "[0-9]+"\}' "$tmp/job.yaml" || fallo "no CPU limit"
grep -Eq '^ *- name: CPUS$' "$tmp/job.yaml" || fallo "no CPUS variable"
grep -Fq "valueFrom: {resourceFieldRef: {containerName: $nombre, resource: limits.cpu, divisor: \"1\"}}" \
  "$tmp/job.yaml" || fallo "CPUS is not the container's CPU limit in whole CPUs"

orden="$(sed -nE "s/^ *command: \[\"sh\", \"-c\", '(.*)'\] *$/\1/p" "$tmp/job.yaml")"
[[ -n "$orden" ]] || fallo "no sh -c command"
mkdir "$tmp/bin"
printf '#!/bin/sh\nfor a in "$@"; do printf "%%s\\n" "$a"; done\n' >"$tmp/bin/brenilla-lote"
chmod +x "$tmp/bin/brenilla-lote"
dio="$(PATH="$tmp/bin:$PATH" CPUS=3 JOB_COMPLETION_INDEX=2 sh -c "$orden")"
esperado="$(printf '%s\n' /datos/catalogo.csv /datos/portadas --fuentes /datos/fuentes -j 3 --parte 2/4)"
[[ "$dio" == "$esperado" ]] || { echo "the pod runs:"; echo "$dio"; echo "expected:"; echo "$esperado"; exit 1; }
echo "kubernetes: each pod runs -j from its CPU limit"
