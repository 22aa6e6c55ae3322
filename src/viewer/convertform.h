#pragma once
// The "Text to Binary Conversion" window: shows the format a text file is written in
// (type, precision, polarity), the progress of the conversion and a "Cancel" button. The
// conversion runs as a job on a worker thread; the window closes when it ends and raises
// Finished, after which Result() holds what it did.

#include <QDialog>
#include <QString>

#include "settings/fileconversion.h"
#include "viewer/jobrunner.h"

class QProgressBar;
class QPushButton;
class QTableWidget;

namespace korvane {

class TConvertForm : public QDialog {
    Q_OBJECT
public:
    explicit TConvertForm(QWidget* parent = nullptr);
    ~TConvertForm() override;

    // Shows the window centred on centreOn (when given), captioned "Creating " + the
    // input, fills the grid from the request and starts the conversion. A conversion
    // still running is cancelled first.
    void Start(const TextToBinaryRequest& request, const QWidget* centreOn = nullptr);
    bool IsRunning() const { return m_runner.IsRunning(); }
    // The result of the conversion that ended last.
    const ConversionResult& Result() const { return m_result; }

    // The Cancel button: stops the conversion, which then removes what it wrote.
    void CancelButtonClick();

    QTableWidget* Grid() const { return m_grid; }
    QProgressBar* Progress() const { return m_progress; }

signals:
    // The conversion ended (Complete, Cancelled or Failed); the window is closed.
    void Finished();

protected:
    void reject() override;

private:
    void ShowProgress(std::int64_t done, std::int64_t total);

    QTableWidget* m_grid = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancelButton = nullptr;
    ConversionResult m_result;
    // Last: it goes first, so no callback reaches a half-destroyed window.
    JobRunner m_runner;
};

}  // namespace korvane
