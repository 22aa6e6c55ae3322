#pragma once
// The three conversions between a recording and other files: binary to text (one line of
// formatted numbers per frame), interleaving (every channel as one plain interleaved
// stream with its own description) and text to binary (numbers written as samples of a
// description's format). Each is a job: the window runs it on a worker thread, the CLI
// and the tests call it directly. Output goes to a temporary file renamed into place
// only when the conversion ends normally, so a file under the output name is whole.

#include <cstdint>
#include <optional>
#include <stop_token>
#include <string>

#include "datasource/job.h"
#include "datasource/sample.h"
#include "viewmodel/userformat.h"

namespace korvane {

class FrameReader;

// "x.bin" gives "x.txt".
std::string TextOutputName(const std::string& dataPath);
// "x.bin" gives "x_.bin": the interleaved copy lies beside its source.
std::string InterleavedOutputName(const std::string& dataPath);
// "x.txt" gives "x.bin".
std::string BinaryOutputName(const std::string& textPath);
// "x.bin" gives "x.bdd".
std::string DescriptionNameOf(const std::string& dataPath);

// The prompt before replacing an existing output.
std::string OverwriteQuestion(const std::string& path);

struct ConversionResult {
    JobStatus status = JobStatus::Complete;
    std::string output;       // the file written; empty unless Complete
    std::string description;  // interleave: the description written beside it
    std::int64_t frames = 0;  // frames written (binary to text, interleave)
    std::int64_t values = 0;  // numbers written
    // Samples of the longer channels past the end of the shortest one, which a table of
    // whole frames cannot hold (the streams of a packet file need not be equally long).
    std::int64_t samplesLeftOut = 0;
    DataType type = DataType::Int;  // interleave and text to binary: the type written
    bool outputExisted = false;     // refused: the output exists and overwrite was not set
    std::string error;              // why it failed or stopped, for the user
};

struct BinaryToTextRequest {
    std::string output;
    std::string source;  // the data file, which the output must not replace
    // Checked with UserFormat::Parse(text, kFloatingFormats): the caller refuses what
    // does not pass.
    UserFormat format;
    bool overwrite = false;
};

// Every frame as one line: for each channel its value (scaled as the data set scales),
// then for complex data its Q value, each formatted with the format, then a line feed.
ConversionResult BinaryToText(FrameReader& reader, const BinaryToTextRequest& request,
                              std::stop_token stop, const ProgressCallback& progress);

struct InterleaveRequest {
    std::string output;             // the "_.bin" file
    std::string source;             // the data file, which the output must not replace
    std::string description;        // the description to write beside it ("_.bdd")
    std::string sourceDescription;  // the source's description, copied when present
    std::optional<float> sampleRate;
    bool overwrite = false;
};

// Every frame's elements of every channel in order, as the data set delivers them, with
// no header, trailer or event framing, in the machine's byte order: integers in
// (bits + 7) / 8 bytes up to 16 bits, else 4; IEEE and TI floats in 4; A-law and mu-law
// codes in 1; scaled data as IEEE floats. The description beside it states that layout.
ConversionResult Interleave(FrameReader& reader, const InterleaveRequest& request,
                            std::stop_token stop, const ProgressCallback& progress);

struct TextToBinaryRequest {
    std::string input;
    std::string output;
    DataType type = DataType::Int;
    std::int32_t bits = 16;
    PolarityType polarity = PolarityType::Signed;
    bool bigEndian = false;
    bool overwrite = false;
};

// Reads every number of a text file (decimal or 0x-hexadecimal, any separators between
// them; a character that starts no number is skipped) and writes each as one element of
// the request's format: integers truncated and masked to the significant bits in the
// format's element width, IEEE and TI floats in 4 bytes, A-law and mu-law as their 1-byte
// codes, in the format's byte order. Progress counts bytes of the input.
ConversionResult TextToBinary(const TextToBinaryRequest& request, std::stop_token stop,
                              const ProgressCallback& progress);

// The texts of the text-to-binary progress grid: "Integer", "IEEE Float", "TI Float",
// "A-Law", "Mu-Law"; the precision is 32 for the float types, else the bits.
std::string DataTypeName(DataType type);
std::int32_t ConversionPrecision(DataType type, std::int32_t bits);

}  // namespace korvane
