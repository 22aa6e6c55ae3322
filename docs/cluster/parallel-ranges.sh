#!/usr/bin/env bash
# Reads one recording in RANGES pieces with GNU parallel, JOBS at a time, and merges their
# partial results into what one run over the whole recording prints.
#
#   parallel-ranges.sh RECORDING RANGES JOBS COMMAND [OPTION...]
#
#   parallel-ranges.sh run1.bin 16 4 stats --channel 1     # this machine, 4 at a time
#   parallel-ranges.sh run1.bin 64 8 summary               # every channel's statistics
#
# To spread the pieces over other machines, name them in PARALLEL_HOSTS as parallel's
# --sshlogin takes them ("8/node1,8/node2,:" runs 8 on node1, 8 on node2 and JOBS here);
# each needs korvane-cli on its PATH (or at KORVANE_CLI) and the recording and its .bdd at
# the same path (a shared file system).
set -euo pipefail
if [ $# -lt 4 ]; then
  echo "usage: $0 RECORDING RANGES JOBS COMMAND [OPTION...]" >&2
  exit 2
fi
recording=$1 ranges=$2 jobs=$3 command=$4
shift 4
cli=${KORVANE_CLI:-korvane-cli}

# The frames of the recording, and as many of them per range as make RANGES ranges; the
# last range is clipped where the recording ends.
frames=$("$cli" info "$recording" | sed -n 's/^ *"samples": \([0-9]*\).*/\1/p')
size=$(( (frames + ranges - 1) / ranges ))
hosts=()
if [ -n "${PARALLEL_HOSTS:-}" ]; then
  hosts=(--sshlogin "$PARALLEL_HOSTS")
fi

# Each piece prints one partial result line; merge takes them in any order and refuses
# overlapping or missing ranges, so a failed piece cannot go unnoticed.
seq 0 "$size" $(( frames - 1 )) |
  parallel --quote --jobs "$jobs" "${hosts[@]}" --halt now,fail=1 \
    "$cli" "$command" "$recording" "$@" --partial --offset {} --count "$size" |
  "$cli" merge -
