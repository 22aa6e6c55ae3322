#!/usr/bin/env bash
# korvane-cli spectrogram of 16 M samples (1,024 points, no overlap) beside
# scipy.signal.spectrogram of the same samples, timed in the same run.
#   scripts/bench_spectrogram_cli.sh [BUILD_DIR]
set -euo pipefail
build=${1:-build}
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
/usr/bin/python3 -c "
import numpy as np
np.random.default_rng(1).integers(-32768, 32767, 1 << 24, dtype='<i2').tofile('$dir/x.bin')"
printf '[Data]\nSample Rate=1000000\n' > "$dir/x.bdd"
cli=$(/usr/bin/python3 -c "
import subprocess, time
t = time.perf_counter()
subprocess.run(['$build/src/cli/korvane-cli', 'spectrogram', '$dir/x.bin', '--points', '1024',
                '--out', '$dir/k.npy'], check=True, stdout=subprocess.DEVNULL)
print(time.perf_counter() - t)")
scipy=$(/usr/bin/python3 -c "
import time, numpy as np, scipy.signal as s
x = np.fromfile('$dir/x.bin', '<i2').astype(np.float64)
t = time.perf_counter()
f, tt, S = s.spectrogram(x, fs=1e6, window='hann', nperseg=1024, noverlap=0, detrend=False,
                         scaling='spectrum', mode='psd')
np.save('$dir/s.npy', (10 * np.log10(S.T / (32768.0 ** 2 / 2))).astype(np.float32))
print(time.perf_counter() - t)")
echo "korvane-cli spectrogram: ${cli} s (open, read, transform, write .npy)"
echo "scipy.signal.spectrogram: ${scipy} s (transform and dB from samples in memory, save .npy)"
