// Building the preferences window's pages.
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "viewer/preferencesform.h"
#include "viewer/widgets/colorcombobox.h"

namespace korvane {

// The index of each name is the number stored as ConstellationSymbol, because BuildPointsPage adds
// the items in this order.
const char* const TPreferencesForm::kSymbolNames[14] = {"Plus",          "Cross ",
                                                        "Dot ",          "DotSolid ",
                                                        "Square ",       "SquareSolid ",
                                                        "Diamond ",      "DiamondSolid ",
                                                        "UpTriangle ",   "UpTriangleSolid ",
                                                        "DownTriangle ", "DownTriangleSolid ",
                                                        "Dash ",         "Pixel "};

// m_pages is created first because every Build*Page parents its page to it. The pages' tab order
// follows the addTab calls.
void TPreferencesForm::BuildControls() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl"));
    // Six pages do not fit one row of tabs in a narrow panel; the tabs scroll instead of
    // folding into rows as they would elsewhere.
    m_pages->setUsesScrollButtons(true);
    m_pages->addTab(BuildGraphPage(), tr("Graph"));
    m_pages->addTab(BuildLinesPage(), tr("Plot Lines"));
    m_pages->addTab(BuildGridsPage(), tr("Grids"));
    m_pages->addTab(BuildMainPage(), tr("Main"));
    m_pages->addTab(BuildStartupPage(), tr("Startup"));
    m_pages->addTab(BuildPointsPage(), tr("Points"));
    layout->addWidget(m_pages);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("MessageLabel"));
    m_message->setWordWrap(true);
    // Selectable so a reported error or desktop file path can be copied.
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_message);

    // Kept for the setting it carries; the check it names is not offered.
    m_integrity = new QCheckBox(tr("Data Integrity Check"), this);
    m_integrity->setObjectName(QStringLiteral("IntegrityCheck"));
    // Never shown or usable, yet LoadControls and StoreAll still read and write it, so the
    // Integrity setting passes through unchanged.
    m_integrity->setEnabled(false);
    m_integrity->setVisible(false);
}

// The object name is the setting name, the key that ColorSetting, ColorList, LoadControls and
// StoreAll use to pair the list with its settings field. The order of calls fixes both the rows of
// the form and the order of m_colorLists.
TKvColorComboBox* TPreferencesForm::AddColorList(QWidget* page, QFormLayout* form,
                                                 const QString& label, const char* setting) {
    auto* list = new TKvColorComboBox(page);
    list->setObjectName(QString::fromLatin1(setting));
    form->addRow(label, list);
    m_colorLists.push_back(list);
    // Every colour list goes to ColorComboBoxChange, which stores all controls unless a load is
    // under way.
    connect(list, &TKvColorComboBox::ColorChanged, this, &TPreferencesForm::ColorComboBoxChange);
    return list;
}

QWidget* TPreferencesForm::BuildGraphPage() {
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    AddColorList(page, form, tr("Desk"), "GraphDeskColor");
    AddColorList(page, form, tr("Background"), "GraphBackColor");
    AddColorList(page, form, tr("Foreground"), "GraphForeColor");
    AddColorList(page, form, tr("Text"), "GraphTextColor");
    AddColorList(page, form, tr("X Axis"), "GraphXAxisColor");
    AddColorList(page, form, tr("Y Axis"), "GraphYAxisColor");
    AddColorList(page, form, tr("Shadow"), "GraphShadowColor");
    AddColorList(page, form, tr("Break"), "BreakColor");
    AddColorList(page, form, tr("Seams"), "SeamColor");
    // Not one of m_colorLists; it gets its own handler and is also stored by StoreAll.
    m_binaryToText = new QLineEdit(page);
    m_binaryToText->setObjectName(QStringLiteral("BinaryToTextEdit"));
    m_binaryToText->setToolTip(tr("\"C\"-style formatter for binary to text conversion"));
    m_binaryToText->setStatusTip(m_binaryToText->toolTip());
    form->addRow(tr("Bin->Text Format"), m_binaryToText);
    // textEdited fires only on the person's edits, not on LoadControls' setText, so loading never
    // writes the format back.
    connect(m_binaryToText, &QLineEdit::textEdited, this,
            &TPreferencesForm::BinaryToTextEditChange);
    return page;
}

QWidget* TPreferencesForm::BuildLinesPage() {
    m_linePage = new QWidget(m_pages);
    m_linePage->setObjectName(QStringLiteral("LineColorsPage"));
    auto* grid = new QGridLayout(m_linePage);
    // The swatches touch, framed, as a colour table does.
    grid->setHorizontalSpacing(0);
    grid->setVerticalSpacing(0);
    const QString hint = tr("Right-click to change plot line color");
    // Four swatches per row: channel 13 sits in row 3, grid column 2 (column 0 holds the row
    // label). This gives 8 rows labelled Ch 0, Ch 4 and so on up to Ch 28.
    for (int channel = 0; channel < kLineColors; ++channel) {
        const int row = channel / kSwatchColumns;
        const int column = channel % kSwatchColumns;
        if (column == 0) {
            grid->addWidget(new QLabel(tr("Ch %1").arg(channel), m_linePage), row, 0);
        }
        auto* swatch = new QFrame(m_linePage);
        swatch->setObjectName(QStringLiteral("LineColor%1").arg(channel));
        swatch->setFrameShape(QFrame::Box);
        swatch->setMinimumSize(28, 16);
        // Needed for the Window colour set by ShowSwatch to be painted.
        swatch->setAutoFillBackground(true);
        swatch->setToolTip(hint);
        swatch->setStatusTip(hint);
        // Emits customContextMenuRequested with the click point in swatch coordinates instead of
        // opening a default menu.
        swatch->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(swatch, &QWidget::customContextMenuRequested, this, [this, swatch](QPoint pos) {
            // Converts to page coordinates, the same system as the swatch geometry that
            // LineColorPanelContextPopup compares against.
            LineColorPanelContextPopup(swatch->mapTo(m_linePage, pos));
        });
        grid->addWidget(swatch, row, column + 1);
        m_swatches[static_cast<std::size_t>(channel)] = swatch;
    }
    m_defaultButton = new QPushButton(tr("Default"), m_linePage);
    m_defaultButton->setObjectName(QStringLiteral("DefaultButton"));
    m_defaultButton->setStatusTip(tr("The plot line colors the program starts with"));
    // Row 8 (32 / 4) is the first below the swatches; the button spans grid columns 1 to 4, under
    // the swatches only.
    grid->addWidget(m_defaultButton, kLineColors / kSwatchColumns, 1, 1, kSwatchColumns);
    connect(m_defaultButton, &QPushButton::clicked, this, &TPreferencesForm::DefaultButtonClick);
    return m_linePage;
}

// Colours of the data grids; each list joins m_colorLists and stores at once.
QWidget* TPreferencesForm::BuildGridsPage() {
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    AddColorList(page, form, tr("Margin"), "GridMarginColor");
    AddColorList(page, form, tr("Even Rows"), "GridEvenColor");
    AddColorList(page, form, tr("Odd Rows"), "GridOddColor");
    AddColorList(page, form, tr("Body Font"), "GridBodyFontColor");
    AddColorList(page, form, tr("Margin Font"), "GridMarginFontColor");
    AddColorList(page, form, tr("Break Font"), "BreakFontColor");
    AddColorList(page, form, tr("Break Cell"), "BreakCellColor");
    return page;
}

// Colours of the statistics strip only.
QWidget* TPreferencesForm::BuildMainPage() {
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    AddColorList(page, form, tr("Stats Text"), "StatsBodyFontColor");
    AddColorList(page, form, tr("Stats Title"), "StatsMarginFontColor");
    return page;
}

// None of these controls has a handler: StoreAll picks them up on close, hide or destruction.
QWidget* TPreferencesForm::BuildStartupPage() {
    auto* page = new QWidget(m_pages);
    auto* form = new QFormLayout(page);
    m_splash = new QCheckBox(tr("Enable Splash Screen"), page);
    m_splash->setObjectName(QStringLiteral("SplashCheck"));
    form->addRow(m_splash);
    m_remoteControl = new QCheckBox(tr("Allow Remote Control"), page);
    m_remoteControl->setObjectName(QStringLiteral("RemoteControlCheck"));
    m_remoteControl->setStatusTip(tr("Carry out the requests of acquisition programs"));
    form->addRow(m_remoteControl);
    m_listenAddress = new QLineEdit(page);
    m_listenAddress->setObjectName(QStringLiteral("ListenAddressEdit"));
    // Shown only while the edit is empty.
    m_listenAddress->setPlaceholderText(tr("this computer only"));
    m_listenAddress->setStatusTip(
        tr("Address the command port listens on: empty for this computer only, an address of "
           "this computer, or \"any\""));
    form->addRow(tr("Listen Address"), m_listenAddress);
    m_allowedPeers = new QLineEdit(page);
    m_allowedPeers->setObjectName(QStringLiteral("AllowedPeersEdit"));
    m_allowedPeers->setStatusTip(
        tr("Computers allowed to send commands: addresses or networks (192.168.1.0/24), "
           "separated by blanks or commas; empty for this computer only. A list replaces "
           "that rule, so name 127.0.0.1 and ::1 in it too"));
    form->addRow(tr("Allowed Peers"), m_allowedPeers);
    auto* restart =
        new QLabel(tr("Listen Address and Allowed Peers take effect at the next start."), page);
    restart->setWordWrap(true);
    form->addRow(restart);
    // LoadControls replaces this text with the stored value each time the window shows.
    m_nullDataValue = new QLineEdit(QStringLiteral("1.23456e-4"), page);
    m_nullDataValue->setObjectName(QStringLiteral("NullDataValueEdit"));
    m_nullDataValue->setStatusTip(tr("Chart points of this value are not drawn"));
    form->addRow(tr("Null Data Value"), m_nullDataValue);
    auto* associate = new QWidget(page);
    auto* row = new QHBoxLayout(associate);
    // Zero margins keep the label and button in line with the form's other rows.
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(tr("Associate .BIN/.BDD files"), associate));
    m_associateButton = new QPushButton(tr("Associate"), associate);
    m_associateButton->setObjectName(QStringLiteral("AssociateButton"));
    m_associateButton->setStatusTip(
        tr("Open .bdd files with Korvane and offer it for .bin files in the file manager"));
    row->addWidget(m_associateButton);
    form->addRow(associate);
    connect(m_associateButton, &QPushButton::clicked, this,
            &TPreferencesForm::AssociateButtonClick);
    return page;
}

QWidget* TPreferencesForm::BuildPointsPage() {
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    auto* group = new QGroupBox(tr("Constellation"), page);
    auto* form = new QFormLayout(group);
    m_symbol = new QComboBox(group);
    m_symbol->setObjectName(QStringLiteral("SymbolList"));
    for (const char* name : kSymbolNames) {
        m_symbol->addItem(QString::fromLatin1(name));
    }
    form->addRow(tr("Symbol"), m_symbol);
    // activated fires only on the person's choice, not on LoadControls' setCurrentIndex. The
    // choice goes through ColorComboBoxChange, so it is stored and the view refreshed at once.
    connect(m_symbol, QOverload<int>::of(&QComboBox::activated), this,
            &TPreferencesForm::ColorComboBoxChange);
    layout->addWidget(group);
    // Pushes the group box to the top of the page.
    layout->addStretch(1);
    return page;
}

}  // namespace korvane
