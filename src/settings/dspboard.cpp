/*
 * Holds a fixed table of board names and copies all of it, end marker included, into a caller's
 * vector; the count includes that marker, giving seven entries.
 */
#include "settings/dspboard.h"

#include <array>
#include <iterator>

namespace korvane {

namespace {

constexpr std::array kBoardNames{
    "None",
    "TMS320C31 DSK",
    "TMS320C44 PCI",
    "TMS320C6201 EVM",
    "TMS320C6416 DSK",
    "TMS320C6713 DSK",
    DspBoard::kEndOfList,
};

}  // namespace

void DspBoard::FillBoardNames(std::vector<std::string>& names) const {
    names.assign(std::begin(kBoardNames), std::end(kBoardNames));
}

int DspBoard::BoardNameCount() {
    return static_cast<int>(kBoardNames.size());
}

}  // namespace korvane
