#pragma once
// The preferences window: the person's colours for the charts, grids and statistics
// strip, the 32 plot line colours, the start-up and remote-control options, the null
// data value, the constellation symbol, the binary-to-text format, and the file
// association. It floats beside the main window; controls are loaded when it shows and
// stored when it closes or hides; a change of colour is stored at once and asks for the
// main view to be refreshed (ViewChanged).

#include <QWidget>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QFormLayout;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;

namespace korvane {

class TKvColorComboBox;

class TPreferencesForm : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLineColors = 32;
    static constexpr int kSwatchColumns = 4;
    // The symbol list's items, as the constellation chart numbers them.
    static const char* const kSymbolNames[14];

    // owner: the main window the panel sits beside and is owned by.
    explicit TPreferencesForm(QWidget* owner);
    ~TPreferencesForm() override;

    // ---- Controls ----
    QTabWidget* PageControl() const { return m_pages; }
    // Colour lists by the setting they carry ("GraphBackColor", "LineColor" excluded).
    TKvColorComboBox* ColorList(const char* setting) const;
    const std::vector<TKvColorComboBox*>& ColorLists() const { return m_colorLists; }
    QLineEdit* BinaryToTextEdit() const { return m_binaryToText; }
    QWidget* LineColorsPage() const { return m_linePage; }
    QFrame* LineColorPanel(int channel) const;
    QPushButton* DefaultButton() const { return m_defaultButton; }
    QCheckBox* SplashCheck() const { return m_splash; }
    QCheckBox* RemoteControlCheck() const { return m_remoteControl; }
    QCheckBox* IntegrityCheck() const { return m_integrity; }
    QLineEdit* ListenAddressEdit() const { return m_listenAddress; }
    QLineEdit* AllowedPeersEdit() const { return m_allowedPeers; }
    QLineEdit* NullDataValueEdit() const { return m_nullDataValue; }
    QPushButton* AssociateButton() const { return m_associateButton; }
    QComboBox* SymbolList() const { return m_symbol; }
    // The last problem or result worth telling (a value set aside, the association).
    QLabel* MessageLabel() const { return m_message; }
    bool IsLoading() const { return m_loading; }

    // ---- Event handlers ----
    void FormShow();
    // Stores what the window shows, once it has shown the settings: the owner calls it
    // before the settings go.
    void FormDestroy();
    void FormClose();
    void FormHide();
    void ColorComboBoxChange();
    void DefaultButtonClick();
    // A right-click at pos (in LineColorsPage() coordinates): the swatch there takes the
    // colour chosen in the colour dialog.
    void LineColorPanelContextPopup(const QPoint& pos);
    void AssociateButtonClick();
    void BinaryToTextEditChange();

    // Loads every control from the settings.
    void LoadControls();
    // Stores every control into the settings. A null data value that is no number keeps
    // the setting and is reported (MessageLabel and Hint).
    void StoreAll();

signals:
    // A stored change the main view shows: it should refresh.
    void ViewChanged();
    // A text for the main window's status bar.
    void Hint(const QString& text);
    // The person closed the window with its own close button.
    void Closed();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // Window building (preferencesformlayout.cpp).
    void BuildControls();
    QWidget* BuildGraphPage();
    QWidget* BuildLinesPage();
    QWidget* BuildGridsPage();
    QWidget* BuildMainPage();
    QWidget* BuildStartupPage();
    QWidget* BuildPointsPage();
    TKvColorComboBox* AddColorList(QWidget* page, QFormLayout* form, const QString& label,
                                   const char* setting);
    void ShowSwatch(int channel);
    void Report(const QString& text);
    // The settings field a colour list carries.
    std::uint32_t* ColorSetting(const char* setting) const;

    bool m_loading = true;
    bool m_loaded = false;
    bool m_closing = false;
    QString m_loadedNullText;
    std::array<std::uint32_t, kLineColors> m_lineColors{};

    QTabWidget* m_pages = nullptr;
    std::vector<TKvColorComboBox*> m_colorLists;
    QLineEdit* m_binaryToText = nullptr;
    QWidget* m_linePage = nullptr;
    std::array<QFrame*, kLineColors> m_swatches{};
    QPushButton* m_defaultButton = nullptr;
    QCheckBox* m_splash = nullptr;
    QCheckBox* m_remoteControl = nullptr;
    QCheckBox* m_integrity = nullptr;
    QLineEdit* m_listenAddress = nullptr;
    QLineEdit* m_allowedPeers = nullptr;
    QLineEdit* m_nullDataValue = nullptr;
    QPushButton* m_associateButton = nullptr;
    QComboBox* m_symbol = nullptr;
    QLabel* m_message = nullptr;
};

}  // namespace korvane
