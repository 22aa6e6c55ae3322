/*
 * Runs the binary-to-text and interleave conversions over a FrameReader and supplies the output
 * helpers they share. Each conversion opens an AtomicOutputFile through OpenOutput and limits the
 * read to the frames that every channel has. ReadFrames then hands it blocks in a callback that
 * formats or packs them into a buffer, which is flushed to the file at about a megabyte. After the
 * read, the rest of the buffer is written and FinishOutput commits or discards the file, recording
 * status and error in the ConversionResult. Interleave also writes a description, but only after a
 * complete read with every write successful, and before the commit.
 */
#include "settings/fileconversion.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <span>
#include <vector>

#include "datasource/framereader.h"
#include "datasource/recordinglayout.h"
#include "ini/inifile.h"
#include "platform/atomicfile.h"
#include "settings/conversionoutput.h"
#include "settings/elementencoder.h"

namespace korvane {

namespace {

// Output is handed to the file in pieces of about this size.
constexpr std::size_t kWriteChunk = 1 << 20;

std::string WithExtension(const std::string& path, const char* extension) {
    std::filesystem::path name(path);
    // With no argument, replace_extension drops the last extension and += appends the new suffix,
    // so "dir/x.bin" with "_.bin" becomes "dir/x_.bin"; a name without an extension simply gets
    // the suffix.
    name.replace_extension();
    name += extension;
    return name.string();
}

// Frames a table of whole frames can hold: those every channel has. The rest of the
// longer channels is counted, not padded with values no channel recorded.
std::int64_t WholeFrames(const FrameReader& reader, std::int64_t& leftOut) {
    const std::int32_t channels = reader.Layout().channels;
    std::int64_t frames = reader.Frames();
    for (std::int32_t c = 0; c < channels; ++c) {
        // Starts from reader.Frames() and lowers it to the shortest channel. For example, channels
        // of 100 and 120 frames with ElementsPerSample() of 2 give 100 frames and leftOut = (120 -
        // 100) * 2 = 40.
        frames = std::min(frames, reader.ChannelFrames(c));
    }
    leftOut = 0;
    for (std::int32_t c = 0; c < channels; ++c) {
        leftOut += (reader.ChannelFrames(c) - frames) * reader.Layout().ElementsPerSample();
    }
    return frames;
}

}  // namespace

std::string FileError(const char* what, const std::string& path) {
    // errno is read at call time, so this must be called straight after the failing step, before
    // anything else can change errno.
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool OpenOutput(AtomicOutputFile& file, const std::string& source, bool overwrite,
                ConversionResult& result) {
    std::error_code ignored;
    // Errors from equivalent and exists go to ignored and make them return false, so a path that
    // cannot be checked does not block opening; the source check is skipped when source is empty.
    if (!source.empty() && std::filesystem::equivalent(file.Path(), source, ignored)) {
        result.status = JobStatus::Failed;
        result.error = "the output " + file.Path() + " is the file converted";
        return false;
    }
    if (!overwrite && std::filesystem::exists(file.Path(), ignored)) {
        result.status = JobStatus::Failed;
        result.outputExisted = true;
        result.error = "File " + file.Path() + " already exists";
        return false;
    }
    if (!file.Open()) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot create", file.Path());
        return false;
    }
    return true;
}

void FinishOutput(AtomicOutputFile& file, JobStatus readStatus, bool written,
                  ConversionResult& result) {
    // The order of the checks decides which reason is reported: a write failure beats a read
    // failure or a cancellation, and Commit is tried only when everything before it succeeded.
    if (!written) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot write", file.Path());
    } else if (readStatus == JobStatus::Failed) {
        result.status = JobStatus::Failed;
        result.error = "cannot read the data";
    } else if (readStatus == JobStatus::Cancelled) {
        result.status = JobStatus::Cancelled;
        result.error = "stopped; " + file.Path() + " was not written";
    } else if (!file.Commit()) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot write", file.Path());
    } else {
        result.status = JobStatus::Complete;
        result.output = file.Path();
        return;
    }
    // Every branch except success reaches Discard, so a failed or stopped conversion leaves no
    // file under the output name.
    file.Discard();
}

std::string TextOutputName(const std::string& dataPath) {
    return WithExtension(dataPath, ".txt");
}

std::string InterleavedOutputName(const std::string& dataPath) {
    return WithExtension(dataPath, "_.bin");
}

std::string BinaryOutputName(const std::string& textPath) {
    return WithExtension(textPath, ".bin");
}

std::string DescriptionNameOf(const std::string& dataPath) {
    return WithExtension(dataPath, ".bdd");
}

std::string OverwriteQuestion(const std::string& path) {
    return "File " + path + " already exists.  Overwrite?";
}

ConversionResult BinaryToText(FrameReader& reader, const BinaryToTextRequest& request,
                              std::stop_token stop, const ProgressCallback& progress) {
    ConversionResult result;
    AtomicOutputFile file(request.output);
    if (!OpenOutput(file, request.source, request.overwrite, result)) {
        return result;
    }
    const std::int64_t frames = WholeFrames(reader, result.samplesLeftOut);
    const std::vector<ReadColumn> columns = AllChannels(reader.Layout());
    const bool complex = reader.Layout().complex;
    std::string text;
    // The reserve covers one chunk plus 4096 bytes for the line that pushes the text past it, so
    // appends seldom reallocate.
    text.reserve(kWriteChunk + 4096);
    bool written = true;
    const ReadResult read = reader.ReadFrames(
        0, frames, columns,
        [&](const FrameBlock& block) {
            for (std::int64_t k = 0; k < block.Count(); ++k) {
                const auto at = static_cast<std::size_t>(k);
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    request.format.AppendTo(text, block.I(c)[at]);
                    if (complex) {
                        request.format.AppendTo(text, block.Q(c)[at]);
                    }
                }
                text.push_back('\n');
                // The size is checked only after a complete line, so a write never splits a line;
                // the false return passes a failed write on to ReadFrames.
                if (text.size() >= kWriteChunk) {
                    written = file.Write(text);
                    text.clear();
                    if (!written) {
                        return false;
                    }
                }
            }
            return true;
        },
        stop, progress);
    // The last partial chunk is written only if no earlier write failed; the short-circuit keeps a
    // failed file from receiving more data.
    written = written && file.Write(text);
    result.frames = read.frames;
    // The count comes from read.frames, the frames actually delivered: 10 frames of 3 complex
    // channels give 10 * 3 * 2 = 60 values.
    result.values = read.frames * static_cast<std::int64_t>(columns.size()) * (complex ? 2 : 1);
    FinishOutput(file, read.status, written, result);
    return result;
}

namespace {

// Writes the description of an interleaved copy: the existing one under that name, else
// a copy of the source's, with every key that states the layout set to what was written.
// The copy has no headers or event framing, one device, and the machine's byte order;
// scaled values were written as they read, so the copy is not scaled again.
bool WriteInterleavedDescription(const FrameLayout& layout, DataType written,
                                 const InterleaveRequest& request, const std::string& dataPath) {
    // Loading is deferred to the Load below, which runs only when the description already exists;
    // with saveOnDestroy false, only the explicit Save writes the file.
    IniFile ini(request.description, /*deferLoad=*/true, IniProtocol::kDefaultMaxLineLength,
                /*saveOnDestroy=*/false);
    std::error_code ignored;
    if (std::filesystem::exists(request.description, ignored)) {
        if (!ini.Load()) {
            return false;
        }
    } else if (!request.sourceDescription.empty() &&
               std::filesystem::exists(request.sourceDescription, ignored)) {
        const IniFile source(request.sourceDescription, false, IniProtocol::kDefaultMaxLineLength,
                             /*saveOnDestroy=*/false);
        static_cast<IniProtocol&>(ini) = source;
    }
    ini.SetSection("System");
    ini.WriteInt("Source", 0);
    ini.SetSection("Data");
    ini.WriteInt("Data Type", static_cast<std::int32_t>(written));
    ini.WriteString("File Name", dataPath);
    ini.WriteInt("Significant Bits", layout.bits);
    ini.WriteInt("Data Polarity", static_cast<std::int32_t>(layout.polarity));
    ini.WriteBool("Complex", layout.complex);
    ini.WriteInt("Number of Channels", layout.channels);
    ini.WriteInt("Number of Devices", 1);
    ini.WriteInt("Header Bytes", 0);
    ini.WriteInt("Trailer Bytes", 0);
    ini.WriteInt("Event Header", 0);
    ini.WriteInt("Event Trailer", 0);
    ini.WriteBool("Big Endian", std::endian::native == std::endian::big);
    if (layout.Scales()) {
        // The values are in the units already: the viewer scales by "Input Span" and
        // "Dc Offset" while "Enable Scaling" is set, the data set by "Scale Factor" and
        // "Offset"; none of them may apply again.
        ini.WriteFloat("Offset", 0.0f);
        ini.WriteFloat("Scale Factor", 1.0f);
        ini.WriteBool("Enable Scaling", false);
        ini.WriteFloat("Dc Offset", 0.0f);
    }
    // Sample Rate is written only when the request supplies one; otherwise the value from the
    // copied or existing description stays.
    if (request.sampleRate) {
        ini.WriteFloat("Sample Rate", *request.sampleRate);
    }
    return ini.Save();
}

// Stores n values as elements of one type and width, the first at out, each next one
// stride bytes further on: one loop per kind, so that the type and width are no question
// asked per element.
using PackLoop = void (*)(const double* values, std::size_t n, std::uint8_t* out,
                          std::size_t stride);

template <DataType Type, int Bytes>
void Pack(const double* values, std::size_t n, std::uint8_t* out, std::size_t stride) {
    for (std::size_t k = 0; k < n; ++k, out += stride) {
        const std::uint32_t payload = ElementPayload(values[k], Type);
        // Bytes is a compile-time constant, so each instantiation copies a fixed 1, 2 or 4 bytes
        // of the payload.
        std::memcpy(out, &payload, Bytes);  // the machine is little-endian
    }
}

PackLoop PackLoopFor(DataType type, int bytes) {
    switch (type) {
        case DataType::Float:
            return &Pack<DataType::Float, 4>;
        case DataType::TiFloat:
            return &Pack<DataType::TiFloat, 4>;
        case DataType::ALaw:
            return &Pack<DataType::ALaw, 1>;
        case DataType::MuLaw:
            return &Pack<DataType::MuLaw, 1>;
        default:
            // Every integer width other than 1 or 2 bytes uses the 4-byte loop; the other types
            // ignore bytes and use their fixed widths.
            return bytes == 1   ? &Pack<DataType::Int, 1>
                   : bytes == 2 ? &Pack<DataType::Int, 2>
                                : &Pack<DataType::Int, 4>;
    }
}

}  // namespace

ConversionResult Interleave(FrameReader& reader, const InterleaveRequest& request,
                            std::stop_token stop, const ProgressCallback& progress) {
    ConversionResult result;
    const FrameLayout& layout = reader.Layout();
    // Scaled elements come out of the data set as IEEE floats.
    result.type = layout.Scales() ? DataType::Float : layout.type;
    AtomicOutputFile file(request.output);
    if (!OpenOutput(file, request.source, request.overwrite, result)) {
        return result;
    }
    const std::int64_t frames = WholeFrames(reader, result.samplesLeftOut);
    const std::vector<ReadColumn> columns = AllChannels(layout);
    const int elements = layout.ElementsPerSample();
    const int bytes = ElementBytesOf(result.type, layout.bits);
    // frameBytes is the stride from one frame to the next: 4 channels of complex 16-bit integers
    // give 4 * 2 * 2 = 16 bytes.
    const std::size_t frameBytes = columns.size() * static_cast<std::size_t>(elements * bytes);
    const PackLoop pack = PackLoopFor(result.type, bytes);
    std::vector<std::uint8_t> out;
    // The reserve covers one chunk plus a block of kMaxBlockFrames frames, so appending a block
    // below the flush threshold needs no reallocation.
    out.reserve(kWriteChunk + static_cast<std::size_t>(FrameReader::kMaxBlockFrames) * frameBytes);
    bool written = true;
    const ReadResult read = reader.ReadFrames(
        0, frames, columns,
        [&](const FrameBlock& block) {
            const auto count = static_cast<std::size_t>(block.Count());
            std::size_t position = out.size();
            out.resize(position + count * frameBytes);
            for (std::size_t c = 0; c < columns.size(); ++c) {
                for (int e = 0; e < elements; ++e, position += static_cast<std::size_t>(bytes)) {
                    const std::span<const double> values = e == 0 ? block.I(c) : block.Q(c);
                    pack(values.data(), count, out.data() + position, frameBytes);
                }
            }
            // The buffer is flushed only after a whole block is packed, and it is cleared even
            // when the write failed; the return value carries any failure on to ReadFrames.
            if (out.size() >= kWriteChunk) {
                written = file.Write({reinterpret_cast<const char*>(out.data()), out.size()});
                out.clear();
            }
            return written;
        },
        stop, progress);
    written = written && file.Write({reinterpret_cast<const char*>(out.data()), out.size()});
    result.frames = read.frames;
    result.values = read.frames * static_cast<std::int64_t>(columns.size()) * elements;
    // The description names the data by its absolute path, resolved against the current directory.
    const std::string dataPath = std::filesystem::absolute(request.output).string();
    if (written && read.status == JobStatus::Complete &&
        !WriteInterleavedDescription(layout, result.type, request, dataPath)) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot write", request.description);
        return result;
    }
    FinishOutput(file, read.status, written, result);
    if (result.status == JobStatus::Complete) {
        // description is set only when FinishOutput committed the data file.
        result.description = request.description;
    }
    return result;
}

std::string DataTypeName(DataType type) {
    switch (type) {
        case DataType::Int:
            return "Integer";
        case DataType::Float:
            return "IEEE Float";
        case DataType::TiFloat:
            return "TI Float";
        case DataType::ALaw:
            return "A-Law";
        case DataType::MuLaw:
            return "Mu-Law";
        default:
            return "Unknown";
    }
}

std::int32_t ConversionPrecision(DataType type, std::int32_t bits) {
    // The float types report 32 whatever bits holds; every other type reports bits unchanged.
    return type == DataType::Float || type == DataType::TiFloat ? 32 : bits;
}

}  // namespace korvane
