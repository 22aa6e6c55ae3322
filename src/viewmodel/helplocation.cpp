/*
 * Builds the list of places where the manual may be, picks the first existing file among them, and
 * maps help contexts to anchors. CurrentHelpPlaces reads the running executable's path through
 * /proc/self/exe, adds the configured install folder when it differs from the first folder, and
 * picks up KV_BOARD. FindHelpFile then tries each documentation folder in order, then the program
 * folder, then the board's Documentation folder, and keeps the first regular file it finds.
 */
#include "viewmodel/helplocation.h"

#include <cstdlib>
#include <filesystem>

namespace korvane {

namespace {

// An empty folder gives an empty path, which IsRegularFile rejects, so an unset program folder or
// board drops out of the search instead of resolving the file name against the current directory.
std::string JoinFolder(const std::string& folder, const std::string& name) {
    if (folder.empty()) {
        return {};
    }
    return (std::filesystem::path(folder) / name).string();
}

bool IsRegularFile(const std::string& path) {
    // The error_code overload keeps a missing or unreadable path from throwing; any error counts
    // as not a file.
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

}  // namespace

HelpPlaces CurrentHelpPlaces() {
    HelpPlaces places;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        places.programFolder = self.parent_path().string();
        places.documentationFolders.push_back(
            (self.parent_path().parent_path() / "share/doc/korvane").string());
    }
#ifdef KORVANE_INSTALL_DOC_DIR
    // The configured folder is added only when it is not already the first folder, so an
    // installation under the same prefix is not searched twice.
    if (const std::string configured = KORVANE_INSTALL_DOC_DIR;
        places.documentationFolders.empty() || places.documentationFolders.front() != configured) {
        places.documentationFolders.push_back(configured);
    }
#endif
    if (const char* board = std::getenv("KV_BOARD"); board != nullptr) {
        places.board = board;
    }
    return places;
}

std::string FindHelpFile(const std::string& fileName, const HelpPlaces& places) {
    if (fileName.empty()) {
        return {};
    }
    std::vector<std::string> candidates;
    for (const std::string& folder : places.documentationFolders) {
        candidates.push_back(JoinFolder(folder, fileName));
    }
    candidates.push_back(JoinFolder(places.programFolder, fileName));
    // With KV_BOARD unset the inner call yields an empty text, so the outer call yields an empty
    // candidate too.
    candidates.push_back(JoinFolder(JoinFolder(places.board, "Documentation"), fileName));
    for (const std::string& candidate : candidates) {
        if (IsRegularFile(candidate)) {
            return candidate;
        }
    }
    return {};
}

std::string HelpAnchor(int context) {
    switch (context) {
        case kHelpTimePage:
            return "time";
        case kHelpFrequencyPage:
            return "frequency";
        case kHelpTextPage:
            return "text";
        case kHelpSummaryPage:
            return "summary";
        case kHelpServerPage:
            return "remote";
        case kHelpPreferences:
            return "preferences";
        default:
            return {};
    }
}

}  // namespace korvane
