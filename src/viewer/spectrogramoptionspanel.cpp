/*
 * Builds a form of lists and commit edits, shows a SpectrogramOptions in them through SetOptions,
 * and reads them back through Options, which checks each typed entry and resets any it rejects to
 * the value last shown. m_shown holds the options last set or committed, and Options starts from
 * it. Every list activation and every edit commit runs Commit, which emits Changed only when the
 * options read back differ from m_shown. The constructor ends by showing the default options, so
 * the controls are never blank.
 */
#include "viewer/spectrogramoptionspanel.h"

#include <QComboBox>
#include <QFormLayout>

#include <bit>

#include <algorithm>
#include <cmath>

#include "viewer/optionpanelparts.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// The colour bar's range: at least a dB, at most what a float spectrogram can hold.
constexpr double kMinRangeDb = 1.0;
constexpr double kMaxRangeDb = 300.0;

}  // namespace

SpectrogramOptionsPanel::SpectrogramOptionsPanel(QWidget* parent) : QWidget(parent) {
    auto* form = new QFormLayout(this);
    QStringList points;
    // The entries double from the minimum to the maximum, so entry k stands for
    // kSpectrogramMinPoints << k; SetOptions and Options both rely on this order.
    for (std::int64_t p = kSpectrogramMinPoints; p <= kSpectrogramMaxPoints; p *= 2) {
        points << QString::number(p);
    }
    m_points = AddPanelList(form, tr("FFT Points"), points, tr("Samples a frame"));
    m_step = AddPanelEdit(form, tr("Step"), tr("Samples from one frame to the next"));
    m_window = AddPanelList(form, tr("Window"),
                            {tr("Hann"), tr("Blackman-Harris"), tr("Rectangle"), tr("Kaiser")},
                            tr("Window of each frame"));
    m_beta = AddPanelEdit(form, tr("Kaiser Beta"), tr("The Kaiser window's beta"));
    QStringList maps;
    for (int k = 0; k < kColorMapKinds; ++k) {
        maps << QString::fromUtf8(ColorMapName(static_cast<ColorMapKind>(k)));
    }
    m_colorMap = AddPanelList(form, tr("Colour Map"), maps, tr("Colours of the levels"));
    m_reference = AddPanelEdit(form, tr("Reference Level (dBFS)"), tr("Top of the colour bar"));
    m_range = AddPanelEdit(form, tr("Dynamic Range (dB)"), tr("Levels shown below the top"));
    m_reduction = AddPanelList(
        form, tr("Zoom Out"), {tr("Peak"), tr("Mean")},
        tr("Peak: a burst of one frame stays visible at every zoom; Mean: the average power"));

    for (QComboBox* list : {m_points, m_window, m_colorMap, m_reduction}) {
        connect(list, &QComboBox::activated, this, [this] { Commit(); });
    }
    for (CommitLineEdit* edit : {m_step, m_beta, m_reference, m_range}) {
        connect(edit, &CommitLineEdit::Committed, this, [this] { Commit(); });
    }
    SetOptions(SpectrogramOptions{});
}

void SpectrogramOptionsPanel::SetOptions(const SpectrogramOptions& options) {
    m_shown = options;
    // The index is log2(points) minus log2(minimum): with a minimum of 256, 1024 points gives 10 -
    // 8 = 2.
    m_points->setCurrentIndex(std::countr_zero(static_cast<std::uint64_t>(options.points)) -
                              std::countr_zero(static_cast<std::uint64_t>(kSpectrogramMinPoints)));
    m_step->setText(QString::number(options.step));
    // The index is the enum's value, so the list entries must stay in the enumerators' order; the
    // same holds for the colour map and zoom-out lists.
    m_window->setCurrentIndex(static_cast<int>(options.window));
    m_beta->setText(QString::number(options.kaiserBeta));
    m_colorMap->setCurrentIndex(static_cast<int>(options.colorMap));
    m_reference->setText(QString::number(options.referenceDb));
    m_range->setText(QString::number(options.rangeDb));
    m_reduction->setCurrentIndex(static_cast<int>(options.reduction));
}

SpectrogramOptions SpectrogramOptionsPanel::Options() {
    // Starting from m_shown keeps any field that has no control here, and supplies the value a
    // rejected entry falls back to.
    SpectrogramOptions options = m_shown;
    // std::max guards against currentIndex() returning -1 when nothing is selected.
    options.points = kSpectrogramMinPoints << std::max(0, m_points->currentIndex());
    options.window = static_cast<SpectrogramWindow>(std::max(0, m_window->currentIndex()));
    options.colorMap = static_cast<ColorMapKind>(std::max(0, m_colorMap->currentIndex()));
    options.reduction = static_cast<SpectrogramReduction>(std::max(0, m_reduction->currentIndex()));
    bool ok = false;
    const qint64 step = m_step->text().trimmed().toLongLong(&ok);
    // Text that is not an integer, or is outside 1..kSpectrogramMaxStep, is handed to RejectEntry
    // with the last accepted step.
    if (ok && step >= 1 && step <= kSpectrogramMaxStep) {
        options.step = step;
    } else {
        RejectEntry(m_step, QString::number(options.step));
    }
    const double beta = m_beta->text().trimmed().toDouble(&ok);
    if (ok && beta >= 0.0 && beta <= 1000.0) {
        options.kaiserBeta = beta;
    } else {
        RejectEntry(m_beta, QString::number(options.kaiserBeta));
    }
    const double reference = m_reference->text().trimmed().toDouble(&ok);
    // isfinite keeps out infinite and NaN values, and the level must lie within ±1000 dBFS.
    if (ok && std::isfinite(reference) && std::fabs(reference) <= 1000.0) {
        options.referenceDb = reference;
    } else {
        RejectEntry(m_reference, QString::number(options.referenceDb));
    }
    const double range = m_range->text().trimmed().toDouble(&ok);
    if (ok && range >= kMinRangeDb && range <= kMaxRangeDb) {
        options.rangeDb = range;
    } else {
        RejectEntry(m_range, QString::number(options.rangeDb));
    }
    return options;
}

// Comparing with m_shown means that committing unchanged text, or choosing the same entry again,
// emits nothing.
void SpectrogramOptionsPanel::Commit() {
    const SpectrogramOptions options = Options();
    if (options != m_shown) {
        m_shown = options;
        emit Changed();
    }
}

}  // namespace korvane
