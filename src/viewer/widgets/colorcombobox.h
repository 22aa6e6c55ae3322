#pragma once
// A drop-down list of colours: the standard named colours, the desktop's system colours
// and a custom colour chosen in the colour dialog. It holds colours as the settings do
// (0x00BBGGRR, or 0x80000000 + n for system colour n).

#include <QColor>
#include <QComboBox>

#include <cstdint>
#include <functional>
#include <optional>

namespace korvane {

// Asks the person for a colour, starting from initial; nullopt when they cancel. The
// preferences and the colour lists use it; tests put a scripted one in its place.
using ColorChooser = std::function<std::optional<QColor>(const QColor& initial, QWidget* parent)>;
void SetColorChooser(ColorChooser chooser);
// The colour dialog (every colour allowed, opened fully), or the chooser set above.
std::optional<QColor> ChooseColor(const QColor& initial, QWidget* parent);

// The 0x00BBGGRR value of a colour.
std::uint32_t ToColorValue(const QColor& color);

class TKvColorComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TKvColorComboBox(QWidget* parent = nullptr);

    // Selects value: its named entry, else the custom entry showing it. Raises nothing.
    void SetColorValue(std::uint32_t value);
    std::uint32_t ColorValue() const { return m_value; }
    // The item that opens the colour dialog.
    int CustomItemIndex() const { return count() - 1; }

signals:
    // The person chose another colour (from the list or the dialog).
    void ColorChanged();

private:
    void ItemActivated(int index);
    void ShowValue();

    std::uint32_t m_value = 0;
    int m_customEntry = -1;  // the entry showing a colour that has no name, or -1
    bool m_setting = false;
};

}  // namespace korvane
