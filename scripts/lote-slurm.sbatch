#!/bin/bash
# brenilla-lote as a Slurm job array: each task makes the rows of its part of
# the catalogue into one output folder on a file system that every node
# shares; a second job, started once the array is over, joins the parts'
# results into SALIDA/lote.jsonl and makes the contact sheet.
#
#   jid=$(sbatch --parsable --array=0-9 scripts/lote-slurm.sbatch CATALOGO.csv SALIDA --fuentes CARPETA)
#   sbatch --dependency=afterany:$jid scripts/lote-slurm.sbatch --unir SALIDA --hoja SALIDA/hoja.png
#
# Task K of an array of N makes the rows whose number is K modulo N
# (brenilla-lote --parte K/N), on the CPUs Slurm gives it (--cpus-per-task);
# the options after the catalogue and the folder are passed on. Paths are
# taken from the folder the job was submitted from. The program is
# `brenilla-lote` on PATH, or the one named by $BRENILLA_LOTE.
#SBATCH --job-name=brenilla-lote
#SBATCH --cpus-per-task=4
#SBATCH --output=brenilla-lote-%A_%a.out
set -euo pipefail

lote="${BRENILLA_LOTE:-brenilla-lote}"
hilos=()
if [[ -n "${SLURM_CPUS_PER_TASK:-}" ]]; then hilos=(-j "$SLURM_CPUS_PER_TASK"); fi

if [[ "${1:-}" == "--unir" ]]; then
  exec "$lote" "$@" "${hilos[@]}"
fi

if [[ -z "${SLURM_ARRAY_TASK_ID:-}" || -z "${SLURM_ARRAY_TASK_COUNT:-}" ]]; then
  echo "lote-slurm.sbatch: submit it as an array job (sbatch --array=0-N-1 ...)" >&2
  exit 64
fi
if (($# < 2)); then
  echo "lote-slurm.sbatch: CATALOGO.csv SALIDA [brenilla-lote options]" >&2
  exit 64
fi
# The task's place in the array, whatever numbers the array was given.
k=$((SLURM_ARRAY_TASK_ID - ${SLURM_ARRAY_TASK_MIN:-0}))
n="$SLURM_ARRAY_TASK_COUNT"
# Status 1 (some rows failed) is the results' to tell, not the job's.
"$lote" "$@" "${hilos[@]}" --parte "$k/$n" || { estado=$?; ((estado == 1)) || exit "$estado"; }
