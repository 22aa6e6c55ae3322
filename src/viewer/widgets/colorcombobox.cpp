/*
 * Fills a combo box with swatch items for named colours, system colours and a closing "Custom..."
 * item, and keeps one 0x00BBGGRR value in m_value. SetColorValue stores the value and ShowValue
 * selects the item holding it, adding or reusing a single unnamed-colour entry at the top when no
 * named item matches. ItemActivated turns a person's pick, or the chooser's answer for
 * "Custom...", into a value, shows it and raises ColorChanged only when it differs. ChooseColor
 * goes to a replaceable chooser held in a function-local static, falling back to the colour
 * dialog.
 */
#include "viewer/widgets/colorcombobox.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

#include <array>
#include <utility>

#include "viewer/colorvalue.h"

namespace korvane {

namespace {

// Empty until SetColorChooser is called; an empty std::function tests false, so ChooseColor then
// opens the dialog.
ColorChooser& Chooser() {
    static ColorChooser chooser;
    return chooser;
}

// Per the header, a value of this base plus n stands for system colour n; ToColorValue never sets
// the top byte, so a picked colour cannot collide with one.
constexpr std::uint32_t kSystemColor = 0x80000000u;

// The named colours of the list, in 0x00BBGGRR.
constexpr std::array<std::pair<const char*, std::uint32_t>, 20> kNamedColors{{
    {"Black", 0x000000}, {"Maroon", 0x000080},      {"Green", 0x008000},
    {"Olive", 0x008080}, {"Navy", 0x800000},        {"Purple", 0x800080},
    {"Teal", 0x808000},  {"Gray", 0x808080},        {"Silver", 0xC0C0C0},
    {"Red", 0x0000FF},   {"Lime", 0x00FF00},        {"Yellow", 0x00FFFF},
    {"Blue", 0xFF0000},  {"Fuchsia", 0xFF00FF},     {"Aqua", 0xFFFF00},
    {"White", 0xFFFFFF}, {"Money Green", 0xC0DCC0}, {"Sky Blue", 0xF0CAA6},
    {"Cream", 0xF0FBFF}, {"Medium Gray", 0xA4A0A0},
}};

// The system colours the settings use, named after what they colour.
constexpr std::array<std::pair<const char*, std::uint32_t>, 9> kSystemColors{{
    {"Window", kSystemColor + 5},
    {"Window Text", kSystemColor + 8},
    {"Highlight", kSystemColor + 13},
    {"Highlight Text", kSystemColor + 14},
    {"Button Face", kSystemColor + 15},
    {"Button Shadow", kSystemColor + 16},
    {"Button Text", kSystemColor + 18},
    {"Info Text", kSystemColor + 23},
    {"Info Background", kSystemColor + 24},
}};

// The outline is drawn one pixel short of width and height so its right and bottom edges stay
// inside the 16 by 12 pixmap.
QIcon Swatch(const QColor& color) {
    QPixmap pixmap(16, 12);
    pixmap.fill(color);
    QPainter painter(&pixmap);
    painter.setPen(Qt::darkGray);
    painter.drawRect(0, 0, pixmap.width() - 1, pixmap.height() - 1);
    return QIcon(pixmap);
}

}  // namespace

// Passing an empty chooser puts the colour dialog back in use.
void SetColorChooser(ColorChooser chooser) {
    Chooser() = std::move(chooser);
}

// A set chooser's answer is returned unchanged; the dialog reports a cancel as an invalid colour,
// which becomes nullopt.
std::optional<QColor> ChooseColor(const QColor& initial, QWidget* parent) {
    if (Chooser()) {
        return Chooser()(initial, parent);
    }
    const QColor chosen = QColorDialog::getColor(initial, parent, QObject::tr("Color"));
    if (!chosen.isValid()) {
        return std::nullopt;
    }
    return chosen;
}

// Red is the low byte, green the next and blue the third, with alpha dropped: red 255, green 128,
// blue 0 gives 0x0080FF.
std::uint32_t ToColorValue(const QColor& color) {
    return static_cast<std::uint32_t>(color.red()) |
           (static_cast<std::uint32_t>(color.green()) << 8) |
           (static_cast<std::uint32_t>(color.blue()) << 16);
}

// "Custom..." must be added last, because CustomItemIndex is always count() - 1; the swatch items
// before it carry their value as item data.
TKvColorComboBox::TKvColorComboBox(QWidget* parent) : QComboBox(parent) {
    for (const auto& [name, value] : kNamedColors) {
        addItem(Swatch(ToDisplayColor(value)), tr(name), QVariant::fromValue(value));
    }
    for (const auto& [name, value] : kSystemColors) {
        addItem(Swatch(ToDisplayColor(value)), tr(name), QVariant::fromValue(value));
    }
    addItem(tr("Custom..."));
    setMaxVisibleItems(count());
    connect(this, QOverload<int>::of(&QComboBox::activated), this,
            &TKvColorComboBox::ItemActivated);
    // Zero matches the "Black" item, so the box starts on it without adding an unnamed entry.
    SetColorValue(0);
}

void TKvColorComboBox::SetColorValue(std::uint32_t value) {
    m_value = value;
    ShowValue();
}

// m_setting makes ItemActivated ignore any activation raised while the list is being changed here.
void TKvColorComboBox::ShowValue() {
    m_setting = true;
    int found = -1;
    // The unnamed entry is skipped, so a value that has a named item always selects that item.
    for (int i = 0; i < CustomItemIndex(); ++i) {
        if (i != m_customEntry && itemData(i).toUInt() == m_value) {
            found = i;
            break;
        }
    }
    if (found < 0) {
        // A colour without a name gets an entry of its own at the top of the list.
        const QColor color = ToDisplayColor(m_value);
        const QString text = color.name().toUpper();
        if (m_customEntry < 0) {
            // Inserting at 0 moves every other item down one; CustomItemIndex is computed from
            // count(), so it stays right, and later unnamed values reuse this one entry.
            insertItem(0, Swatch(color), text, QVariant::fromValue(m_value));
            m_customEntry = 0;
        } else {
            setItemIcon(m_customEntry, Swatch(color));
            setItemText(m_customEntry, text);
            setItemData(m_customEntry, QVariant::fromValue(m_value));
        }
        found = m_customEntry;
    }
    // Selecting a named colour leaves the unnamed entry in the list with its last colour.
    setCurrentIndex(found);
    m_setting = false;
}

// Picking the unnamed entry reads back m_value, and a cancelled dialog keeps m_value, so neither
// raises ColorChanged.
void TKvColorComboBox::ItemActivated(int index) {
    if (m_setting) {
        return;
    }
    std::uint32_t chosen = m_value;
    if (index == CustomItemIndex()) {
        const std::optional<QColor> color = ChooseColor(ToDisplayColor(m_value), this);
        if (color) {
            chosen = ToColorValue(*color);
        }
    } else {
        chosen = itemData(index).toUInt();
    }
    const bool changed = chosen != m_value;
    // Called even without a change, so the current item moves off "Custom..." back to the entry
    // that shows the value.
    SetColorValue(chosen);
    if (changed) {
        emit ColorChanged();
    }
}

}  // namespace korvane
