#pragma once
// The Spectrogram page's options: FFT points, step, window and the Kaiser beta, colour map,
// reference level and dynamic range of the colour bar, and the zoom-out rule. Edits commit
// on Enter and focus loss; every committed change is told through Changed.

#include <QWidget>

#include "viewer/spectrogramview.h"

class QComboBox;

namespace korvane {

class CommitLineEdit;

class SpectrogramOptionsPanel : public QWidget {
    Q_OBJECT
public:
    explicit SpectrogramOptionsPanel(QWidget* parent = nullptr);

    void SetOptions(const SpectrogramOptions& options);
    // The options the controls hold; entries out of range are corrected in place first.
    SpectrogramOptions Options();

    QComboBox* PointsList() const { return m_points; }
    CommitLineEdit* StepEdit() const { return m_step; }
    QComboBox* WindowList() const { return m_window; }
    CommitLineEdit* BetaEdit() const { return m_beta; }
    QComboBox* ColorMapList() const { return m_colorMap; }
    CommitLineEdit* ReferenceEdit() const { return m_reference; }
    CommitLineEdit* RangeEdit() const { return m_range; }
    QComboBox* ReductionList() const { return m_reduction; }

signals:
    void Changed();

private:
    void Commit();

    SpectrogramOptions m_shown;
    QComboBox* m_points = nullptr;
    CommitLineEdit* m_step = nullptr;
    QComboBox* m_window = nullptr;
    CommitLineEdit* m_beta = nullptr;
    QComboBox* m_colorMap = nullptr;
    CommitLineEdit* m_reference = nullptr;
    CommitLineEdit* m_range = nullptr;
    QComboBox* m_reduction = nullptr;
};

}  // namespace korvane
