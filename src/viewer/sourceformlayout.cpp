// The controls of the data source dialog: captions, initial texts, hints and the menu.
// The "Format" and "Scaling" groups read as sentences with the fields inside them.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "viewer/sourceform.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// Default fixed pixel width for the number fields built by MakeEdit. A width of 0 or less leaves
// the edit unfixed so that its layout can stretch it, as the See Also field does.
constexpr int kNumberWidth = 56;

// The same text goes into both the tooltip and the status tip, so the two hints never disagree.
void SetHint(QWidget* widget, const QString& hint) {
    widget->setToolTip(hint);
    widget->setStatusTip(hint);
}

// Builds an unparented edit; the layout it is later added to reparents it to the page or group. An
// empty hint leaves both tips unset, and a non-positive width skips setFixedWidth.
CommitLineEdit* MakeEdit(const char* name, const QString& text, const QString& hint,
                         int width = kNumberWidth) {
    auto* edit = new CommitLineEdit(text);
    edit->setObjectName(name);
    if (!hint.isEmpty()) {
        SetHint(edit, hint);
    }
    if (width > 0) {
        edit->setFixedWidth(width);
    }
    return edit;
}

// Like MakeEdit but for a drop-down list. An empty item list is allowed, as for BoardType.
QComboBox* MakeList(const char* name, const QStringList& items, const QString& hint) {
    auto* list = new QComboBox;
    list->setObjectName(name);
    list->addItems(items);
    if (!hint.isEmpty()) {
        SetHint(list, hint);
    }
    return list;
}

// One line of a sentence: texts and fields in reading order, then a stretch.
QHBoxLayout* Sentence(std::initializer_list<QWidget*> parts) {
    // Spacing of 4 keeps words and fields close together like running text. The final stretch
    // takes up the spare width, so the parts stay packed to the left rather than spreading across
    // the row.
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    for (QWidget* part : parts) {
        row->addWidget(part);
    }
    row->addStretch(1);
    return row;
}

// The label is created without a parent and is owned by whatever widget its layout is installed
// on.
QLabel* Text(const QString& text) {
    return new QLabel(text);
}

}  // namespace

// The order of steps matters. The dialog's layout must be installed before BuildMenu, which
// reaches it through layout(). The actions made in BuildMenu must exist before the pages are
// built, because the tool buttons take them as their default actions.
void TSourceForm::BuildLayout() {
    setWindowTitle("Data Source");
    // A fixed border with only the system menu box.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    auto* layout = new QVBoxLayout(this);
    // If this ran after the pages were built, setDefaultAction on the DataFile and Convert buttons
    // would receive null action pointers.
    BuildMenu();

    m_pages = new QTabWidget;
    m_pages->setObjectName("PageControl");
    m_pages->addTab(BuildDataSetPage(), "Data Set");
    m_pages->addTab(BuildCommentsPage(), "Comments");
    layout->addWidget(m_pages);

    m_cancelButton = new QPushButton("Cancel");
    m_cancelButton->setObjectName("CancelButton");
    m_okButton = new QPushButton("View");
    m_okButton->setObjectName("OkButton");
    // In a QDialog, auto-default buttons take the Enter key. Turning that off keeps Enter in a
    // field from pressing Cancel or View.
    for (QPushButton* button : {m_cancelButton, m_okButton}) {
        button->setAutoDefault(false);
    }
    m_statusArea = new QStatusBar;
    m_statusArea->setObjectName("StatusArea");
    // The dialog cannot be resized, so a size grip would only mislead.
    m_statusArea->setSizeGripEnabled(false);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(m_statusArea, 1);
    bottom->addWidget(m_cancelButton);
    bottom->addWidget(m_okButton);
    layout->addLayout(bottom);

    setMinimumSize(545, 445);
    // SetFixedSize makes the dialog take its size from the layout's size hint and refuse resizing,
    // which matches the fixed border set above.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TSourceForm::BuildMenu() {
    auto makeAction = [this](const char* name, const QString& text) {
        // Parenting each action to the dialog ties its lifetime to the dialog. The object name
        // lets it be found by name.
        auto* action = new QAction(text, this);
        action->setObjectName(name);
        return action;
    };
    m_fileOpenAction = makeAction("FileOpenAction", "Open");
    m_fileSaveAsAction = makeAction("FileSaveAsAction", "Save As");
    m_fileCancelAction = makeAction("FileCancelAction", "Cancel");
    m_fileViewAction = makeAction("FileViewAction", "View");
    m_fileExitAction = makeAction("FileExitAction", "Exit");
    m_toolsConvertAction = makeAction("ToolsConvertAction", "Convert");

    auto* menuBar = new QMenuBar(this);
    QMenu* file = menuBar->addMenu("File");
    file->addAction(m_fileOpenAction);
    file->addAction(m_fileSaveAsAction);
    file->addSeparator();
    file->addAction(m_fileCancelAction);
    file->addAction(m_fileViewAction);
    file->addSeparator();
    file->addAction(m_fileExitAction);
    QMenu* tools = menuBar->addMenu("Tools");
    tools->addAction(m_toolsConvertAction);
    // The menu bar is handed to the vertical layout from BuildLayout, so it sits above the tabs
    // instead of being laid out as a row.
    layout()->setMenuBar(menuBar);
}

QWidget* TSourceForm::BuildDataSetPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->addWidget(BuildSourcesGroup());
    column->addWidget(BuildFormatGroup());
    column->addWidget(BuildScalingGroup());

    // ApplyControls stores the chosen index, not the text, in globals.UpdateRate. Reordering these
    // items would change what every saved index means; for example, index 0 always stands for
    // "100".
    m_dataUpdateRate = MakeList("DataUpdateRate", {"100", "250", "500", "1000", "2000"},
                                "Periodically auto-refresh display");
    m_binaryConversionButton = new QToolButton;
    m_binaryConversionButton->setObjectName("BinaryConversionButton");
    // The tool button shows and triggers the Convert action, so the menu item and the button stay
    // in step.
    m_binaryConversionButton->setDefaultAction(m_toolsConvertAction);
    auto* bottom = Sentence({Text("Auto Update (mS)"), m_dataUpdateRate});
    bottom->addWidget(m_binaryConversionButton);
    column->addLayout(bottom);
    column->addStretch(1);
    return page;
}

QWidget* TSourceForm::BuildSourcesGroup() {
    auto* group = new QGroupBox("Available Sources");
    group->setObjectName("SourcesGroup");
    auto* row = new QHBoxLayout(group);

    m_sourceListBox = new QListWidget;
    m_sourceListBox->setObjectName("SourceListBox");
    // The row index becomes globals.Source in ApplyControls, and DescriptionNameFor gives no
    // description name for rows above Globals::kSourceKinds - 1. The order of these five rows
    // therefore carries meaning.
    m_sourceListBox->addItems(
        {"Disk File", "Mapped File", "Packet File", "Tess File", "Vita File"});
    m_sourceListBox->setFixedWidth(110);
    // Fits exactly the five rows without a scroll bar: five row heights, plus the top and bottom
    // frame, plus 2.
    m_sourceListBox->setFixedHeight(m_sourceListBox->sizeHintForRow(0) * 5 +
                                    2 * m_sourceListBox->frameWidth() + 2);
    row->addWidget(m_sourceListBox);

    auto* right = new QVBoxLayout;
    m_readOnlyCheckBox = new QCheckBox("Read Only");
    m_readOnlyCheckBox->setObjectName("ReadOnlyCheckBox");
    // Checked at start. View and Cancel pass this state to the data set's SetReadOnly before
    // opening the source.
    m_readOnlyCheckBox->setChecked(true);
    right->addWidget(m_readOnlyCheckBox);

    m_filePages = new QTabWidget;
    m_filePages->setObjectName("FilePageControl");
    m_filePages->setDocumentMode(true);

    // FillControls and SourceListBoxClick bring this page to the front whenever the controls are
    // refilled or a source is clicked.
    m_windowsFilePage = new QWidget;
    m_dataFile = new CommitComboBox;
    m_dataFile->setObjectName("DataFile");
    // Typed names are not added to the list by the combo box itself. PutFirstInRecentFiles and
    // FillRecentFiles rebuild the list in their own order.
    m_dataFile->setInsertPolicy(QComboBox::NoInsert);
    m_dataFile->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_dataFile->setMinimumContentsLength(30);
    m_dataFileButton = new QToolButton;
    m_dataFileButton->setObjectName("DataFileButton");
    m_dataFileButton->setDefaultAction(m_fileOpenAction);
    auto* fileRow = new QHBoxLayout(m_windowsFilePage);
    fileRow->addWidget(m_dataFile, 1);
    fileRow->addWidget(m_dataFileButton);
    m_filePages->addTab(m_windowsFilePage, "Windows File");

    auto* dspPage = new QWidget;
    // Built empty here. Its current index is what gets written to globals.BoardType.
    m_boardType = MakeList("BoardType", {}, "Name of target DSP board");
    m_targetNumber = MakeEdit("TargetNumber", "0", "Number of target DSP board");
    auto* dspRow = new QHBoxLayout(dspPage);
    dspRow->addWidget(Text("Dsp Type"));
    dspRow->addWidget(m_boardType, 1);
    dspRow->addWidget(Text("Target #"));
    dspRow->addWidget(m_targetNumber);
    m_filePages->addTab(dspPage, "Dsp Memory");

    right->addWidget(m_filePages);
    right->addStretch(1);
    row->addLayout(right, 1);
    return group;
}

QWidget* TSourceForm::BuildFormatGroup() {
    // Kept as a member because SetFormatColor repaints this group. Auto-filling the background is
    // what makes its palette's Window colour show at all.
    m_formatGroup = new QGroupBox("Format");
    m_formatGroup->setObjectName("FormatGroup");
    m_formatGroup->setAutoFillBackground(true);
    auto* rows = new QVBoxLayout(m_formatGroup);

    m_header = MakeEdit("Header", "0", "Header bytes at beginning of dataset");
    m_trailer = MakeEdit("Trailer", "0", "Trailer bytes at end of dataset");
    m_bigEndianCheckBox = new QCheckBox("Stored in Big Endian order.");
    m_bigEndianCheckBox->setObjectName("BigEndianCheckBox");
    m_complexCheckBox = new QCheckBox("Complex Samples");
    m_complexCheckBox->setObjectName("ComplexCheckBox");
    rows->addLayout(
        Sentence({Text("The data set contains "), m_header,
                  Text("header bytes followed by a variable number of events followed by")}));
    rows->addLayout(
        Sentence({m_trailer, Text("trailer bytes.  "), m_bigEndianCheckBox, m_complexCheckBox}));

    auto* event = new QGroupBox("Event Format");
    event->setObjectName("EventFormatGroup");
    auto* eventRows = new QVBoxLayout(event);
    m_eventHeader = MakeEdit("EventHeader", "0", "Header bytes at beginning of event");
    m_channels = MakeEdit("Channels", "1", "Number channels in each event");
    // A placeholder until FillControls calls SetChannelsLabel, which switches between "channel"
    // and "channels".
    m_channelsLabel = Text("channel(s)");
    m_channelsLabel->setObjectName("ChannelsLabel");
    m_devices = MakeEdit("Devices", "0", {});
    m_eventTrailer = MakeEdit("EventTrailer", "0", "Number trailer bytes in each event");
    m_significantBits = MakeEdit("SignificantBits", "16", "Significant bits in each event sample");
    // The item orders of both lists must follow the PolarityType and DataType enums. ApplyControls
    // casts the chosen index to the enum, and FillControls selects by the enum's value.
    m_dataPolarity = MakeList("DataPolarity", {"Unsigned", "Signed"}, "Polarity of data in set");
    m_dataType =
        MakeList("DataType", {"Int", "IEEE 32-bit Float", "TI C3x/C4x Float", "ALaw", "MuLaw"},
                 "Type of data in set");
    eventRows->addLayout(Sentence({Text("Each event consists of"), m_eventHeader,
                                   Text("header bytes followed by"), m_channels, m_channelsLabel}));
    eventRows->addLayout(Sentence(
        {Text("of data read from"), m_devices, Text("devices, followed by "), m_eventTrailer}));
    eventRows->addLayout(
        Sentence({Text("trailer bytes.  Each data sample contains"), m_significantBits,
                  Text("significant bits, "), Text("is "), m_dataPolarity}));
    eventRows->addLayout(Sentence({Text(", and is stored in "), m_dataType, Text("format. ")}));
    rows->addWidget(event);
    return m_formatGroup;
}

QWidget* TSourceForm::BuildScalingGroup() {
    auto* group = new QGroupBox("Scaling");
    group->setObjectName("ScalingGroup");
    auto* rows = new QVBoxLayout(group);
    // The floating-point fields get a wider 90 pixels. FillControls writes the sample rate in
    // fixed notation for rates from 1e-4 up to 1e15, and that text can be long.
    m_sampleRate = MakeEdit("SampleRate", "0", "Rate at which data was acquired", 90);
    m_inputSpan = MakeEdit("InputSpan", "0", "Span (p-p) of the input data", 90);
    m_units = MakeEdit("Units", "Vp-p", "Y axis graph units ", 70);
    m_dcOffsetEdit = MakeEdit("DcOffsetEdit", "0", {}, 90);
    m_enableScalingCheckBox = new QCheckBox("Enable Scaling");
    m_enableScalingCheckBox->setObjectName("EnableScalingCheckBox");
    rows->addLayout(Sentence({Text("Data was sampled at "), m_sampleRate, Text("kHz. "),
                              Text("The input span is"), m_inputSpan, m_units}));
    rows->addLayout(
        Sentence({Text("Inject a DC offset of "), m_dcOffsetEdit, m_enableScalingCheckBox}));
    return group;
}

QWidget* TSourceForm::BuildCommentsPage() {
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    m_comments = new QPlainTextEdit;
    m_comments->setObjectName("Comments");
    // Wrapping is off, so each line on screen is exactly one entry of globals.Comments after
    // ApplyControls splits the text on line breaks.
    m_comments->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_comments->setLineWrapMode(QPlainTextEdit::NoWrap);
    SetHint(m_comments, "Comments related to this data set");
    column->addWidget(m_comments, 1);

    // A width of 0 leaves the field unfixed, so the stretch factor of 1 below lets it take the
    // row's spare width.
    m_seeAlsoFile = MakeEdit("SeeAlsoFile", {}, "Name of \"See Also\" reference file", 0);
    m_browseSeeAlsoButton = new QPushButton("Browse");
    m_browseSeeAlsoButton->setObjectName("BrowseSeeAlsoButton");
    SetHint(m_browseSeeAlsoButton, "Browse to select a \"See Also\" file");
    m_openSeeAlsoButton = new QPushButton("Open");
    m_openSeeAlsoButton->setObjectName("OpenSeeAlsoButton");
    SetHint(m_openSeeAlsoButton, "Open the specified \"See Also\" file");
    for (QPushButton* button : {m_browseSeeAlsoButton, m_openSeeAlsoButton}) {
        button->setAutoDefault(false);
    }
    auto* row = new QHBoxLayout;
    row->addWidget(Text("See Also File"));
    row->addWidget(m_seeAlsoFile, 1);
    row->addWidget(m_browseSeeAlsoButton);
    row->addWidget(m_openSeeAlsoButton);
    column->addLayout(row);
    return page;
}

}  // namespace korvane
