#!/usr/bin/env bash
# Screenshot thumbnails and listing against their peers, in the same run:
#   - thumbnails of COUNT game-sized screenshots (1920×1080 and 3840×2160, PNG and JPEG, a quarter each), fitted
#     into 480×300 as JPEG quality 82, by the launcher's code, by `vipsthumbnail` and by ImageMagick's
#     `convert -thumbnail`: wall time (best of two runs, one for convert) and peak memory of each;
#   - the same screenshots through the screenshots page of the real launcher window (the page's own pattern, two
#     requests at a time) against `vipsthumbnail`'s time, with the launcher's resident memory when idle before, at
#     its peak and after the burst;
#   - `list_screenshots` over 5000 screenshots with their thumbnails against `ls -l` of the folder (best of 20).
# Usage: bench/screenshot_thumbnails.sh [BUILD_FOLDER] [COUNT]   (defaults: build, 200)
set -euo pipefail

repository_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$(realpath "${1:-$repository_root/build}")"
count="${2:-200}"
bench="$build/bench/bench_screenshot_thumbnails"
[[ -x "$bench" ]] || { echo "$0: $bench is missing; build the target bench_screenshot_thumbnails" >&2; exit 1; }
# The real ImageMagick, whatever else is called convert on the search path.
convert=/usr/bin/convert
for tool in vipsthumbnail vips rsvg-convert "$convert" /usr/bin/time node Xvfb openbox WebKitWebDriver; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/base" "$scratch/in"

# Four base pictures: the demo's landscape with sensor-like noise, so that the encoders meet real detail.
for size in 1920x1080 3840x2160; do
  "$repository_root/tools/game/make-screenshots.sh" "$scratch/render-$size" 1 "$size"
  rendered=$(ls "$scratch/render-$size"/*)
  vips gaussnoise "$scratch/noise.v" "${size%x*}" "${size#*x}" --sigma 10 --mean 0
  vips add "$rendered" "$scratch/noise.v" "$scratch/noisy.v"
  vips cast "$scratch/noisy.v" "$scratch/base/$size.v" uchar
  vips copy "$scratch/base/$size.v" "$scratch/base/$size.png"
  vips copy "$scratch/base/$size.v" "$scratch/base/$size.jpg[Q=92]"
  rm -f "$scratch"/*.v "$scratch/base/$size.v"
done
bases=("$scratch"/base/*.png "$scratch"/base/*.jpg)
for ((i = 0; i < count; i++)); do
  base=${bases[i % 4]}
  cp "$base" "$scratch/in/shot-$(printf %04d "$i").${base##*.}"
done
cat "$scratch"/in/* >/dev/null

# Runs a command under /usr/bin/time; sets `seconds` (wall), `cpu` (user + system) and `peak_kib`. On a shared
# machine the processor time is the steadier of the two.
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$scratch/time" "$@" >/dev/null
  local user system
  read -r seconds peak_kib user system <"$scratch/time"
  cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%.2f", u + s }')
}

best_of() {
  local runs=$1 out=$2
  shift 2
  best_seconds="" best_peak="" best_cpu=""
  for ((run = 0; run < runs; run++)); do
    rm -rf "$out" && mkdir -p "$out"
    measure "$@"
    if [[ -z "$best_seconds" ]] || awk -v a="$seconds" -v b="$best_seconds" 'BEGIN { exit !(a < b) }'; then
      best_seconds=$seconds
    fi
    if [[ -z "$best_peak" || $peak_kib -lt $best_peak ]]; then best_peak=$peak_kib; fi
    if [[ -z "$best_cpu" ]] || awk -v a="$cpu" -v b="$best_cpu" 'BEGIN { exit !(a < b) }'; then best_cpu=$cpu; fi
  done
}

best_of 2 "$scratch/ours" "$bench" thumbnails "$scratch/in" "$scratch/ours"
ours_s=$best_seconds ours_kib=$best_peak ours_cpu=$best_cpu
best_of 2 "$scratch/vips" vipsthumbnail "$scratch"/in/* --size 480x300 -o "$scratch/vips/%s.jpg[Q=82,strip]"
vips_s=$best_seconds vips_kib=$best_peak vips_cpu=$best_cpu
cat >"$scratch/convert-all.sh" <<SCRIPT
for picture in "$scratch"/in/*; do
  name=\${picture##*/}
  "$convert" "\$picture" -thumbnail 480x300 -quality 82 "$scratch/magick/\${name%.*}.jpg"
done
SCRIPT
best_of 1 "$scratch/magick" bash "$scratch/convert-all.sh"
magick_s=$best_seconds magick_kib=$best_peak magick_cpu=$best_cpu

[[ $(ls "$scratch/ours" | wc -l) == "$count" && $(ls "$scratch/vips" | wc -l) == "$count" &&
  $(ls "$scratch/magick" | wc -l) == "$count" ]] || { echo "$0: a tool made too few thumbnails" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
echo "thumbnails of $count screenshots (1920x1080 and 3840x2160, PNG and JPEG) into 480x300, JPEG Q82"
printf '%-28s %10s %12s %14s\n' "" "wall (s)" "cpu (s)" "peak RSS (MiB)"
printf '%-28s %10s %12s %14s\n' "launcher" "$ours_s" "$ours_cpu" "$((ours_kib / 1024))"
printf '%-28s %10s %12s %14s\n' "vipsthumbnail" "$vips_s" "$vips_cpu" "$((vips_kib / 1024))"
printf '%-28s %10s %12s %14s\n' "convert -thumbnail (IM6)" "$magick_s" "$magick_cpu" "$((magick_kib / 1024))"
echo "time launcher/vipsthumbnail: wall $(ratio "$ours_s" "$vips_s"), cpu $(ratio "$ours_cpu" "$vips_cpu")   (goal <= 1.00)"
echo "speed-up over convert:       wall $(ratio "$magick_s" "$ours_s"), cpu $(ratio "$magick_cpu" "$ours_cpu")   (goal >= 3.00)"
echo "peak RSS launcher/vipsthumbnail: $(ratio "$ours_kib" "$vips_kib")   (goal <= 1.50)"

# The page's pattern in the real window, which also lists, serves and shows each thumbnail.
[[ -x "$build/velmora" ]] || { echo "$0: $build/velmora is missing; build the target velmora" >&2; exit 1; }
page_json=$(SHOTS="$scratch/in" VELMORA_BINARY="$build/velmora" VELMORA_BUILD_DIR="$build" \
  node "$repository_root/bench/screenshot_thumbnails_page.mjs" | tail -n 1)
read -r page_s idle_kib peak_kib after_kib < <(node -e \
  'const r = JSON.parse(process.argv[1]); console.log(r.seconds.toFixed(2), r.idleKiB, r.peakKiB, r.afterKiB)' \
  "$page_json")
echo
echo "the screenshots page in the launcher window, two requests at a time: $page_s s"
echo "launcher RSS (MiB): idle $((idle_kib / 1024)), peak $((peak_kib / 1024)), after the burst $((after_kib / 1024))"
echo "time page/vipsthumbnail: wall $(ratio "$page_s" "$vips_s")   (goal <= 1.00)"
echo "RSS after the burst/idle: $(ratio "$after_kib" "$idle_kib")   (goal <= 1.20)"

# Listing: ours in process (the command's work, JSON records included), ls -l as a whole process.
list_ms=$("$bench" list "$scratch/list" 5000)
list_ms=${list_ms%% *}
ls_best=""
for _ in $(seq 20); do
  start=$(date +%s%N)
  ls -l "$scratch/list/Pictures/Vintagestory" >/dev/null
  end=$(date +%s%N)
  ms=$(awk -v ns=$((end - start)) 'BEGIN { printf "%.3f", ns / 1e6 }')
  if [[ -z "$ls_best" ]] || awk -v a="$ms" -v b="$ls_best" 'BEGIN { exit !(a < b) }'; then ls_best=$ms; fi
done
echo
echo "list_screenshots over 5000 screenshots: ${list_ms} ms; ls -l: ${ls_best} ms"
echo "time list_screenshots/ls -l: $(ratio "$list_ms" "$ls_best")   (goal <= 1.20)"
