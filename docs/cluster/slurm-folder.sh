#!/usr/bin/env bash
# A Slurm job array that runs a summary over a folder of recordings, BATCH recordings per
# array task, each task writing JSON Lines (one line per recording, with its path; a
# recording that cannot be read gets a line with its "error") to summary/TASK.jsonl.
#
#   mkdir -p summary
#   n=$(printf '%s\n' /data/campaign/*.bin | wc -l)
#   sbatch --array=0-$(( (n + 99) / 100 - 1 )) slurm-folder.sh /data/campaign 100
#   cat summary/*.jsonl > campaign.jsonl
#
# A task exits 1 when one of its recordings could not be read; its lines are all written.
#SBATCH --job-name=korvane-folder
#SBATCH --output=summary/%a.jsonl
#SBATCH --error=summary/%a.err
#SBATCH --ntasks=1
set -euo pipefail
folder=$1 batch=$2
cli=${KORVANE_CLI:-korvane-cli}

shopt -s nullglob
recordings=("$folder"/*.bin)
first=$(( SLURM_ARRAY_TASK_ID * batch ))
if [ "$first" -ge ${#recordings[@]} ]; then
  exit 0
fi
exec "$cli" summary --json-lines "${recordings[@]:first:batch}"
