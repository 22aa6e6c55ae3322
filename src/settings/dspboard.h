#pragma once
// The DSP board source as the settings know it: the list of supported board models that
// fills the source dialog's board list, and the board type and target number chosen.
// Board memory is never read from here.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

class DspBoard {
public:
    // The last entry of the list; it names no board.
    static constexpr const char* kEndOfList = "End Of List";

    // "None" first, the supported models, then kEndOfList. Replaces names.
    void FillBoardNames(std::vector<std::string>& names) const;
    // The number of entries FillBoardNames gives.
    static int BoardNameCount();

    // The chosen list index and target number; a board type outside the list is kept as
    // given, so that a description naming a newer board survives a save.
    void Select(std::int32_t boardType, std::int32_t target) {
        m_boardType = boardType;
        m_target = target;
    }
    std::int32_t BoardType() const { return m_boardType; }
    std::int32_t Target() const { return m_target; }

private:
    std::int32_t m_boardType = 0;
    std::int32_t m_target = 0;
};

}  // namespace korvane
