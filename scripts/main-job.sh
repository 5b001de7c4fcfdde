#!/usr/bin/env bash
# The main job: program a board's flash and prove it holds the firmware.
#
# Builds the programs, starts a private VentrixSim with the ARM7 board (one AMD x16 CFI
# flash at 0) and runs SolvaneARM headless, driven by its command line: open the board's
# sample project, load the firmware (the ARM7 interrupt demonstration program, linked at
# 0 where the flash holds the exception vectors), save it as Intel HEX, run the automatic
# sequence (erase the affected sectors, program, verify by CRC), disconnect and exit.
# Then a second path, VentrixGDBServer with gdb, reads the flash back and compares it with
# the firmware. The exit code is 0 only when both succeed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${TAVRIN_JOBS:-2}" --target SolvaneARM VentrixSim VentrixARM VentrixGDBServer ventrixarm_images

bin=$root/build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/solvane-job.XXXXXX")
export VENTRIXSIM_RUNTIME_DIR=$work/run VENTRIXSIM_NO_AUTOSTART=1
"$bin/VentrixSim" --runtime-dir "$work/run" --state-dir "$work/state" --tcp-port 0 \
    --board "$bin/ETC/Boards/ARM7TDMI.json" --serial 50000002 >"$work/VentrixSim.log" 2>&1 &
sim=$!
server=
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  kill "$sim" 2>/dev/null; wait "$sim" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -S "$work/run/VentrixSim.sock" ] && break; sleep 0.1; done

cp "$root/build/ventrixarm/images/arm_irq.bin" "$work/firmware.bin"
# The job works on a copy: SolvaneARM saves a changed project when it ends.
project=$work/ARM7_AMD_Am29LV200BB.solvane
cp "$bin/Samples/Solvane/ProjectFiles/ARM7_AMD_Am29LV200BB.solvane" "$project"

echo "SolvaneARM job in $work"
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen "$bin/SolvaneARM" \
    "-openprj$project" "-open$work/firmware.bin,0" "-saveas$work/firmware.hex" -auto -disconnect -exit) \
    || status=$?
if [ -s "$work/SolvaneARM.log" ]; then
  echo "--- SolvaneARM.log"
  cat "$work/SolvaneARM.log"; echo
fi
echo "SolvaneARM exit code: $status"
[ "$status" -eq 0 ] || exit "$status"

# Second path: the GDB server on a free port, gdb dumps the flash.
port=23310
while (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; do port=$((port + 1)); done
(cd "$work" && exec "$bin/VentrixGDBServer" -nogui -port "$port" >"$work/VentrixGDBServer.log" 2>&1) &
server=$!
for _ in $(seq 100); do (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break; sleep 0.1; done
size=$(stat -c %s "$work/firmware.bin")
gdb-multiarch -batch -nx -ex "set architecture arm" -ex "target remote localhost:$port" \
    -ex "dump binary memory $work/readback.bin 0 $size" -ex detach >"$work/gdb.log" 2>&1 || true
if cmp "$work/firmware.bin" "$work/readback.bin"; then
  echo "Flash read back through VentrixGDBServer: $size bytes equal to the firmware"
else
  echo "Flash read back through VentrixGDBServer differs from the firmware (see $work/gdb.log)"
  exit 1
fi
