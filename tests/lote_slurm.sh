#!/usr/bin/env bash
# tests/lote_slurm.sh BUILD_DIR: runs scripts/lote-slurm.sbatch for real on a
# one-node Slurm cluster started here (munged, slurmctld and slurmd, in a
# temporary folder with their own state, spool, socket and ports, no
# cgroups): a 40-row catalogue in 4 array tasks and the merge job, checked
# against a local run of the same catalogue. Every daemon it started is
# stopped on the way out, whatever happens. Skips (status 77) where it
# cannot start them: not root, the packages missing, a daemon that will not
# come up (a chroot without what they need).
set -euo pipefail
build="$(cd "$1" && pwd)"
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/comun.sh"

saltar() { echo "SKIP: $*"; exit 77; }
[[ $(id -u) -eq 0 ]] || saltar "needs root to start slurmctld, slurmd and munged"
for p in munged slurmctld slurmd sbatch squeue sinfo scontrol; do
  command -v "$p" >/dev/null || [[ -x /usr/sbin/$p ]] || saltar "$p is not installed (scripts/setup installs it)"
done
export PATH="$PATH:/usr/sbin"

tmp="$(mktemp -d /tmp/brenilla-slurm-XXXXXX)"
chmod 0755 "$tmp"
pids=()
parar() {
  local estado=$?
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if ((estado != 0 && estado != 77)); then
    for f in "$tmp"/*.log "$tmp"/trabajo/*.out; do [[ -f "$f" ]] && { echo "== $f"; tail -n 20 "$f"; }; done
  fi
  rm -rf "$tmp"
  exit "$estado"
}
trap parar EXIT

# Free ports on the loopback interface for the two daemons.
read -r puertoCtld puertoD < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

# munged with a key, socket and state of its own.
mkdir -p "$tmp/munge"
chmod 0700 "$tmp/munge"
dd if=/dev/urandom of="$tmp/munge/munge.key" bs=1024 count=1 status=none
chmod 0400 "$tmp/munge/munge.key"
socket="$tmp/munge/munge.socket"
munged --foreground --force --socket="$socket" --key-file="$tmp/munge/munge.key" \
  --pid-file="$tmp/munge/munged.pid" --seed-file="$tmp/munge/munged.seed" \
  --log-file="$tmp/munged.log" >/dev/null 2>&1 &
pids+=($!)
for _ in $(seq 50); do [[ -S "$socket" ]] && break; sleep 0.1; done
[[ -S "$socket" ]] || saltar "munged did not start: $(tail -n 3 "$tmp/munged.log" 2>/dev/null)"

cpus="$(nproc)"
mkdir -p "$tmp/estado" "$tmp/spool" "$tmp/trabajo"
: >"$tmp/plugstack.conf"
export SLURM_CONF="$tmp/slurm.conf"
cat >"$SLURM_CONF" <<CONF
ClusterName=brenilla
SlurmctldHost=localhost
SlurmctldPort=$puertoCtld
SlurmdPort=$puertoD
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$socket
StateSaveLocation=$tmp/estado
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
PlugStackConfig=$tmp/plugstack.conf
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
MpiDefault=none
SwitchType=switch/none
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
SlurmdTimeout=60
NodeName=localhost NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=prueba Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF

slurmctld -D -c -i -f "$SLURM_CONF" >"$tmp/slurmctld.salida.log" 2>&1 &
pids+=($!)
slurmd -D -N localhost -f "$SLURM_CONF" >"$tmp/slurmd.salida.log" 2>&1 &
pids+=($!)
listo=""
for _ in $(seq 150); do
  estado="$(timeout 10 sinfo -h -n localhost -o %t 2>/dev/null || true)"
  if [[ "$estado" == idle* ]]; then listo=1; break; fi
  for pid in "${pids[@]}"; do kill -0 "$pid" 2>/dev/null || saltar "a Slurm daemon ended at start-up: $(tail -n 3 "$tmp"/slurm*.log | tr '\n' ' ')"; done
  sleep 0.2
done
[[ -n "$listo" ]] || saltar "the node did not become idle within 30 s: $(tail -n 3 "$tmp"/slurm*.log | tr '\n' ' ')"

# The catalogue: 40 rows, one picture that is not there.
cd "$tmp/trabajo"
poner_fuentes fuentes
cp "$raiz/ejemplo/imagenes/montanas.png" foto.png 2>/dev/null || cp "$raiz/docs/portada.png" foto.png
{
  echo "titulo,subtitulo,autor,editorial,color,imagen"
  colores=(N R V A M)
  for i in $(seq 40); do
    imagen=foto.png
    ((i == 13)) && imagen=no_esta.png
    echo "\"Libro $i, de la serie\",Subtítulo $i,Autora $i,Editorial,${colores[i % 5]},$imagen"
  done
} >catalogo.csv

export BRENILLA_LOTE="$build/brenilla-lote"
# No job may ask for more CPUs than the node has (a 2-CPU machine): it would
# wait for ever.
porTarea=$((cpus < 2 ? cpus : 2))
jid="$(sbatch --parsable --array=0-3 --cpus-per-task="$porTarea" -o 'tarea-%a.out' \
  "$raiz/scripts/lote-slurm.sbatch" catalogo.csv slurm --fuentes fuentes)"
jidUnir="$(sbatch --parsable --dependency="afterany:$jid" --cpus-per-task="$porTarea" -o unir.out \
  "$raiz/scripts/lote-slurm.sbatch" --unir slurm --hoja slurm/hoja.png)"

# Meanwhile, the same catalogue on this machine.
set +e
"$BRENILLA_LOTE" catalogo.csv local --fuentes fuentes --hoja local/hoja.png >local.out 2>local.err
estadoLocal=$?
set -e
((estadoLocal == 1)) || { echo "local run: status $estadoLocal"; cat local.out local.err; exit 1; }

for _ in $(seq 600); do
  [[ -z "$(squeue -h -j "$jid,$jidUnir" -o %i 2>/dev/null)" ]] && break
  sleep 0.5
done
[[ -z "$(squeue -h -j "$jid,$jidUnir" -o %i 2>/dev/null)" ]] || { echo "the jobs did not end within 300 s"; squeue; exit 1; }

# Four parts, one merged results file equal to the local one (but for the
# children's seconds), the same 39 covers byte for byte, the same sheet; the
# merge job's summary is the local one but for where the results are.
for k in 0 1 2 3; do test -f "slurm/lote.parte-$k-de-4.jsonl"; done
sinSegundos() { sed -E 's/,"segundos":[0-9.e+-]+\}$/}/' "$1"; }
diff <(sinSegundos slurm/lote.jsonl) <(sinSegundos local/lote.jsonl)
[[ "$(ls slurm/*.png | grep -vc hoja)" -eq 39 ]]
for f in local/*.png; do cmp "$f" "slurm/$(basename "$f")"; done
test ! -e slurm/0013.png
diff <(sed 's#slurm/#X/#g' unir.out) <(sed 's#local/#X/#g' local.out)
# Book 13, 0013.png, is on the spreadsheet's row 14, under the header.
grep -qx "fila 14: open no_esta.png: no such file or directory (no está: mire la ruta)" unir.out
echo "slurm: 4 array tasks and the merge job gave the local run's 39 covers, results and sheet"
