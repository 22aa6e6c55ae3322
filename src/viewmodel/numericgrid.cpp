/*
 * Keeps the numeric grid's layout, addressing and scrolling in 64-bit sample indices, and converts
 * cell texts to and from KvSample values. Products and sums go through 128-bit intermediates and
 * saturate at the 64-bit maximum, so huge sequences or steps clamp instead of wrapping. Scroll,
 * IndexAt and the bar methods read the cols, rows and pageSize that Lay sets, so they are only as
 * current as the last Lay. The format helpers fall back to fixed formats when the user's text is
 * refused.
 */
#include "viewmodel/numericgrid.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace korvane {

namespace {

// An unsigned 128-bit integer, a GCC and Clang extension; __extension__ keeps pedantic builds from
// warning about it.
__extension__ typedef unsigned __int128 Wide;

constexpr std::uint64_t kMaxIndex = std::numeric_limits<std::uint64_t>::max();

// Values past 64 bits become the maximum index rather than wrapping, so a later comparison with
// samples still treats them as beyond the end.
std::uint64_t Saturate(Wide value) {
    return value > kMaxIndex ? kMaxIndex : static_cast<std::uint64_t>(value);
}

std::uint64_t Times(std::uint64_t a, std::uint64_t b) {
    return Saturate(static_cast<Wide>(a) * b);
}

std::uint64_t Plus(std::uint64_t a, std::uint64_t b) {
    return Saturate(static_cast<Wide>(a) + b);
}

std::uint64_t Minus(std::uint64_t a, std::uint64_t b) {
    // Clamps at 0, so scrolling up past the start stops at the first sample.
    return a > b ? a - b : 0;
}

// value * numerator / denominator without overflow; 0 for a zero denominator.
std::uint64_t Proportion(std::uint64_t value, std::uint64_t numerator, std::uint64_t denominator) {
    if (denominator == 0) {
        return 0;
    }
    // The 128-bit product keeps e.g. 2^40 samples times a position of 10000 exact before the
    // division.
    return Saturate(static_cast<Wide>(value) * numerator / denominator);
}

std::string_view Trim(std::string_view text) {
    // Only spaces and tabs count as blanks.
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Position of the conversion character of the first conversion, or npos.
std::size_t ConversionPosition(std::string_view text) {
    for (std::size_t pos = 0; pos < text.size(); ++pos) {
        if (text[pos] != '%') {
            continue;
        }
        // "%%" is a literal percent and is skipped whole.
        if (pos + 1 < text.size() && text[pos + 1] == '%') {
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        // Skips flags, width, precision and length letters; strchr also matches the terminating
        // NUL, so a NUL inside the view is excluded explicitly.
        while (end < text.size() && std::strchr("-+ #0123456789.hlLjztq", text[end]) != nullptr &&
               text[end] != '\0') {
            ++end;
        }
        // A '%' followed by nothing but modifiers up to the end has no conversion character, so it
        // gives npos.
        return end < text.size() ? end : std::string_view::npos;
    }
    return std::string_view::npos;
}

const UserFormat& FallbackCellFormat() {
    // Built once on first use and dereferenced without a check, so this literal must parse with
    // kIntegerFormats.
    static const UserFormat format = *UserFormat::Parse("% 9x", kIntegerFormats);
    return format;
}

const UserFormat& FallbackAddressFormat() {
    static const UserFormat format = *UserFormat::Parse("% 11d", kIntegerFormats);
    return format;
}

}  // namespace

// ---- The grid's shape and scrolling ----------------------------------------------------

void NumericGridState::Lay(int width, int height, int columnWidth, int rowHeight) {
    // A column width or row height of 0 is treated as 1, and a grid narrower than the fixed column
    // still keeps one body column.
    const int columnCount = width / std::max(columnWidth, 1);
    cols = std::max(columnCount - FixedCols(), 1);
    const auto colsWide = static_cast<std::uint64_t>(cols);
    // Rows needed for the whole sequence, rounded up, plus the header row: e.g. 95 samples in 10
    // columns need 10 body rows and 11 rows in all.
    const std::uint64_t rowsNeeded = samples / colsWide + (samples % colsWide != 0 ? 1 : 0) +
                                     static_cast<std::uint64_t>(FixedRows());
    const auto rowsFitting =
        static_cast<std::uint64_t>(std::max(height / std::max(rowHeight, 1), 0));
    // The grid never takes more rows than the data fills, so a short sequence leaves no empty
    // rows.
    const auto rowCount = static_cast<int>(std::min(rowsFitting, rowsNeeded));
    rows = std::max(rowCount - FixedRows(), 0);
    // pageSize stays at most samples, so samples - pageSize below cannot underflow.
    pageSize = std::min(Times(colsWide, static_cast<std::uint64_t>(rows)), samples);
    // Clamping keeps the last page full after a resize; e.g. 100 samples with a page of 30 allow
    // current up to 70.
    current = std::min(current, samples - pageSize);
}

std::optional<std::uint64_t> NumericGridState::IndexAt(int col, int row) const {
    const int bodyRow = row - FixedRows();
    const int bodyCol = col - FixedCols();
    // Fixed header cells map to no sample.
    if (bodyRow < 0 || bodyCol < 0) {
        return std::nullopt;
    }
    // Computed in 128 bits so that current + cell * step cannot wrap before the comparison with
    // samples.
    const Wide cell = static_cast<Wide>(bodyRow) * static_cast<std::uint64_t>(cols) +
                      static_cast<std::uint64_t>(bodyCol);
    // Cells are step samples apart: with step 2, body cell 1 shows current + 2.
    const Wide index = current + cell * step;
    if (index >= samples) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(index);
}

std::uint64_t NumericGridState::RowAddress(int row) const {
    // A row in the fixed header clamps to body row 0 and so shows current.
    const auto bodyRow = static_cast<std::uint64_t>(std::max(row - FixedRows(), 0));
    return Plus(current, Times(Times(bodyRow, static_cast<std::uint64_t>(cols)), step));
}

std::uint64_t NumericGridState::ColumnOffset(int col) const {
    return Times(static_cast<std::uint64_t>(std::max(col - FixedCols(), 0)), step);
}

void NumericGridState::Scroll(ScrollCode code, int position, int maximum) {
    // With no samples the first sample stays where it is.
    if (samples == 0) {
        return;
    }
    // A row and a page hold cols and pageSize cells, step samples apart.
    const std::uint64_t line = Times(static_cast<std::uint64_t>(cols), step);
    const std::uint64_t page = Times(pageSize, step);
    // Relies on pageSize being at most samples, as Lay leaves it.
    const std::uint64_t last = samples - pageSize;
    switch (code) {
        case ScrollCode::LineUp:
            current = Minus(current, line);
            break;
        case ScrollCode::LineDown:
            current = Plus(current, line);
            break;
        case ScrollCode::PageUp:
            current = Minus(current, page);
            break;
        case ScrollCode::PageDown:
            current = Plus(current, page);
            break;
        case ScrollCode::Track:
            // The thumb at the end of its way shows the last page whatever the rounding of
            // the proportion: on a set of 2^40 samples one position is a billion of them.
            if (position + BarPage(maximum) >= maximum) {
                current = last;
            } else {
                // The thumb position scales into the sequence: position 250 on a bar of 1000 over
                // 4000 samples gives sample 1000.
                current = Proportion(samples, static_cast<std::uint64_t>(std::max(position, 0)),
                                     static_cast<std::uint64_t>(std::max(maximum, 1)));
            }
            break;
        case ScrollCode::Top:
            current = 0;
            break;
        case ScrollCode::Bottom:
            current = last;
            break;
        case ScrollCode::Position:
        case ScrollCode::EndScroll:
            break;
    }
    // This final clamp catches Plus overshooting the end and a thumb proportion past the last
    // page.
    current = std::min(current, last);
}

int NumericGridState::BarPosition(int maximum) const {
    // Scales current onto the bar: current 1000 of 4000 samples on a bar of 1000 gives 250;
    // Proportion gives 0 for an empty sequence.
    return static_cast<int>(std::min<std::uint64_t>(
        Proportion(current, static_cast<std::uint64_t>(std::max(maximum, 0)), samples),
        static_cast<std::uint64_t>(std::max(maximum, 0))));
}

int NumericGridState::BarPage(int maximum) const {
    // The thumb's size is the page's share of the bar, capped at maximum.
    return static_cast<int>(std::min<std::uint64_t>(
        Proportion(pageSize, static_cast<std::uint64_t>(std::max(maximum, 0)), samples),
        static_cast<std::uint64_t>(std::max(maximum, 0))));
}

// ---- Formats ---------------------------------------------------------------------------

UserFormat CellFormatOrDefault(std::string_view text, std::string* refusal) {
    // A refused text is replaced by the fixed fallback format.
    if (auto format = UserFormat::Parse(text, kAnyNumberFormat, refusal)) {
        return *format;
    }
    return FallbackCellFormat();
}

UserFormat AddressFormatOrDefault(std::string_view text, std::string* refusal) {
    if (auto format = UserFormat::Parse(text, kIntegerFormats, refusal)) {
        return *format;
    }
    return FallbackAddressFormat();
}

UserFormat ColumnHeaderFormat(const UserFormat& addressFormat) {
    std::string text = addressFormat.Text();
    // E.g. "%8d" becomes "%+8d", so a column offset of 5 reads as +5.
    const std::size_t conversion = ConversionPosition(text);
    if (conversion == std::string::npos) {
        return addressFormat;
    }
    // The '%' of that conversion is the last one before it.
    const std::size_t percent = text.rfind('%', conversion);
    const std::string_view flags =
        std::string_view(text).substr(percent + 1, conversion - percent - 1);
    // A format that already has '+' among its flags is left as it is, so the flag is not doubled.
    if (flags.find('+') == std::string_view::npos) {
        text = text.substr(0, percent + 1) + '+' + text.substr(percent + 1);
    }
    // If the changed text is refused, the address format is used unchanged.
    if (auto format = UserFormat::Parse(text, kIntegerFormats)) {
        return *format;
    }
    return addressFormat;
}

std::string AddressFormatFor(std::string_view addrFormat, bool hexadecimal) {
    std::string text(addrFormat);
    const std::size_t conversion = ConversionPosition(text);
    if (conversion != std::string::npos) {
        // Only the conversion letter is swapped; flags, width, length letters and the text around
        // it stay.
        text[conversion] = hexadecimal ? 'x' : 'd';
    }
    return text;
}

std::string CellText(const UserFormat& format, const KvSample& value) {
    if (value.type == KvSample::Type::Empty) {
        return {};
    }
    return value.IsFloat() ? format.Format(value.real) : format.Format(value.integer);
}

std::optional<KvSample> ParseCellText(const UserFormat& format, std::string_view text,
                                      std::string* refusal) {
    const auto refuse = [&](const std::string& why) -> std::optional<KvSample> {
        if (refusal != nullptr) {
            *refusal = why;
        }
        return std::nullopt;
    };
    std::string_view number = Trim(text);
    // The trimmed text is kept for the refusal message before the sign is taken off.
    const std::string shown(number);
    if (number.empty()) {
        return refuse("no number was entered");
    }
    bool negative = false;
    // The sign is handled here for both kinds because from_chars takes no '+' for doubles and no
    // sign at all for unsigned integers.
    if (number.front() == '+' || number.front() == '-') {
        negative = number.front() == '-';
        number.remove_prefix(1);
    }
    if (format.Kind() == FormatKind::Floating) {
        double value = 0;
        const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(),
                                                  value, std::chars_format::general);
        // The whole text must be consumed, so "1.5x" or a bare sign fails; inf and nan parse but
        // are refused as not finite.
        if (error != std::errc() || end != number.data() + number.size() || number.empty() ||
            !std::isfinite(value)) {
            return refuse("'" + shown + "' is not a valid floating point value");
        }
        return KvSample::FromDouble(negative ? -value : value);
    }
    int base = 10;
    const char conversion = format.Conversion();
    if (conversion == 'x' || conversion == 'X') {
        base = 16;
        // A 0x prefix is accepted in hexadecimal; "0x" alone keeps its x, which is then left
        // unconsumed and refused.
        if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
            number.remove_prefix(2);
        }
    } else if (conversion == 'o') {
        base = 8;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), magnitude, base);
    // Magnitudes up to 2^63 - 1 fit when positive and up to 2^63 when negative, so
    // "-8000000000000000" in hexadecimal gives the minimum int64.
    constexpr std::uint64_t kLimit = std::uint64_t{1} << 63;
    if (error != std::errc() || end != number.data() + number.size() || number.empty() ||
        magnitude > (negative ? kLimit : kLimit - 1)) {
        return refuse("'" + shown + "' is not a valid integer value");
    }
    const auto value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return KvSample::FromInteger(value);
}

}  // namespace korvane
