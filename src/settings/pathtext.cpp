#include "settings/pathtext.h"

#include <sys/stat.h>

#include <algorithm>

namespace korvane {

namespace {

// Where the extension of the last component starts, or npos.
std::size_t ExtensionStart(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    if (name == "." || name == "..") {
        return std::string_view::npos;
    }
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) {
        return std::string_view::npos;
    }
    return nameStart + dot;
}

char FoldLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    return RemoveFileExt(path) + std::string(ext);
}

std::string RemoveFileExt(std::string_view path) {
    return std::string(path.substr(0, ExtensionStart(path)));
}

bool HasFolderPart(std::string_view path) {
    return path.find('/') != std::string_view::npos;
}

std::string ExtractFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

std::string_view TrimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), FoldLower);
    return lower;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return FoldLower(x) == FoldLower(y);
           });
}

bool FileExists(const std::string& path) {
    struct stat info {};
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace korvane
