#pragma once
// The axis options of one group of charts. The settings hold one for the Time charts and
// one for the Frequency charts; the window, averaging and extent fields matter only to
// the Frequency charts.

#include <array>
#include <cstdint>

namespace korvane {

struct GraphParms {
    std::int32_t XAxisScale = 0;  // linear or logarithmic, as the chart adapter numbers it
    std::int32_t YAxisScale = 0;
    std::int32_t XAxisScaling = 0;  // 0: the chart picks the X range; not stored
    std::int32_t YAxisScaling = 0;  // 0: automatic Y range, else LowerLimit to UpperLimit
    std::int32_t LowerLimit = -32767;
    std::int32_t UpperLimit = 32767;
    std::int32_t CursorMode = 0;
    std::int32_t Window = 2;   // spectral window index
    double Alpha = 0.01;       // parameter of the windows that take one
    std::int32_t Points = 5;   // index of the FFT length
    std::int32_t Average = 1;  // kept equal to the settings' FFT Average
    // Left and right extents as fractions of the Nyquist frequency, then the pair used in
    // intermodulation mode; 0 means automatic.
    std::array<double, 4> Extents{};

    static GraphParms TimeDefaults() { return GraphParms{}; }
    static GraphParms FrequencyDefaults() {
        GraphParms parms;
        parms.XAxisScale = 1;
        parms.YAxisScale = 1;
        parms.LowerLimit = -150;
        parms.UpperLimit = 0;
        return parms;
    }

    bool operator==(const GraphParms&) const = default;
};

}  // namespace korvane
