/*
 * Builds one 256-entry RGB table per colour map kind and hands them out by kind. Each entry i is
 * the map's colour at t = i / 255: three perceptual maps come from per-channel polynomial fits,
 * grey and inverted grey are linear ramps and jet is built from clipped triangle functions. The
 * tables are built together on the first call to ColorMapTable and live for the rest of the run.
 */
#include "viewmodel/colormap.h"

#include <algorithm>
#include <cmath>

namespace korvane {

namespace {

// Indexed by the enum's number, so the order must follow ColorMapKind.
constexpr const char* kNames[kColorMapKinds] = {"viridis", "inferno",       "turbo",
                                                "grey",    "inverted grey", "jet"};

// Horner's rule with c[0] as the constant term: c = {1, 2, 3} at t = 2 gives 3, then 3 * 2 + 2 =
// 8, then 8 * 2 + 1 = 17.
double Polynomial(const double* c, int n, double t) {
    double v = c[n - 1];
    for (int i = n - 2; i >= 0; --i) {
        v = v * t + c[i];
    }
    return v;
}

// Least-squares polynomial fits of the perceptual maps (degree 6 for viridis and inferno,
// 5 for turbo): within a few units of 255 of the published tables, and no table to carry.
constexpr double kViridis[3][7] = {
    {0.2777273272234177, 0.1050930431085774, -0.3308618287255563, -4.634230498983486,
     6.228269936347081, 4.776384997670288, -5.435455855934631},
    {0.005407344544966578, 1.404613529898575, 0.214847559468213, -5.799100973351585,
     14.17993336680509, -13.74514537774601, 4.645852612178535},
    {0.3340998053353061, 1.384590162594685, 0.09509516302823659, -19.33244095627987,
     56.69055260068105, -65.35303263337234, 26.3124352495832}};
constexpr double kInferno[3][7] = {
    {0.0002189403691192265, 0.1065134194856116, 11.60249308247187, -41.70399613139459,
     77.162935699427, -71.31942824499214, 25.13112622477341},
    {0.001651004631001012, 0.5639564367884091, -3.972853965665698, 17.43639888205313,
     -33.40235894210092, 32.62606426397723, -12.24266895238567},
    {-0.01948089843709184, 3.932712388889277, -15.9423941062914, 44.35414519872813,
     -81.80730925738993, 73.20951985803202, -23.07032500287172}};
constexpr double kTurbo[3][6] = {
    {0.13572138, 4.61539260, -42.66032258, 132.13108234, -152.94239396, 59.28637943},
    {0.09140261, 2.19418839, 4.84296658, -14.18503333, 4.27729857, 2.82956604},
    {0.10667330, 12.64194608, -60.58204836, 110.36276771, -89.90310912, 27.34824973}};

// Clamps to 0..1 before scaling, so fits that overshoot cannot wrap; 0.5 gives 127.5, which lround
// takes to 128.
std::uint8_t Byte(double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Each of the three polynomials gives one channel from t in 0..1, its coefficient count matching
// the degree of its fit.
Rgb Entry(ColorMapKind kind, double t) {
    switch (kind) {
        case ColorMapKind::Viridis:
            return {Byte(Polynomial(kViridis[0], 7, t)), Byte(Polynomial(kViridis[1], 7, t)),
                    Byte(Polynomial(kViridis[2], 7, t))};
        case ColorMapKind::Inferno:
            return {Byte(Polynomial(kInferno[0], 7, t)), Byte(Polynomial(kInferno[1], 7, t)),
                    Byte(Polynomial(kInferno[2], 7, t))};
        case ColorMapKind::Turbo:
            return {Byte(Polynomial(kTurbo[0], 6, t)), Byte(Polynomial(kTurbo[1], 6, t)),
                    Byte(Polynomial(kTurbo[2], 6, t))};
        case ColorMapKind::Grey:
            return {Byte(t), Byte(t), Byte(t)};
        case ColorMapKind::InvertedGrey:
            return {Byte(1.0 - t), Byte(1.0 - t), Byte(1.0 - t)};
        // Three offset triangles, clipped by Byte: t = 0 gives (0, 0, 128) and t = 0.5 gives (128,
        // 255, 128).
        case ColorMapKind::Jet:
            return {Byte(1.5 - std::fabs(4.0 * t - 3.0)), Byte(1.5 - std::fabs(4.0 * t - 2.0)),
                    Byte(1.5 - std::fabs(4.0 * t - 1.0))};
    }
    return {};
}

// Entry 0 is the map at t = 0 and entry 255 the map at t = 1.
ColorTable MakeTable(ColorMapKind kind) {
    ColorTable table;
    for (int i = 0; i < 256; ++i) {
        table[static_cast<std::size_t>(i)] = Entry(kind, i / 255.0);
    }
    return table;
}

}  // namespace

// A kind outside the enum gets an empty name rather than reading past kNames.
const char* ColorMapName(ColorMapKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    return index < static_cast<std::size_t>(kColorMapKinds) ? kNames[index] : "";
}

const ColorTable& ColorMapTable(ColorMapKind kind) {
    // Built once, on the first call, for every kind; later calls only index the array.
    static const std::array<ColorTable, kColorMapKinds> kTables = [] {
        std::array<ColorTable, kColorMapKinds> tables;
        for (int k = 0; k < kColorMapKinds; ++k) {
            tables[static_cast<std::size_t>(k)] = MakeTable(static_cast<ColorMapKind>(k));
        }
        return tables;
    }();
    const auto index = static_cast<std::size_t>(kind);
    // A kind outside the enum falls back to the first table, viridis.
    return kTables[index < kTables.size() ? index : 0];
}

}  // namespace korvane
