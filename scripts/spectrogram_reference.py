#!/usr/bin/python3
"""The spectrogram rows Korvane must give, computed by scipy.signal.spectrogram.

Reads a JSON list of cases (a raw recording each and how to decode and analyse it) and
writes, for each, the expected rows in dBFS as little-endian float64 (rows x bins) to
case["expected"] and the rows' times (the centres of the frames, in seconds from the
first sample analysed) to case["expected"] + ".times". The tests of the spectrogram
call it with the cases they write; python3-scipy is installed by scripts/setup.sh.

    scripts/spectrogram_reference.py CASES.json
"""
import json
import sys

import numpy as np
import scipy.signal


def window_of(case):
    if case["window"] == "kaiser":
        return ("kaiser", case["beta"])
    return {"hann": "hann", "rect": "boxcar", "blackmanharris": "blackmanharris"}[case["window"]]


def main(path):
    with open(path) as f:
        cases = json.load(f)
    for case in cases:
        values = np.fromfile(case["file"], dtype=case["dtype"]).astype(np.float64)
        values = values * case["scale"]
        if case["complex"]:
            values = values[0::2] + 1j * values[1::2]
        x = values[case["offset"]:case["offset"] + case["count"]]
        points, step = case["points"], case["step"]
        _, t, s = scipy.signal.spectrogram(
            x, fs=case["fs"], window=window_of(case), nperseg=points,
            noverlap=points - step, detrend=False, scaling="spectrum", mode="psd",
            return_onesided=not case["complex"])
        full = case["full_scale"] ** 2
        if case["complex"]:
            s = np.fft.fftshift(s, axes=0)
        else:
            full /= 2.0
        with np.errstate(divide="ignore"):
            rows = 10.0 * np.log10(s.T / full)
        np.ascontiguousarray(rows, dtype="<f8").tofile(case["expected"])
        np.asarray(t, dtype="<f8").tofile(case["expected"] + ".times")


if __name__ == "__main__":
    main(sys.argv[1])
