#pragma once
// A scroll bar's action as the view state's scroll code.

#include <QAbstractSlider>

#include <optional>

#include "viewmodel/viewstate.h"

namespace korvane {

// nullopt for actions that move nothing (QAbstractSlider::SliderNoAction).
inline std::optional<ScrollCode> ScrollCodeOfAction(int action) {
    switch (action) {
        case QAbstractSlider::SliderSingleStepSub:
            return ScrollCode::LineUp;
        case QAbstractSlider::SliderSingleStepAdd:
            return ScrollCode::LineDown;
        case QAbstractSlider::SliderPageStepSub:
            return ScrollCode::PageUp;
        case QAbstractSlider::SliderPageStepAdd:
            return ScrollCode::PageDown;
        case QAbstractSlider::SliderToMinimum:
            return ScrollCode::Top;
        case QAbstractSlider::SliderToMaximum:
            return ScrollCode::Bottom;
        case QAbstractSlider::SliderMove:
            return ScrollCode::Track;
        default:
            return std::nullopt;
    }
}

}  // namespace korvane
