// Arbitrary bytes as a file of partial results for merge: read every line, merge what was
// read. Nothing may crash, allocate without bound or take long, whatever the numbers,
// nesting or sizes the lines claim.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "cli/partialresult.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(bytes), size);
    korvane::cli::PartialMerger merger;
    std::string reason;
    merger.AddLines("fuzz", text, reason);
    merger.Merge(reason);
    return 0;
}
