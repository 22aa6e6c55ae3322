/*
 * Encodes a palette PNG as a stream. It writes the signature, then IHDR and PLTE, then the IDAT
 * chunks that deflating each row yields as the row is filled, then IEND. Each chunk goes to the
 * output callback whole, and the first refusal ends the encoding.
 */
#include "platform/pngencoder.h"

#include <zlib.h>

#include <string>
#include <vector>

namespace korvane {

namespace {

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// A chunk holds the length, the 4-byte type, the data and a CRC-32 over type and data only, so the
// CRC skips the 4 length bytes. Empty data, as for IEND, gives 12 bytes.
bool WriteChunk(const PngOutput& output, const char* type, std::string_view data) {
    std::string chunk;
    chunk.reserve(data.size() + 12);
    PutBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
    chunk.append(type, 4);
    chunk.append(data);
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(chunk.data() + 4),
                static_cast<uInt>(chunk.size() - 4));
    PutBigEndian(chunk, static_cast<std::uint32_t>(crc));
    return output(chunk);
}

}  // namespace

bool WritePalettePng(std::uint32_t width, std::uint32_t height, const PngPalette& palette,
                     const PngRowSource& rows, const PngOutput& output) {
    constexpr std::uint32_t kMaxSide = 0x7FFFFFFFu;
    if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide) {
        return false;
    }
    if (!output(std::string_view("\x89PNG\r\n\x1a\n", 8))) {
        return false;
    }
    std::string header;
    PutBigEndian(header, width);
    PutBigEndian(header, height);
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, palette, no interlace
    if (!WriteChunk(output, "IHDR", header) ||
        !WriteChunk(output, "PLTE",
                    std::string_view(reinterpret_cast<const char*>(palette.rgb.data()),
                                     palette.rgb.size()))) {
        return false;
    }

    z_stream stream{};
    if (deflateInit(&stream, 6) != Z_OK) {
        return false;
    }
    // One byte more than the width, because each row starts with its filter byte. A width of 100
    // feeds 101 bytes per row.
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) + 1);
    std::vector<std::uint8_t> compressed(1 << 16);
    bool ok = true;
    // Calls deflate until it leaves room in the 64 KiB buffer, or until the stream ends under
    // Z_FINISH. Each filled piece becomes its own IDAT chunk, and a full buffer means more output
    // may be pending.
    const auto drain = [&](int flush) {
        int status = Z_OK;
        do {
            stream.next_out = compressed.data();
            stream.avail_out = static_cast<uInt>(compressed.size());
            status = deflate(&stream, flush);
            const std::size_t produced = compressed.size() - stream.avail_out;
            if (produced > 0) {
                ok = ok &&
                     WriteChunk(output, "IDAT",
                                std::string_view(reinterpret_cast<const char*>(compressed.data()),
                                                 produced));
            }
        } while (ok && stream.avail_out == 0 && status != Z_STREAM_END);
        return ok && status != Z_STREAM_ERROR;
    };
    for (std::uint32_t y = 0; ok && y < height; ++y) {
        row[0] = 0;  // no filter: palette indices compress well as they are
        rows(y, row.data() + 1);
        stream.next_in = row.data();
        stream.avail_in = static_cast<uInt>(row.size());
        ok = drain(Z_NO_FLUSH);
    }
    // Z_FINISH flushes what deflate still holds and ends the stream. deflateEnd runs whether or
    // not writing failed.
    ok = ok && drain(Z_FINISH);
    deflateEnd(&stream);
    return ok && WriteChunk(output, "IEND", {});
}

}  // namespace korvane
