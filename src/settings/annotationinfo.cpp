/*
 * Builds chart annotations, stamping each with the scaling state of the global settings at the
 * moment it is constructed, and appends an annotation to a list only when no entry already has the
 * same key and text.
 */
#include "settings/annotationinfo.h"

#include <algorithm>

#include "settings/globals.h"

namespace korvane {

namespace {

void TakeScaling(AnnotationInfo& info) {
    const Globals& settings = Globals::Instance();
    info.ScaledAtCreation = settings.EnableScaling;
    // A ScaleFactor of exactly zero counts as unknown; any other value, negative ones included,
    // sets ScaleKnown.
    info.ScaleKnown = settings.ScaleFactor != 0;
}

}  // namespace

AnnotationInfo::AnnotationInfo(std::int64_t key, std::string text, double x, double y,
                               std::int32_t color, std::int32_t type)
    : Key(key), Text(std::move(text)), X(x), Y(y), Color(color), Type(type), Axis(0) {
    TakeScaling(*this);
}

AnnotationInfo::AnnotationInfo(std::string text, double x, double y, std::int32_t color,
                               std::int32_t type, std::int32_t axis)
    : Key(0), Text(std::move(text)), X(x), Y(y), Color(color), Type(type), Axis(axis) {
    TakeScaling(*this);
}

bool AddUniqueAnnotation(std::vector<AnnotationInfo>& list, const AnnotationInfo& annotation) {
    const bool present = std::any_of(list.begin(), list.end(), [&](const AnnotationInfo& entry) {
        // Both fields must match, so a mark with key 5 and text "A" is still added beside one with
        // key 5 and text "B".
        return entry.Key == annotation.Key && entry.Text == annotation.Text;
    });
    if (!present) {
        list.push_back(annotation);
    }
    return !present;
}

}  // namespace korvane
