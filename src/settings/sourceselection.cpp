/*
 * Implements the source-choosing rules without widgets: clamping the view to a data set,
 * reordering the recent-file list, naming the data file in a description's lines, and converting
 * "See Also" paths between relative and full forms. The path helpers normalise lexically against
 * the description file's folder and only consult the current directory to make paths absolute.
 */
#include "settings/sourceselection.h"

#include <algorithm>
#include <filesystem>

#include "settings/pathtext.h"

namespace korvane {

namespace {

constexpr double kMinDataSpan = 4;

// When absolute fails, the path is used as given, so a relative folder can come back.
std::filesystem::path AbsoluteFolderOf(const std::string& file) {
    std::error_code error;
    std::filesystem::path path = std::filesystem::absolute(file, error);
    if (error) {
        path = file;
    }
    return path.lexically_normal().parent_path();
}

}  // namespace

ViewWindow FitViewToSamples(double dataSpan, double currentOffset, std::int64_t sampleCount) {
    const auto count = static_cast<double>(sampleCount);
    ViewWindow view;
    // Span 1000 with offset 900 over 500 samples gives span 500 and offset 0. With 2 samples the
    // span stays 4, count - span is negative, and the offset clamps to 0.
    view.DataSpan = std::max(kMinDataSpan, std::min(dataSpan, count));
    view.CurrentOffset = std::max(0.0, std::min(currentOffset, count - view.DataSpan));
    return view;
}

bool PromoteRecentFile(std::vector<std::string>& files, const std::string& name) {
    // A different spelling at the top is still replaced, and the call returns true.
    if (name.empty() || (!files.empty() && files.front() == name)) {
        return false;
    }
    const auto same = std::find_if(files.begin(), files.end(), [&](const std::string& file) {
        return EqualIgnoringCase(file, name);
    });
    if (same != files.end()) {
        files.erase(same);
    }
    files.insert(files.begin(), name);
    return true;
}

void NameDataFileInDescription(std::vector<std::string>& lines, const std::string& dataFile) {
    for (std::string& line : lines) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos &&
            EqualIgnoringCase(TrimBlanks(std::string_view(line).substr(0, equals)), "File Name")) {
            // The name keeps its own spelling and blanks: " file name = a.bin" becomes " file name
            // =new.bin".
            line = line.substr(0, equals + 1) + dataFile;
            return;
        }
    }
    lines.push_back("File Name=" + dataFile);
}

std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Empty text gives no lines and a final LF adds no empty line, so "a\nb" and "a\nb\n" both
    // join back as "a\nb\n".
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        lines.emplace_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line;
        text += '\n';
    }
    return text;
}

std::string SeeAlsoRelativePath(const std::string& descriptionFile, const std::string& chosen) {
    std::error_code error;
    std::filesystem::path target = std::filesystem::absolute(chosen, error);
    if (error) {
        return chosen;
    }
    const std::filesystem::path relative =
        target.lexically_normal().lexically_relative(AbsoluteFolderOf(descriptionFile));
    // lexically_relative gives empty when the paths share no root, which keeps chosen as given.
    // Description /d/x.bdd with chosen /d/notes.txt gives "notes.txt".
    return relative.empty() ? chosen : relative.string();
}

std::string SeeAlsoFullPath(const std::string& descriptionFile, const std::string& seeAlso) {
    const std::filesystem::path path(seeAlso);
    // Other texts join onto the description's folder: "../docs/run1.txt" with /d/x.bdd gives
    // "/docs/run1.txt".
    if (seeAlso.empty() || path.is_absolute()) {
        return seeAlso;
    }
    return (AbsoluteFolderOf(descriptionFile) / path).lexically_normal().string();
}

}  // namespace korvane
