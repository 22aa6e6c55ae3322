/*
 * Helpers on path text, with '/' as the only separator. ExtensionStart finds where the last
 * component's extension begins, and ChangeFileExt, RemoveFileExt and ExtractFileExt all build on
 * it. Case folding covers ASCII letters only, through FoldLower, which LowerAscii and
 * EqualIgnoringCase share. ElideMiddle counts UTF-8 characters by their lead bytes, so it can cut
 * text without splitting a character. FileExists asks the file system through stat.
 */
#include "settings/pathtext.h"

#include <sys/stat.h>

#include <algorithm>

namespace korvane {

namespace {

// Where the extension of the last component starts, or npos.
std::size_t ExtensionStart(std::string_view path) {
    // Only '/' separates folders; a backslash stays part of the name.
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    // "." and ".." are folder names with no extension, so ChangeFileExt("a/..", ".bin") appends
    // and gives "a/...bin".
    if (name == "." || name == "..") {
        return std::string_view::npos;
    }
    const std::size_t dot = name.rfind('.');
    // A dot at the start is part of a hidden name (".hidden" has no extension). "a.tar.gz" gives
    // ".gz", from its last dot.
    if (dot == std::string_view::npos || dot == 0) {
        return std::string_view::npos;
    }
    return nameStart + dot;
}

bool StartsCharacter(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx, and every other byte begins a character, so
    // counting these bytes counts characters.
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
}

// The byte offset where character `count` (from 0) of text starts, or text's size.
std::size_t CharacterOffset(std::string_view text, std::size_t count) {
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // seen grows only on lead bytes. In "aéb" (bytes a, C3, A9, b), a count of 2 gives offset
        // 3.
        if (StartsCharacter(text[i]) && seen++ == count) {
            return i;
        }
    }
    return text.size();
}

char FoldLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string ChangeFileExt(std::string_view path, std::string_view ext) {
    return RemoveFileExt(path) + std::string(ext);
}

std::string RemoveFileExt(std::string_view path) {
    // substr with npos keeps everything, so a path with no extension comes back whole.
    return std::string(path.substr(0, ExtensionStart(path)));
}

std::string ExtractFileExt(std::string_view path) {
    const std::size_t start = ExtensionStart(path);
    return start == std::string_view::npos ? std::string() : std::string(path.substr(start));
}

bool HasFolderPart(std::string_view path) {
    return path.find('/') != std::string_view::npos;
}

std::string ExtractFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    // "/x" gives "/" and "x" gives "".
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

std::string ElideMiddle(std::string_view text, std::size_t maxCharacters) {
    const auto characters =
        static_cast<std::size_t>(std::count_if(text.begin(), text.end(), StartsCharacter));
    if (characters <= maxCharacters) {
        return std::string(text);
    }
    static constexpr std::string_view kEllipsis = "\u2026";
    // Zero leaves no room even for the ellipsis.
    if (maxCharacters == 0) {
        return {};
    }
    // A third before the ellipsis, the rest (the file name, usually) after it.
    const std::size_t kept = maxCharacters - 1;
    // Example: 20 characters cut to 10 gives kept 9, head 3 and tail 6: the first 3 characters,
    // "…", then the last 6, 10 characters in all.
    const std::size_t head = kept / 3;
    const std::size_t tail = kept - head;
    std::string elided(text.substr(0, CharacterOffset(text, head)));
    elided += kEllipsis;
    elided += text.substr(CharacterOffset(text, characters - tail));
    return elided;
}

bool FileExists(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to a file counts and a broken link does not. A folder
    // never counts.
    return !path.empty() && stat(path.c_str(), &info) == 0 && !S_ISDIR(info.st_mode);
}

}  // namespace korvane
