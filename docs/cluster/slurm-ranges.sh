#!/usr/bin/env bash
# A Slurm job array that reads one recording in pieces, one range per array task, each
# writing its partial result to parts/TASK.json; a job that waits for the whole array then
# merges them into what one run over the whole recording prints (merged.json).
#
#   mkdir -p parts
#   array=$(sbatch --parsable --array=0-63 slurm-ranges.sh /data/run1.bin 64 stats --channel 1)
#   sbatch --dependency=afterok:$array --output=merged.json \
#     --wrap "korvane-cli merge parts/*.json"
#
# Every task must see the recording and its .bdd at the same path, and korvane-cli on its
# PATH (or at KORVANE_CLI). The array's size and RANGES must agree.
#SBATCH --job-name=korvane-ranges
#SBATCH --output=parts/%a.json
#SBATCH --error=parts/%a.err
#SBATCH --ntasks=1
#SBATCH --cpus-per-task=1
set -euo pipefail
recording=$1 ranges=$2 command=$3
shift 3
cli=${KORVANE_CLI:-korvane-cli}

frames=$("$cli" info "$recording" | sed -n 's/^ *"samples": \([0-9]*\).*/\1/p')
size=$(( (frames + ranges - 1) / ranges ))
offset=$(( SLURM_ARRAY_TASK_ID * size ))
# A range past the end (more tasks than the recording has ranges) is left out.
if [ "$offset" -ge "$frames" ]; then
  exit 0
fi
exec "$cli" "$command" "$recording" "$@" --partial --offset "$offset" --count "$size"
