#!/usr/bin/env bash
# Puts COUNT pictures like the game's own screenshots (a landscape under changing light, named by date and time as
# the game names them, PNG and JPEG mixed) into FOLDER, rendered from screenshot-scene.svg. Needs rsvg-convert and
# vips. Usage: make-screenshots.sh FOLDER [COUNT] [WIDTHxHEIGHT]
set -euo pipefail
folder=${1:?usage: make-screenshots.sh FOLDER [COUNT] [WIDTHxHEIGHT]}
count=${2:-6}
size=${3:-1920x1080}
scene="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/screenshot-scene.svg"
mkdir -p "$folder"

# sky top, sky low, sun, far hills, middle hills, near ground, trees, lit window
palettes=(
  "#1b2a4a #e9a15b #ffd28a #3d3552 #2a2a3d #1a1c22 #14161a #ffcf6e"
  "#3f7fc4 #bfe1f4 #fff6d8 #6f8fa8 #4d7050 #34502f #22381f #f2e7c4"
  "#2b1026 #f0643c #ffb347 #4a1f36 #2f1526 #1c0d16 #12080e #ffd37a"
  "#05070f #1a2544 #dfe6ff #121a30 #0c1222 #070b16 #04070d #ffd65a"
  "#8db7d8 #eef4f8 #ffffff #9fb2c2 #dde6ee #c9d6e0 #445a66 #f5dca0"
  "#4a6b3a #d4c98a #fff2b0 #5d6a40 #3f5230 #2c3a20 #1d2714 #ffe9a6"
)
start=$(date -d '2026-11-20 18:00:00' +%s)
for ((i = 0; i < count; i++)); do
  read -r top low sun far mid near tree window <<<"${palettes[i % ${#palettes[@]}]}"
  stamp=$((start + i * 5437))
  name=$(date -d "@$stamp" +%Y-%m-%d_%H-%M-%S)
  extension=png
  ((i % 3 == 2)) && extension=jpg
  svg=$(mktemp --suffix=.svg)
  sed -e "s/@SKY_TOP@/$top/g; s/@SKY_LOW@/$low/g; s/@SUN@/$sun/g; s/@FAR@/$far/g; s/@MID@/$mid/g" \
      -e "s/@NEAR@/$near/g; s/@TREE@/$tree/g; s/@WINDOW@/$window/g" \
      -e "s/@SUN_X@/$((260 + (i * 373) % 1400))/g; s/@SUN_Y@/$((140 + (i * 97) % 260))/g" \
      -e "s/@T1@/$((90 + (i * 131) % 500))/g; s/@T2@/$((700 + (i * 71) % 300))/g" \
      -e "s/@T3@/$((1250 + (i * 53) % 200))/g; s/@T4@/$((1600 + (i * 89) % 250))/g" \
      -e "s/@HOUSE@/$((420 + (i * 211) % 900))/g" "$scene" >"$svg"
  png=$(mktemp --suffix=.png)
  rsvg-convert -w "${size%x*}" -h "${size#*x}" -o "$png" "$svg"
  if [[ $extension == png ]]; then
    mv "$png" "$folder/$name.png"
    chmod 644 "$folder/$name.png"
  else
    vips copy "$png" "$folder/$name.jpg[Q=90]"
    rm -f "$png"
  fi
  rm -f "$svg"
  touch -d "@$stamp" "$folder/$name.$extension"
done
