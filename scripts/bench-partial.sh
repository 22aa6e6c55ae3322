#!/usr/bin/env bash
# Wall time of a recording read in 16 ranges by GNU parallel on this machine's cores plus
# their merge, beside one run over the whole recording, for stats (one channel) and
# summary (every channel); both measured here, in turn, on the same file.
#
#   scripts/bench-partial.sh [BUILD] [MiB]     # default: build, 1024 MiB
#
# The recording is written to a temporary folder and removed at the end; each
# measurement is the best of three.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
mib=${2:-1024}
cli=$PWD/$build/src/cli/korvane-cli
recipe=$PWD/docs/cluster/parallel-ranges.sh
[ -x "$cli" ] || { echo "no $cli: build korvane-cli first" >&2; exit 2; }
command -v parallel >/dev/null || { echo "GNU parallel is missing: run scripts/setup.sh" >&2; exit 2; }

demogen=$PWD/$build/src/tools/korvane-demogen
[ -x "$demogen" ] || { echo "no $demogen: build korvane-demogen first" >&2; exit 2; }
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
# The demo recording (four 16-bit channels) of 16 MiB, repeated to the size asked for.
"$demogen" "$folder/piece.bin" --frames 2097152 > /dev/null
for _ in $(seq "$(( mib / 16 ))"); do cat "$folder/piece.bin"; done > "$folder/big.bin"
mv "$folder/piece.bdd" "$folder/big.bdd"
rm "$folder/piece.bin"
frames=$(( mib / 16 * 2097152 ))
cat "$folder/big.bin" > /dev/null  # in the page cache for both, as far as memory allows

best() {  # best wall time of three runs of "$@", in seconds
  local best=""
  for _ in 1 2 3; do
    local start end
    start=$(date +%s.%N)
    "$@" > /dev/null
    end=$(date +%s.%N)
    best=$(echo "$start $end ${best:-1e9}" | awk '{ t = $2 - $1; print (t < $3 ? t : $3) }')
  done
  echo "$best"
}

# What GNU parallel itself costs here: 16 jobs that do nothing.
empty=$(best sh -c "seq 16 | parallel --jobs $(nproc) true")
echo "GNU parallel, 16 empty jobs: ${empty}s"
for command in "stats --channel 1" "summary"; do
  # shellcheck disable=SC2086
  one=$(best "$cli" $command "$folder/big.bin" --offset 0 --count "$frames")
  # shellcheck disable=SC2086
  split=$(best env KORVANE_CLI="$cli" bash "$recipe" "$folder/big.bin" 16 "$(nproc)" $command)
  echo "$command: one run ${one}s, 16 ranges by parallel + merge ${split}s, ratio" \
    "$(echo "$split $one" | awk '{ printf "%.2f", $1 / $2 }')"
done
