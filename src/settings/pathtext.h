#pragma once
// Small operations on path texts shared by the settings: extensions, folder parts, the
// trimming of blanks and the comparisons without regard to case that the history and the data-file
// checks use. Paths themselves keep their case; only comparisons fold it.

#include <string>
#include <string_view>

namespace korvane {

// The path with the extension of its last component replaced by ext (ext includes the
// dot), or ext appended when there is none. A leading dot ("run/.hidden") is part of the
// name, not an extension.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// The path without the extension of its last component.
std::string RemoveFileExt(std::string_view path);
// The extension of the last component, with its dot ("run.BIN" gives ".BIN"); empty when
// there is none.
std::string ExtractFileExt(std::string_view path);
// True when the path names a folder as well as a file ("./a.bdd", "/data/a.bin").
bool HasFolderPart(std::string_view path);
// The folder part of the path, with its trailing slash; empty when there is none.
std::string ExtractFolder(std::string_view path);

// The text without the blanks and tabs at either end.
std::string_view TrimBlanks(std::string_view text);

// Letters A to Z folded to lower case; other bytes (UTF-8 included) unchanged.
std::string LowerAscii(std::string_view text);
bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The text cut in the middle to at most maxCharacters characters, an ellipsis standing
// for what was left out; both ends stay, so a path keeps its root and its file name. A
// UTF-8 character is never split.
std::string ElideMiddle(std::string_view text, std::size_t maxCharacters);

// True when something other than a folder exists at path.
bool FileExists(const std::string& path);

}  // namespace korvane
