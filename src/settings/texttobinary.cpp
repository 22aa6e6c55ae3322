// Text to binary: every number of a text file written as one element of a description's
// format.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "datasource/recordinglayout.h"
#include "settings/conversionoutput.h"
#include "settings/elementencoder.h"
#include "settings/fileconversion.h"

namespace korvane {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;
// A number is parsed only once this much of the text after it is in the buffer (or the
// file ends), so that no number is cut in two by a refill: "1e5" must not read as 1.
constexpr std::size_t kLongestNumber = 4096;
constexpr std::size_t kWriteChunk = 1 << 20;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

// Reads the number at [begin, end) as the C library's "%f" would after its blanks: an
// optional sign, then a decimal number (with point and exponent), "inf", "nan", or a
// hexadecimal one after "0x" (the word form of DSP data files). T is float for the float
// formats, so that the value is the single "%f" gives, else double, so that 32-bit
// integers keep every digit. Returns the end of the number, or nullptr when none starts
// at begin.
template <typename T>
const char* ParseNumber(const char* begin, const char* end, T& value) {
    const char* at = begin;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) {
        negative = *at == '-';
        ++at;
        if (at < end && (*at == '+' || *at == '-')) {
            return nullptr;
        }
    }
    std::from_chars_result result{nullptr, std::errc::invalid_argument};
    if (end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        result = std::from_chars(at + 2, end, value, std::chars_format::hex);
    }
    if (result.ec != std::errc()) {
        result = std::from_chars(at, end, value, std::chars_format::general);
    }
    if (result.ptr == at) {
        return nullptr;
    }
    // Out of range: "%f" gives the infinity or zero of that sign, and so does this.
    if (result.ec == std::errc::result_out_of_range) {
        value = std::numeric_limits<T>::infinity();
        for (const char* c = at; c < result.ptr; ++c) {
            if ((*c == 'e' || *c == 'E' || *c == 'p' || *c == 'P') && c + 1 < result.ptr &&
                c[1] == '-') {
                value = T(0);
                break;
            }
        }
    } else if (result.ec != std::errc()) {
        return nullptr;
    }
    if (negative) {
        value = -value;
    }
    return result.ptr;
}

}  // namespace

ConversionResult TextToBinary(const TextToBinaryRequest& request, std::stop_token stop,
                              const ProgressCallback& progress) {
    ConversionResult result;
    result.type = request.type;
    const std::unique_ptr<std::FILE, FileCloser> input(std::fopen(request.input.c_str(), "rb"));
    if (!input) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot open", request.input);
        return result;
    }
    std::error_code sizeError;
    const auto size = std::filesystem::file_size(request.input, sizeError);
    if (sizeError) {
        result.status = JobStatus::Failed;
        result.error = "cannot read " + request.input + ": " + sizeError.message();
        return result;
    }
    const auto total = static_cast<std::int64_t>(size);
    AtomicOutputFile file(request.output);
    if (!OpenOutput(file, request.input, request.overwrite, result)) {
        return result;
    }

    const bool floats = request.type == DataType::Float || request.type == DataType::TiFloat;
    const int bytes = ElementBytesOf(request.type, request.bits);
    const std::uint32_t mask =
        request.type == DataType::Int ? 0xFFFFFFFFu >> ((32 - request.bits) % 32) : 0xFFFFFFFFu;
    std::vector<char> text(kReadChunk + kLongestNumber);
    std::size_t begin = 0;
    std::size_t end = 0;
    std::int64_t before = 0;  // bytes of the file before text[0]
    bool atEnd = false;
    bool readFailed = false;
    bool written = true;
    bool stopped = false;
    std::vector<std::uint8_t> out;
    out.reserve(kWriteChunk + 8);

    if (progress) {
        progress(0, total);
    }
    while (written) {
        if (end - begin < kLongestNumber && !atEnd) {
            std::memmove(text.data(), text.data() + begin, end - begin);
            before += static_cast<std::int64_t>(begin);
            end -= begin;
            begin = 0;
            const std::size_t got =
                std::fread(text.data() + end, 1, text.size() - end, input.get());
            end += got;
            if (got == 0) {
                atEnd = true;
                readFailed = std::ferror(input.get()) != 0;
            }
            if (progress) {
                progress(before + static_cast<std::int64_t>(end), total);
            }
            if (stop.stop_requested()) {
                stopped = true;
                break;
            }
            continue;
        }
        if (begin == end) {
            break;
        }
        const char* at = text.data() + begin;
        const char* last = text.data() + end;
        std::uint32_t payload = 0;
        const char* next = nullptr;
        if (floats) {
            float value = 0.0f;
            next = ParseNumber(at, last, value);
            payload = ElementPayload(value, request.type);
        } else {
            double value = 0.0;
            next = ParseNumber(at, last, value);
            payload = ElementPayload(value, request.type) & mask;
        }
        if (next == nullptr) {
            ++begin;
            continue;
        }
        begin = static_cast<std::size_t>(next - text.data());
        const std::size_t position = out.size();
        out.resize(position + static_cast<std::size_t>(bytes));
        StoreElement(payload, bytes, request.bigEndian, out.data() + position);
        ++result.values;
        if (out.size() >= kWriteChunk) {
            written = file.Write({reinterpret_cast<const char*>(out.data()), out.size()});
            out.clear();
        }
    }
    written = written && file.Write({reinterpret_cast<const char*>(out.data()), out.size()});
    if (readFailed) {
        result.status = JobStatus::Failed;
        result.error = FileError("cannot read", request.input);
        file.Discard();
        return result;
    }
    FinishOutput(file, stopped ? JobStatus::Cancelled : JobStatus::Complete, written, result);
    return result;
}

}  // namespace korvane
