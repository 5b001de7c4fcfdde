#!/bin/sh
# Screenshots of the settings dialogs for the README: SolvaneARM from a build
# folder runs under Xvfb with openbox on a private copy of its program folder
# and one sample project; each page is captured with ImageMagick's import.
#   scripts/settings-screenshots.sh [build folder] [output folder]
set -eu
build=$(realpath "${1:-build}")
out=$(realpath "${2:-solvane/app/doc}")
work=$(mktemp -d)
display=:$((50 + $$ % 40))
cleanup() {
    [ -n "${program:-}" ] && kill "$program" 2>/dev/null || true
    [ -n "${wm:-}" ] && kill "$wm" 2>/dev/null || true
    [ -n "${xserver:-}" ] && kill "$xserver" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$work/prog" "$work/config"
cp "$build/bin/SolvaneARM" "$build/bin/"*.so "$work/prog/"
cp -r "$build/bin/ETC" "$build/bin/Samples" "$work/prog/"
cp "$work/prog/Samples/Solvane/ProjectFiles/ARM9_2xIntel_28F128J3.solvane" "$work/board.solvane"

Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp & xserver=$!
sleep 1
DISPLAY=$display openbox & wm=$!
sleep 1
cd "$work"
DISPLAY=$display XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" ./prog/SolvaneARM -openprjboard.solvane &
program=$!
sleep 3

capture() {  # window title, file
    sleep 1
    id=$(DISPLAY=$display xdotool search --name "^$1\$" | head -n1)
    DISPLAY=$display import -window "$id" -frame "$out/$2"
}

DISPLAY=$display xdotool key alt+F7
for page in General TargetInterface CPU Flash Production; do
    capture "Project settings" "ProjectSettings_$page.png"
    DISPLAY=$display xdotool key ctrl+Tab
done
DISPLAY=$display xdotool key Escape
sleep 1
DISPLAY=$display xdotool key alt+o g
capture "Global settings" "GlobalSettings.png"
DISPLAY=$display xdotool key Escape
