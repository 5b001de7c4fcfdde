#!/usr/bin/env bash
# Wall time of `SolvaneARM ... -auto -exit` with a 1 MB image, the whole
# program from start to exit, at the flash chips' datasheet pace:
#   - the Am29LV160DB (one x16 AMD chip) of the flash layer's test board,
#   - the two 28F128J3 (x16 Intel chips on a 32-bit bus) of the ARM926 board.
# Each run starts a fresh simulator, so the flash is blank and the automatic
# erase finds nothing to erase: the figure is programming plus the CRC check,
# next to the flash layer's raw figures (solvane_flash_bench).
#
#   solvane/flash/operations/bench/auto_bench.sh [build folder] [runs]
set -euo pipefail

repo=$(cd "$(dirname "$0")/../../../.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
runs=${2:-3}
bin=$build/bin
work=$(mktemp -d)
sim=
cleanup() {
  [ -n "$sim" ] && kill "$sim" 2>/dev/null && wait "$sim" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

head -c 1048576 /dev/urandom >"$work/image.bin"
sample=$bin/Samples/Solvane/ProjectFiles/ARM9_2xIntel_28F128J3.solvane
# A private program folder: its settings file allows a RAMCode run of one
# buffer a minute, since the simulated chips run slower than real time.
prog=$work/prog
mkdir -p "$prog/ETC"
cp "$bin/SolvaneARM" "$bin/libVentrixARM.so" "$prog/"
cp -r "$bin/ETC/Solvane" "$prog/ETC/"
printf '[TIMEOUT]\r\nTimeoutProgram = 60000\r\nTimeoutCalcCRC = 60000\r\n' >"$prog/SolvaneARM.ini"

# name, board file, serial, flash base, sed script that edits the project
bench() {
  local name=$1 board=$2 serial=$3 base=$4 edits=$5
  sed -e "s/USBSerialNo = .*/USBSerialNo = $(printf '0x%08X' "$serial")/" -e "s/BaseAddr = .*/BaseAddr = $base/" \
      -e "$edits" "$sample" >"$work/board.solvane"
  local times=()
  for _ in $(seq "$runs"); do
    rm -rf "$work/run" "$work/state"
    VENTRIXSIM_RUNTIME_DIR=$work/run "$bin/VentrixSim" --runtime-dir "$work/run" --state-dir "$work/state" \
        --tcp-port 0 --board "$board" --serial "$serial" >"$work/sim.log" 2>&1 &
    sim=$!
    for _ in $(seq 100); do [ -S "$work/run/VentrixSim.sock" ] && break; sleep 0.05; done
    local start end
    start=$(date +%s.%N)
    (cd "$work" && VENTRIXSIM_RUNTIME_DIR=$work/run VENTRIXSIM_NO_AUTOSTART=1 QT_QPA_PLATFORM=offscreen \
        "$prog/SolvaneARM" -openprjboard.solvane "-openimage.bin,$base" -auto -exit >"$work/out.txt" 2>&1) \
        || { echo "$name: SolvaneARM failed" >&2; cat "$work/SolvaneARM.log" >&2; exit 1; }
    end=$(date +%s.%N)
    kill "$sim"; wait "$sim" 2>/dev/null || true; sim=
    times+=("$(echo "$end - $start" | bc)")
  done
  local sorted median
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  median=$(echo "$sorted" | sed -n "$(((runs + 1) / 2))p")
  printf '%-38s runs %d  min %6.2f s  median %6.2f s  max %6.2f s  %6.1f KB/s (median)\n' "$name" "$runs" \
      "$(echo "$sorted" | head -1)" "$median" "$(echo "$sorted" | tail -1)" "$(echo "1024 / $median" | bc -l)"
}

bench "Am29LV160DB, one x16 AMD chip" "$repo/solvane/flash/tests/boards/CFI_ARM926.json" 50000012 0x21000000 \
    's/DeviceName = .*/DeviceName = "Am29LV160DB"/; s/OrgNumChips = .*/OrgNumChips = 1/'
bench "2 x 28F128J3, two x16 Intel chips" "$bin/ETC/Boards/ARM926.json" 50000003 0x10000000 ""
