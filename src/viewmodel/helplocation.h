#pragma once
// Where the user manual is looked for and which part of it a help context opens. The
// manual is one HTML file; it is searched for where an installation puts it, beside the
// program (a build tree), then in the board's documentation folder named by KV_BOARD.

#include <string>
#include <vector>

namespace korvane {

// The manual's file name and the help contexts the windows ask for.
constexpr const char* kManualFileName = "korvane.html";
constexpr int kHelpContents = 10;
constexpr int kHelpTimePage = 20;
constexpr int kHelpFrequencyPage = 30;
constexpr int kHelpTextPage = 40;
constexpr int kHelpSummaryPage = 50;
constexpr int kHelpServerPage = 60;
constexpr int kHelpPreferences = 70;

struct HelpPlaces {
    // Installed documentation folders, searched first in this order.
    std::vector<std::string> documentationFolders;
    // The folder the program was started from.
    std::string programFolder;
    // The value of KV_BOARD; its "Documentation" folder is searched last.
    std::string board;
};

// The places as this process sees them: the documentation folder relative to the
// program (bin/../share/doc/korvane) and the one the build was configured to install to.
HelpPlaces CurrentHelpPlaces();
// The first of the places that holds fileName as a regular file, or an empty text.
std::string FindHelpFile(const std::string& fileName, const HelpPlaces& places);
// The manual's anchor for a help context ("" for the contents and unknown contexts).
std::string HelpAnchor(int context);

}  // namespace korvane
