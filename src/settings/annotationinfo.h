#pragma once
// One text annotation placed on a chart, and the rule that keeps break and seam marks
// from being added twice.

#include <cstdint>
#include <string>
#include <vector>

namespace korvane {

struct AnnotationInfo {
    // For a break or seam mark (the caller passes y 0 and type 1): key is the break's
    // sample index or the seam number; Axis is 0.
    AnnotationInfo(std::int64_t key, std::string text, double x, double y, std::int32_t color,
                   std::int32_t type);
    // For every other annotation; Key is 0.
    AnnotationInfo(std::string text, double x, double y, std::int32_t color, std::int32_t type,
                   std::int32_t axis);

    std::int64_t Key = 0;
    std::string Text;
    double X = 0;
    double Y = 0;
    std::int32_t Color = 0;  // handed to the chart as the annotation colour
    std::int32_t Type = 0;   // the chart's annotation type code
    std::int32_t Axis = 0;   // the chart's annotation axis
    // Enable Scaling, and whether ScaleFactor was non-zero, when the annotation was made;
    // both taken from the settings.
    bool ScaledAtCreation = false;
    bool ScaleKnown = false;
};

// Appends annotation unless an entry with the same Key and the same Text (byte for byte)
// is already there; true when it appended.
bool AddUniqueAnnotation(std::vector<AnnotationInfo>& list, const AnnotationInfo& annotation);

}  // namespace korvane
