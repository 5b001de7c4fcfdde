#!/bin/sh
# Debugger throughput of VentrixGDBServer next to QEMU's gdbstub on the same
# machine: gdb-multiarch restores and dumps 1 MB of target RAM, and steps one
# instruction many times, through each server. Prints seconds and ratios.
#
#   gdbserver/bench/compare_qemu.sh [build folder]     (default: build)
#
# Our side runs a private VentrixSim with the ARM926 board (8 MB SDRAM at
# 0x20000000); QEMU runs its versatilepb machine (ARM926, RAM at 0).
set -eu

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
bin=$build/bin
steps=200

if ! command -v qemu-system-arm >/dev/null; then
  if [ "$(id -u)" -eq 0 ]; then apt-get install -y --no-install-recommends qemu-system-arm >/dev/null
  else sudo apt-get install -y --no-install-recommends qemu-system-arm >/dev/null; fi
fi
for tool in gdb-multiarch "$bin/VentrixGDBServer" "$bin/VentrixSim"; do
  command -v "$tool" >/dev/null || { echo "missing: $tool (build VentrixGDBServer, VentrixSim and VentrixARM first)" >&2; exit 1; }
done

work=$(mktemp -d)
pids=
cleanup() {
  for pid in $pids; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
wait_for() {  # file text
  i=0
  until grep -q "$2" "$1" 2>/dev/null; do
    i=$((i + 1)); [ $i -lt 400 ] || { echo "timed out waiting for '$2' in $1" >&2; cat "$1" >&2; exit 1; }
    sleep 0.05
  done
}

head -c 1048576 /dev/urandom > "$work/image.bin"

# One debugger run: restore, dump and single steps, timed inside gdb.
# Prints "<restore s> <dump s> <step ms>".
measure() {  # port data-address step-address [gdb commands before the run]
  port=$1 data=$2 code=$3
  shift 3
  gdb-multiarch -batch -nx \
    -ex "set confirm off" -ex "set architecture armv5te" -ex "set endian little" \
    -ex "target remote 127.0.0.1:$port" "$@" \
    -ex "python import time" \
    -ex "python t = time.perf_counter()" \
    -ex "restore $work/image.bin binary $data" \
    -ex "python restore = time.perf_counter() - t; t = time.perf_counter()" \
    -ex "dump binary memory $work/dump.bin $data $((data + 1048576))" \
    -ex "python dump = time.perf_counter() - t" \
    -ex "set \$pc = $code" \
    -ex "python t = time.perf_counter(); [gdb.execute('stepi', to_string=True) for i in range($steps)]; step = (time.perf_counter() - t) / $steps" \
    -ex "python print('RESULT %.3f %.3f %.3f' % (restore, dump, step * 1000))" \
    -ex "detach" 2>&1 | tee "$work/gdb.log" | sed -n 's/^RESULT //p'
  cmp -s "$work/image.bin" "$work/dump.bin" || { echo "dumped memory differs from the restored image" >&2; cat "$work/gdb.log" >&2; exit 1; }
}

# Ours: a private simulator (its own socket and state folders) and the server.
export VENTRIXSIM_RUNTIME_DIR="$work/run" VENTRIXSIM_NO_AUTOSTART=1
"$bin/VentrixSim" --runtime-dir "$work/run" --state-dir "$work/state" --board "$bin/ETC/Boards/ARM926.json" \
  --tcp-port "$(free_port)" > "$work/sim.log" 2>&1 &
pids="$pids $!"
i=0
until [ -S "$work/run/VentrixSim.sock" ]; do
  i=$((i + 1)); [ $i -lt 400 ] || { echo "VentrixSim did not start" >&2; cat "$work/sim.log" >&2; exit 1; }
  sleep 0.05
done
port=$(free_port)
(cd "$work" && exec "$bin/VentrixGDBServer" -nogui -port "$port") > "$work/server.log" 2>&1 &
pids="$pids $!"
wait_for "$work/server.log" "JTAG ID:"
wait_for "$work/server.log" "Listening on TCP/IP port"
ours=$(measure "$port" 0x20000000 0x20100000 -ex "monitor endian little" -ex "monitor speed 12000")

# QEMU: versatilepb halted at reset with its gdbstub.
qport=$(free_port)
qemu-system-arm -M versatilepb -m 16M -display none -serial null -monitor none -S \
  -gdb "tcp:127.0.0.1:$qport" > "$work/qemu.log" 2>&1 &
pids="$pids $!"
sleep 1
theirs=$(measure "$qport" 0x00200000 0x00400000)

set -- $ours $theirs
printf '%-22s %14s %14s %8s\n' "" "VentrixGDBServer" "QEMU gdbstub" "ratio"
ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }
printf '%-22s %13ss %13ss %8s\n' "restore 1 MB" "$1" "$4" "$(ratio "$1" "$4")"
printf '%-22s %13ss %13ss %8s\n' "dump 1 MB" "$2" "$5" "$(ratio "$2" "$5")"
printf '%-22s %12sms %12sms %8s\n' "stepi round trip" "$3" "$6" "$(ratio "$3" "$6")"
