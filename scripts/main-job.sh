#!/usr/bin/env bash
# The main job on the default simulated board.
#
# Builds the programs, starts a private VentrixSim with the shipped boards and runs
# SolvaneARM headless, driven by its command line: open the sample project of the
# default Cortex-M3 board, load a firmware image, connect to the target (probe
# selection, JTAG chain, core ID, speeds, CPU clock), save the image as Intel HEX and
# Motorola S-records, disconnect and exit. The exit code is SolvaneARM's.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

scripts/setup.sh
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S . -B build -G Ninja >/dev/null
cmake --build build -j "${TAVRIN_JOBS:-2}" --target SolvaneARM VentrixSim VentrixARM ruvik_firmware

bin=$root/build/bin
work=$(mktemp -d "${TMPDIR:-/tmp}/solvane-job.XXXXXX")
export VENTRIXSIM_RUNTIME_DIR=$work/run VENTRIXSIM_NO_AUTOSTART=1
"$bin/VentrixSim" --runtime-dir "$work/run" --state-dir "$work/state" --tcp-port 0 >"$work/VentrixSim.log" 2>&1 &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
for _ in $(seq 50); do [ -S "$work/run/VentrixSim.sock" ] && break; sleep 0.1; done

cp "$root/build/ruvik/cm3/ruvik_fw.bin" "$work/firmware.bin"
# The job works on a copy: SolvaneARM saves a changed project when it ends.
project=$work/MCU_Luminary_LM3S6965.solvane
cp "$bin/Samples/Solvane/ProjectFiles/MCU_Luminary_LM3S6965.solvane" "$project"

echo "SolvaneARM job in $work"
status=0
(cd "$work" && QT_QPA_PLATFORM=offscreen "$bin/SolvaneARM" \
    "-openprj$project" "-open$work/firmware.bin,0" -connect \
    "-saveas$work/firmware.hex" "-saveas$work/firmware.mot" -disconnect -exit) || status=$?

if [ -s "$work/SolvaneARM.log" ]; then
  echo "--- SolvaneARM.log"
  cat "$work/SolvaneARM.log"; echo
fi
ls -l "$work"/firmware.*
echo "SolvaneARM exit code: $status"
exit $status
