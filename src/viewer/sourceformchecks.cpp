// The data source dialog's field checks: a value out of range is corrected in place, in
// the notation the person typed, with a beep and the focus put back.
#include <QComboBox>
#include <QLabel>

#include <limits>

#include "settings/editvalue.h"
#include "settings/globals.h"
#include "settings/iniio.h"
#include "viewer/sourceform.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {
// Used as the maximum for counts that have no upper bound, so only the minimum is ever checked.
constexpr std::int64_t kNoLimit = std::numeric_limits<std::int64_t>::max();
}  // namespace

bool TSourceForm::CheckWholeNumber(CommitLineEdit* edit, std::int64_t minimum, std::int64_t maximum,
                                   std::int64_t correction) {
    const std::string text = edit->text().toStdString();
    const std::int64_t value = ParseEditValue(text);
    // For example, Significant Bits holding 40 fails 40 <= 32, so the field is reset to 16 in the
    // notation that was typed, and false is returned.
    if (value >= minimum && value <= maximum) {
        return true;
    }
    RejectEntry(edit, QString::fromStdString(ShowEditValue(text, correction)));
    return false;
}

void TSourceForm::CheckNotNegative(CommitLineEdit* edit, const QString& correction) {
    // Only values below zero are rejected; zero and empty-looking values that parse to zero pass.
    if (ParseFloatEditValue(edit->text().toStdString()) < 0) {
        RejectEntry(edit, correction);
    }
}

void TSourceForm::HeaderExit() {
    Guarded([this] { CheckWholeNumber(m_header, 0, kNoLimit, 0); });
}

void TSourceForm::TrailerExit() {
    Guarded([this] { CheckWholeNumber(m_trailer, 0, kNoLimit, 0); });
}

void TSourceForm::EventHeaderExit() {
    Guarded([this] { CheckWholeNumber(m_eventHeader, 0, kNoLimit, 0); });
}

void TSourceForm::EventTrailerExit() {
    Guarded([this] { CheckWholeNumber(m_eventTrailer, 0, kNoLimit, 0); });
}

void TSourceForm::ChannelsExit() {
    Guarded([this] {
        if (CheckWholeNumber(m_channels, 1, kNoLimit, 1)) {
            // The label changes only after an accepted count, and a rejected entry leaves it as it
            // was. The value is parsed again from the field, which still holds the accepted text.
            SetChannelsLabel(ParseEditValue(m_channels->text().toStdString()));
        }
    });
}

void TSourceForm::SignificantBitsExit() {
    Guarded([this] { CheckWholeNumber(m_significantBits, 1, 32, 16); });
}

void TSourceForm::SampleRateExit() {
    // The sample rate is reset to zero in the float form the settings use, and the input span to a
    // plain "0".
    Guarded(
        [this] { CheckNotNegative(m_sampleRate, QString::fromStdString(IniIo::FloatToText(0))); });
}

void TSourceForm::InputSpanExit() {
    Guarded([this] { CheckNotNegative(m_inputSpan, "0"); });
}

void TSourceForm::DataUpdateRateChange() {
    // The combo box index is stored directly as the global update rate. Nothing is parsed, so no
    // guard is needed.
    Globals::Instance().UpdateRate = m_dataUpdateRate->currentIndex();
}

}  // namespace korvane
