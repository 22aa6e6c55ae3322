// Any bytes as an INI file: loading must not crash, and a saved table must load back to
// the same table (saving is idempotent).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ini/inifile.h"
#include "memoryfile.h"

namespace {

bool HasLineOfAtLeast(std::string_view text, std::size_t length) {
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        if (end - start >= length) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the line limit: the real one, or a short one that the input
    // can reach.
    const int maxLine = data[0] < 128 ? korvane::IniProtocol::kDefaultMaxLineLength : data[0] - 126;
    korvane::fuzz::MemoryFile file(data + 1, size - 1);
    korvane::IniFile ini(file.Path(), false, maxLine, true);

    for (const auto& [section, entries] : ini.Table()) {
        ini.SetSection(section);
        for (const auto& [key, value] : entries) {
            (void)ini.ReadInt(key, 0);
            (void)ini.ReadFloat(key, 0.0);
            (void)ini.ReadBool(key, false);
            (void)ini.ReadString(key, "");
        }
    }

    const std::string saved = ini.SaveText();
    // A saved line as long as the limit stops the next load early, as any such line does.
    if (!HasLineOfAtLeast(saved, static_cast<std::size_t>(maxLine < 2 ? 1 : maxLine - 1))) {
        korvane::IniProtocol again(maxLine);
        again.LoadText(saved);
        if (again.SaveText() != saved) {
            std::abort();
        }
    }
    if (ini.IsChanged()) {
        std::abort();  // loading alone is no change, so nothing would be written back
    }
    return 0;
}
