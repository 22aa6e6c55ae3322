#pragma once
// One noted event of a recording (an alert packet of a packet file), placed at the sample
// where it happened; a data set keeps the incidents of the span on screen.

#include <cstdint>
#include <string>
#include <vector>

#include "datasource/sample.h"

namespace korvane {

struct DatasetIncident {
    std::string Name;         // "Alert #3"
    std::string Description;  // "Alert #3 Arg:1024"
    std::uint32_t Tag = 0;
    ComplexSample Value;  // I: the alert's argument as Int, Q: Int 0
    std::uint32_t FileOffset = 0;
    bool Flag = false;
    std::int32_t FirstSample = 0;
    std::int32_t LastSample = 0;
};

using DatasetIncidentList = std::vector<DatasetIncident>;

}  // namespace korvane
