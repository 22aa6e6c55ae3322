#pragma once
// Test frames built from first principles: coherent tones (whole numbers of cycles per
// frame, so window None has no leakage), optional quantisation and noise.

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "analysis/adcstats.h"

namespace korvane::testing {

struct Component {
    double bin;        // cycles per frame
    double amplitude;  // counts
    double phase = 0.0;
};

struct FrameSpec {
    int order = 12;
    std::vector<Component> tones;
    double dc = 0.0;
    double noiseRms = 0.0;  // Gaussian, before quantisation
    bool quantise = true;   // round to whole counts
    unsigned seed = 1;
};

inline std::vector<double> Synthesize(const FrameSpec& frame) {
    const std::size_t n = std::size_t{1} << frame.order;
    std::mt19937 random(frame.seed);
    std::normal_distribution<double> noise(0.0, frame.noiseRms > 0 ? frame.noiseRms : 1.0);
    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) {
        double v = frame.dc;
        for (const Component& c : frame.tones) {
            v += c.amplitude *
                 std::cos(2.0 * std::numbers::pi * c.bin * double(i) / double(n) + c.phase);
        }
        if (frame.noiseRms > 0) {
            v += noise(random);
        }
        x[i] = frame.quantise ? std::round(v) : v;
    }
    return x;
}

// Amplitude of a level in dB relative to `reference`.
inline double Db(double reference, double db) {
    return reference * std::pow(10.0, db / 20.0);
}

inline void Analyse(AdcStats& analyser, const std::vector<double>& samples) {
    analyser.Reset();
    analyser.AddRealSamples(samples);
    analyser.Process();
}

}  // namespace korvane::testing
