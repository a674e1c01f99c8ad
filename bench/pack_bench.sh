#!/usr/bin/env bash
# Packaging and block-extraction benchmark on a product-like tree: the demo
# data (incompressible media, text, thousands of small files) plus shared
# libraries of this machine as the product's programs, made once.
#
# Packing: mss-packager --product-dir against `7zz a -t7z -m0=lzma2 -mx5`
# (both on every core), alternating, with the archive sizes.
# Extraction of the packager's archive: mss-unpack (the installer's unpacker)
# against `bsdtar -xf` and `7zz x` on the same archive, alternating; then
# the same on a `7zz a -mx1` archive of several blocks. Wall time, CPU
# seconds and peak memory per run, then the medians.
#
#   bench/pack_bench.sh <build dir> [data MiB, default 200] [rounds, default 3] [pack rounds, default 1] [work dir]
#   (0 pack rounds: extract the package of an earlier run again)
#   environment: PAUSE_SECONDS (default 5), ROUTE (file or memory: force that route),
#                BASELINE (another build dir: its mss-unpack joins every extraction round,
#                to compare two versions of the unpacker in the same pairs),
#                ONLY_FAST=1 (only the extraction rounds of the -mx1 archive: no packing
#                and no extraction of the packager's archive)
#
# Needs bsdtar (libarchive-tools), 7zz (7zip) and the build's mss-packager,
# mss-unpack and mss-demo-data. Run it alone: flock /tmp/mss-bench.lock bench/pack_bench.sh build
#
# The two-core figures need an otherwise idle machine. With the kernel's
# autogroup scheduling (/proc/sys/kernel/sched_autogroup_enabled), a
# session's processes share one slice of a busy machine however many threads
# they run, so a two-worker run then gets no more processor time than a
# one-thread run, and the wall ratios only repeat the CPU ratios. The
# machine's CPU pressure is printed first and last for that reason.
set -euo pipefail

build_dir="$(cd "${1:?build dir}" && pwd)"
size_mb="${2:-200}"
rounds="${3:-3}"
pack_rounds="${4:-1}"
work="${5:-$build_dir/pack-bench}"
pause="${PAUSE_SECONDS:-5}"
route_option=()
case "${ROUTE:-}" in
  "") ;;
  file|memory) route_option=("--${ROUTE}-route") ;;
  *) echo "ROUTE is file or memory" >&2; exit 1 ;;
esac
packager="$build_dir/tools/packager/mss-packager"
unpacker="$build_dir/tools/packager/mss-unpack"
baseline=""
if [ -n "${BASELINE:-}" ]; then
  baseline="$(cd "$BASELINE" && pwd)/tools/packager/mss-unpack"
  [ -x "$baseline" ] || { echo "missing $baseline" >&2; exit 1; }
fi
for tool in "$packager" "$unpacker" "$build_dir/tools/demo-product/mss-demo-data"; do
  [ -x "$tool" ] || { echo "missing $tool" >&2; exit 1; }
done
command -v bsdtar >/dev/null && command -v 7zz >/dev/null || { echo "bsdtar and 7zz are needed" >&2; exit 1; }

pressure() { echo "bench: cpu pressure $(head -1 /proc/pressure/cpu 2>/dev/null || echo unknown), load $(cut -d' ' -f1-3 /proc/loadavg)"; }
pressure

mkdir -p "$work"
tree="$work/product"
if [ "$(cat "$work/tree-size" 2>/dev/null)" != "$size_mb" ]; then
  echo "bench: making the product tree (once)"
  rm -rf "$tree"
  "$build_dir/tools/demo-product/mss-demo-data" "$tree" "$size_mb"
  mkdir -p "$tree/lib"
  total=0
  for f in $(ls -S /usr/lib/x86_64-linux-gnu/*.so*); do
    [ -f "$f" ] && [ ! -L "$f" ] || continue
    s=$(stat -c %s "$f"); [ "$s" -lt 3000000 ] || continue
    total=$((total + s)); [ "$total" -gt 38000000 ] && break
    cp "$f" "$tree/lib/"
  done
  echo "$size_mb" > "$work/tree-size"
fi
echo "bench: tree $(du -sh "$tree" | cut -f1), $(find "$tree" -type f | wc -l) files"
echo uninstaller > "$work/uninstaller"

# run <label> <command...>: one timed run; prints and appends "label wall cpu peak".
run() {
  local label="$1"; shift
  sync; sleep "$pause"
  local line wall user sys rss
  line=$(/usr/bin/time -f "%e %U %S %M" "$@" 2>&1 >/dev/null | tail -1)
  read -r wall user sys rss <<<"$line"
  printf "%-14s wall %7.2f s  cpu %7.2f s  peak %7.1f MiB\n" "$label" "$wall" "$(echo "$user + $sys" | bc)" \
    "$(echo "$rss / 1024" | bc -l)" | tee -a "$work/results.txt"
}

medians() {
  for label in "$@"; do
    local walls cpus n
    walls=$(grep "^$label " "$work/results.txt" | awk '{print $3}' | sort -n || true)
    cpus=$(grep "^$label " "$work/results.txt" | awk '{print $6}' | sort -n || true)
    n=$(echo "$walls" | grep -c . || true)
    [ "$n" -gt 0 ] || continue
    printf "median %-14s wall %7.2f s (%.2f-%.2f)  cpu %7.2f s  (%d runs)\n" "$label" \
      "$(echo "$walls" | sed -n "$(( (n + 1) / 2 ))p")" "$(echo "$walls" | head -1)" "$(echo "$walls" | tail -1)" \
      "$(echo "$cpus" | sed -n "$(( (n + 1) / 2 ))p")" "$n"
  done
}

extract_pair() {
  local name="$1" package="$2" archive="$3"
  for round in $(seq 1 "$rounds"); do
    rm -rf "$work/out"; run "$name-unpack" "$unpacker" "$package" "$work/out" --no-uninstaller "${route_option[@]}"
    if [ -n "$baseline" ]; then
      rm -rf "$work/out"; run "$name-baseline" "$baseline" "$package" "$work/out" --no-uninstaller "${route_option[@]}"
    fi
    rm -rf "$work/out"; mkdir -p "$work/out"; run "$name-bsdtar" bsdtar -xf "$archive" -C "$work/out"
    rm -rf "$work/out"; run "$name-7zz-x" 7zz x -bso0 -bsp0 "-o$work/out" "$archive"
  done
  medians "$name-unpack" "$name-baseline" "$name-bsdtar" "$name-7zz-x"
}

only_fast="${ONLY_FAST:-}"
: > "$work/results.txt"
package="$work/package.exe"
reference="$work/reference.7z"
if [ -z "$only_fast" ]; then
  # With 0 pack rounds the package and the reference of an earlier run are reused.
  [ "$pack_rounds" -gt 0 ] || [ -f "$package" ] || { echo "no earlier package in $work" >&2; exit 1; }
  for round in $(seq 1 "$pack_rounds"); do
    rm -f "$package" "$reference"
    run packager "$packager" --product-dir "$tree" --uninstaller "$work/uninstaller" --output "$package" \
      --folder-name "Serac Studio" --signature MIRVAKSS
    run 7zz-a-mx5 sh -c "cd '$tree' && exec 7zz a -bso0 -bsp0 -t7z -m0=lzma2 -mx5 '$reference' ./*"
  done
  medians packager 7zz-a-mx5
  archive_size=$(od -An -t u8 -j $((4096 + 32)) -N 8 "$package" | tr -d ' ')
  archive="$work/package-archive.7z"
  dd if="$package" of="$archive" bs=1M iflag=skip_bytes,count_bytes skip=8192 count="$archive_size" status=none
  echo "bench: packager archive $archive_size bytes ($(7zz l -slt "$archive" | grep -m1 '^Blocks')), 7zz -mx5 $(stat -c %s "$reference") bytes"

  extract_pair packaged "$package" "$archive"
fi

# A 7-Zip archive of several blocks at its fastest level, packed as it is.
fast="$work/fast.7z"
[ -f "$fast" ] || (cd "$tree" && 7zz a -bso0 -bsp0 -mx1 "$fast" ./*)
echo "bench: 7zz -mx1 archive $(stat -c %s "$fast") bytes ($(7zz l -slt "$fast" | grep -m1 '^Blocks'))"
"$packager" --archive "$fast" --uninstaller "$work/uninstaller" --output "$work/fast.exe" \
  --folder-name "Serac Studio" --signature MIRVAKSS
extract_pair fast "$work/fast.exe" "$fast"
rm -rf "$work/out"
pressure
