#pragma once
// The numeric grid's arithmetic without a window: how many body rows and columns fit,
// which sample a cell shows, the addresses of the fixed cells, how the scroll bar moves
// the first sample, and how values are written and read back as cell texts.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "viewmodel/userformat.h"
#include "viewmodel/viewstate.h"

namespace korvane {

// The value a cell carries between the grid and its owner: integers stay exact (every
// 32-bit value, signed or unsigned), floating values keep their fraction. An empty one
// is no value at all (a sample the data no longer holds) and shows as an empty cell.
struct KvSample {
    enum class Type : std::uint8_t { Integer, Float, Empty };
    Type type = Type::Integer;
    std::int64_t integer = 0;
    double real = 0.0;

    static KvSample FromInteger(std::int64_t value) { return {Type::Integer, value, 0.0}; }
    static KvSample FromDouble(double value) { return {Type::Float, 0, value}; }
    static KvSample None() { return {Type::Empty, 0, 0.0}; }
    bool IsFloat() const { return type == Type::Float; }
    double AsDouble() const { return IsFloat() ? real : static_cast<double>(integer); }
};

// Where the grid is: the sequence, the first sample shown and the shape that fits.
struct NumericGridState {
    std::uint64_t samples = 100;
    std::uint64_t current = 0;
    std::uint64_t step = 1;
    int cols = 10;
    int rows = 10;
    std::uint64_t pageSize = 100;
    bool fixedEnabled = true;

    int FixedCols() const { return fixedEnabled ? 1 : 0; }
    int FixedRows() const { return fixedEnabled ? 1 : 0; }

    // Fits the grid into width x height pixels of cells columnWidth x rowHeight: body
    // columns and rows, the page size, and the first sample clamped so that the last page
    // is full. At least one body column is kept however narrow the grid.
    void Lay(int width, int height, int columnWidth, int rowHeight);
    // The sample a body cell (grid coordinates, fixed cells included) shows; nullopt at
    // or beyond the end of the sequence.
    std::optional<std::uint64_t> IndexAt(int col, int row) const;
    // The address in a row's header and the offset in a column's header.
    std::uint64_t RowAddress(int row) const;
    std::uint64_t ColumnOffset(int col) const;

    // Moves the first sample for a scroll-bar code on a bar of 0 .. maximum: lines by a
    // row, pages by a page, the thumb in proportion, top and bottom to the ends. Nothing
    // for an empty sequence. The result is clamped to 0 .. samples - page size.
    void Scroll(ScrollCode code, int position, int maximum);
    // The thumb position and size on a bar of 0 .. maximum that show the page.
    int BarPosition(int maximum) const;
    int BarPage(int maximum) const;
};

// The format of value cells: the checked format, or "% 9x" when the text is none the
// grid may use (no conversion, or one that is refused).
UserFormat CellFormatOrDefault(std::string_view text, std::string* refusal = nullptr);
// The format of row addresses: the checked format, or "% 11d".
UserFormat AddressFormatOrDefault(std::string_view text, std::string* refusal = nullptr);
// The column headers' format: the address format with "+" right after its "%" (unless it
// has one), so offsets read as "+5".
UserFormat ColumnHeaderFormat(const UserFormat& addressFormat);
// The address format with its conversion made "x" (hexadecimal) or "d".
std::string AddressFormatFor(std::string_view addrFormat, bool hexadecimal);

// A cell's text: a floating format shows the value as a double, an integer format the
// value truncated toward zero; an empty value shows nothing.
std::string CellText(const UserFormat& format, const KvSample& value);
// Reads an edited cell with the format's kind: a decimal number for floating formats, an
// integer for integer formats (hexadecimal for x and X, octal for o). Blanks around the
// number are allowed; anything else is refused with the reason.
std::optional<KvSample> ParseCellText(const UserFormat& format, std::string_view text,
                                      std::string* refusal = nullptr);

}  // namespace korvane
