/*
 * Scans a tar archive header by header for the first SigMF metadata member whose matching data
 * member is also present, and returns the metadata text plus where the data bytes lie in the
 * archive. Each 512-byte header must pass its checksum, and its size is read as octal or base-256.
 * GNU long-name ('L') and pax ('x') headers fill longName, paxPath and paxSize, which apply to the
 * next ordinary header and are cleared after it. Regular ".sigmf-meta" members are kept in archive
 * order and ".sigmf-data" ones by name, and they are paired only after the walk ends.
 */
#include "sigmf/sigmfarchive.h"

#include <array>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "datasource/cordaleexception.h"
#include "platform/driveio.h"
#include "sigmf/sigmfmetadata.h"

namespace korvane {

namespace {

// Headers and the padding after each member both come in blocks of this size.
constexpr std::int64_t kBlock = 512;
// Long names and extended headers are a few hundred bytes; more is no archive of ours.
constexpr std::int64_t kMaxExtendedHeader = 1 << 20;

using Block = std::array<unsigned char, kBlock>;

// Text of a fixed-width field up to its first NUL, or all length bytes when it has none, so a
// 100-byte name that fills its field is kept whole.
std::string Field(const Block& block, std::size_t offset, std::size_t length) {
    const char* start = reinterpret_cast<const char*>(block.data()) + offset;
    return std::string(start, strnlen(start, length));
}

// An octal field, or the base-256 form GNU tar uses for sizes of 8 GiB and more.
std::optional<std::int64_t> Number(const Block& block, std::size_t offset, std::size_t length) {
    // A set high bit in the first byte marks base-256: its other 7 bits and every following byte
    // are big-endian digits.
    if ((block[offset] & 0x80) != 0) {
        std::uint64_t value = block[offset] & 0x7F;
        for (std::size_t i = 1; i < length; ++i) {
            // Refuses before the shift could pass INT64_MAX, so an oversized field gives nullopt
            // rather than a wrapped size.
            if (value > (std::uint64_t{INT64_MAX} >> 8)) {
                return std::nullopt;
            }
            value = (value << 8) | block[offset + i];
        }
        return static_cast<std::int64_t>(value);
    }
    std::int64_t value = 0;
    bool digits = false;
    // Leading blanks are skipped, and the first blank or NUL after a digit ends the number; e.g.
    // the size field "00000001750 " gives 8^3 + 7·64 + 5·8 = 1000.
    for (std::size_t i = 0; i < length; ++i) {
        const unsigned char c = block[offset + i];
        if (c >= '0' && c <= '7') {
            if (value > (INT64_MAX >> 3)) {
                return std::nullopt;
            }
            value = value * 8 + (c - '0');
            digits = true;
        } else if (c == ' ' && !digits) {
            continue;
        } else if (c == ' ' || c == '\0') {
            break;
        } else {
            return std::nullopt;
        }
    }
    // A field of only blanks or NULs has no digits and gives nullopt, so an empty size field is
    // refused.
    return digits ? std::optional<std::int64_t>(value) : std::nullopt;
}

bool ChecksumMatches(const Block& block) {
    const auto stored = Number(block, 148, 8);
    if (!stored) {
        return false;
    }
    // The sum is taken with the checksum field as blanks; old writers summed signed bytes.
    std::int64_t unsignedSum = 0;
    std::int64_t signedSum = 0;
    // Bytes 148 to 155 count as eight blanks (8 × 32 = 256) in both sums, whatever the field
    // holds.
    for (std::size_t i = 0; i < block.size(); ++i) {
        const bool inField = i >= 148 && i < 156;
        unsignedSum += inField ? ' ' : block[i];
        signedSum += inField ? ' ' : static_cast<signed char>(block[i]);
    }
    // Either sum is accepted, so headers from both kinds of writer pass.
    return *stored == unsignedSum || *stored == signedSum;
}

// Two such blocks end a tar archive; the caller stops at the first.
bool IsZero(const Block& block) {
    for (const unsigned char c : block) {
        if (c != 0) {
            return false;
        }
    }
    return true;
}

// The "path" and "size" records of a pax extended header ("LEN key=value\n" each).
void ReadPaxRecords(std::string_view records, std::string& path,
                    std::optional<std::int64_t>& size) {
    // Each record opens with its own total length in decimal, counting the digits, the blank and
    // the newline; e.g. "11 size=42\n" is 11 bytes and yields the record "size=42".
    while (!records.empty()) {
        const std::size_t blank = records.find(' ');
        if (blank == std::string_view::npos) {
            return;
        }
        std::size_t length = 0;
        for (const char c : records.substr(0, blank)) {
            // The size guard stops a long digit string before it can overflow; any malformed
            // record ends parsing, and values read before it stay set.
            if (c < '0' || c > '9' || length > records.size()) {
                return;
            }
            length = length * 10 + static_cast<std::size_t>(c - '0');
        }
        // A length that leaves no room past the blank, or that runs beyond the remaining text,
        // ends parsing.
        if (length <= blank + 1 || length > records.size()) {
            return;
        }
        std::string_view record = records.substr(blank + 1, length - blank - 1);
        records.remove_prefix(length);
        if (!record.empty() && record.back() == '\n') {
            record.remove_suffix(1);
        }
        const std::size_t equals = record.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = record.substr(0, equals);
        const std::string_view value = record.substr(equals + 1);
        if (key == "path") {
            path = std::string(value);
        } else if (key == "size") {
            std::int64_t number = 0;
            bool valid = !value.empty();
            for (const char c : value) {
                // The value must be all decimal digits and is checked before each multiply to stay
                // within int64; an invalid size leaves any earlier size unchanged.
                if (c < '0' || c > '9' || number > (INT64_MAX - 9) / 10) {
                    valid = false;
                    break;
                }
                number = number * 10 + (c - '0');
            }
            if (valid) {
                size = number;
            }
        }
    }
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Where a member's bytes start in the archive (just past its header) and how many there are.
struct Member {
    std::int64_t offset = 0;
    std::int64_t size = 0;
};

}  // namespace

std::optional<SigmfArchiveRecording> FindSigmfArchiveRecording(const std::string& path,
                                                               std::string& error) {
    DriveIo file;
    file.SetPath(path);
    try {
        file.OpenRead();
    } catch (const CordaleException& refused) {
        error = refused.what();
        return std::nullopt;
    }
    const auto archiveBytes = static_cast<std::int64_t>(file.Size());
    // True only when the seek succeeds and every requested byte is read, so a truncated archive
    // counts as a read failure.
    const auto readAt = [&file](std::int64_t offset, void* buffer, std::int64_t count) {
        return file.Seek(static_cast<std::uint64_t>(offset)) &&
               file.Read(buffer, static_cast<std::size_t>(count)) ==
                   static_cast<std::size_t>(count);
    };

    std::vector<std::pair<std::string, Member>> metadata;
    std::map<std::string, Member> data;
    std::string longName;
    std::string paxPath;
    std::optional<std::int64_t> paxSize;
    std::int64_t position = 0;
    bool sawHeader = false;
    // Runs while a whole header block fits; a trailing partial block is never read, and an archive
    // lacking end blocks ends here too.
    while (position + kBlock <= archiveBytes) {
        Block block{};
        if (!readAt(position, block.data(), kBlock)) {
            error = "cannot read the archive";
            return std::nullopt;
        }
        if (IsZero(block)) {
            break;  // the end-of-archive blocks
        }
        // A bad checksum on the first block means the file is no tar at all; on a later one the
        // error names the byte offset.
        if (!ChecksumMatches(block)) {
            error = sawHeader ? "a damaged tar header at byte " + std::to_string(position)
                              : "not a tar archive";
            return std::nullopt;
        }
        sawHeader = true;
        const auto headerSize = Number(block, 124, 12);
        if (!headerSize) {
            error = "a tar header without a size at byte " + std::to_string(position);
            return std::nullopt;
        }
        // A pax size, when one was read, replaces the header's own size for this member.
        const std::int64_t size = paxSize.value_or(*headerSize);
        const std::int64_t start = position + kBlock;
        // Every member must fit within the file after its header, which keeps each later readAt
        // and the returned data offset inside the archive.
        if (size < 0 || size > archiveBytes - start) {
            error = "a member claims more bytes than the archive holds";
            return std::nullopt;
        }
        const char type = static_cast<char>(block[156]);
        // These headers describe the next member rather than being one; their bodies are read,
        // capped at kMaxExtendedHeader bytes.
        if (type == 'x' || type == 'L') {
            if (size > kMaxExtendedHeader) {
                error = "an extended tar header of " + std::to_string(size) + " bytes";
                return std::nullopt;
            }
            std::string contents(static_cast<std::size_t>(size), '\0');
            if (!readAt(start, contents.data(), size)) {
                error = "cannot read the archive";
                return std::nullopt;
            }
            if (type == 'L') {
                // The name ends at the first NUL, since GNU stores a trailing NUL inside the body.
                longName = contents.substr(0, strnlen(contents.data(), contents.size()));
            } else {
                ReadPaxRecords(contents, paxPath, paxSize);
            }
        } else {
            std::string name = Field(block, 0, 100);
            // The POSIX form may put the leading folders in a prefix field; GNU's header
            // ("ustar  ") keeps other data there.
            if (std::memcmp(block.data() + 257, "ustar\0", 6) == 0) {
                if (const std::string prefix = Field(block, 345, 155); !prefix.empty()) {
                    name = prefix + "/" + name;
                }
            }
            // Precedence is pax path, then GNU long name, then the header's name with its prefix.
            if (!longName.empty()) {
                name = longName;
            }
            if (!paxPath.empty()) {
                name = paxPath;
            }
            // Type '0', NUL and '7' are regular files; directories, links and other types are
            // passed over.
            const bool regular = type == '0' || type == '\0' || type == '7';
            if (regular && EndsWith(name, ".sigmf-meta")) {
                metadata.emplace_back(name, Member{start, size});
            } else if (regular && EndsWith(name, ".sigmf-data")) {
                // A later data member with the same name replaces the earlier one in the map.
                data[name] = Member{start, size};
            }
            // Extended values apply to exactly one member, so they are cleared here whether or not
            // it was kept.
            longName.clear();
            paxPath.clear();
            paxSize.reset();
        }
        // Members are padded to whole blocks.
        const std::int64_t padded = (size + kBlock - 1) / kBlock * kBlock;
        position = start + padded;
    }
    // Reached when the very first block is all zeros, or when the file is shorter than one block.
    if (!sawHeader) {
        error = "not a tar archive";
        return std::nullopt;
    }
    for (const auto& [name, member] : metadata) {
        // Drops the 5 characters "-meta" and appends "-data": "rec/a.sigmf-meta" becomes
        // "rec/a.sigmf-data".
        const std::string dataName = name.substr(0, name.size() - 5) + "-data";
        const auto found = data.find(dataName);
        if (found == data.end()) {
            continue;
        }
        // The size is checked before the metadata text is allocated and read.
        if (member.size > kMaxSigmfMetadataBytes) {
            error = name + " is larger than " + std::to_string(kMaxSigmfMetadataBytes >> 20) +
                    " MiB, too large for metadata";
            return std::nullopt;
        }
        SigmfArchiveRecording recording;
        recording.name = dataName;
        recording.metadataText.resize(static_cast<std::size_t>(member.size));
        if (!readAt(member.offset, recording.metadataText.data(), member.size)) {
            error = "cannot read the archive";
            return std::nullopt;
        }
        recording.dataOffset = found->second.offset;
        recording.dataBytes = found->second.size;
        recording.archiveBytes = archiveBytes;
        return recording;
    }
    error = "the archive holds no .sigmf-meta with its .sigmf-data";
    return std::nullopt;
}

}  // namespace korvane
