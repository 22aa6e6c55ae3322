// Navigation: the leap commands, the bottom panel's edits, the span commands, the offset
// scroll bar and rectangle zoom.
#include <QScrollBar>
#include <QToolButton>

#include "app/form1.h"
#include "datasource/dataset.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/timepage.h"
#include "viewer/widgets/commitedit.h"

namespace korvane {

namespace {

// Reads the std::string as UTF-8.
QString Text(const std::string& text) {
    return QString::fromStdString(text);
}

}  // namespace

// ---- Leaps --------------------------------------------------------------------------

void TForm1::LeapFirstClick() {
    // LeapExit runs first, so a leap typed but not committed before the click is used. Every leap
    // then stores the offset, shows it and refreshes.
    LeapExit();
    Globals& settings = Globals::Instance();
    settings.CurrentOffset = LeapFirstOffset();
    SetEditValue(m_current, settings.CurrentOffset);
    RefreshView();
}

void TForm1::LeapBackClick() {
    LeapExit();
    Globals& settings = Globals::Instance();
    settings.CurrentOffset = LeapBackOffset(settings.CurrentOffset, settings.Leap);
    SetEditValue(m_current, settings.CurrentOffset);
    RefreshView();
}

void TForm1::LeapForwardClick() {
    LeapExit();
    Globals& settings = Globals::Instance();
    // The forward leap is bounded using the span and the sample count, which is passed as a
    // double.
    settings.CurrentOffset =
        LeapForwardOffset(settings.CurrentOffset, settings.Leap, settings.DataSpan,
                          static_cast<double>(SampleCount()));
    SetEditValue(m_current, settings.CurrentOffset);
    RefreshView();
}

void TForm1::LeapLastClick() {
    LeapExit();
    Globals& settings = Globals::Instance();
    settings.CurrentOffset = LeapLastOffset(static_cast<double>(SampleCount()), settings.Leap);
    SetEditValue(m_current, settings.CurrentOffset);
    RefreshView();
}

// ---- The bottom panel's edits ------------------------------------------------------

void TForm1::CurrentExit() {
    // While m_inErrorBox is set, each edit handler returns at once.
    if (m_inErrorBox) {
        return;
    }
    Globals& settings = Globals::Instance();
    const DataSet* dataSet = settings.GetDataSet();
    // Bytes per frame is sample bytes times channels; for example, 2-byte samples with 4 channels
    // give 8. With no data set it is 1. An entry parsed as a byte address is replaced by its text
    // before the edit is read.
    const std::int64_t bytesPerFrame =
        dataSet != nullptr
            ? static_cast<std::int64_t>(dataSet->GetSampleBytes()) * dataSet->GetChannels()
            : 1;
    if (const auto address =
            ParseByteAddressEntry(m_current->text().toStdString(), bytesPerFrame)) {
        m_current->setText(Text(address->text));
    }
    std::int64_t offset = 0;
    if (!ReadEditValue(m_current, &offset)) {
        return;
    }
    const CheckedEntry checked = CheckOffsetEntry(offset);
    // The checked value is stored even when it was corrected. The edit is then reset to 0.
    settings.CurrentOffset = static_cast<double>(checked.value);
    if (checked.corrected) {
        RejectEntry(m_current, QStringLiteral("0"));
    }
    TextGridFollowOffset();
    RefreshView();
}

void TForm1::LeapExit() {
    if (m_inErrorBox) {
        return;
    }
    std::int64_t leap = 0;
    if (!ReadEditValue(m_leap, &leap)) {
        return;
    }
    const CheckedEntry checked = CheckLeapEntry(leap);
    Globals::Instance().Leap = static_cast<double>(checked.value);
    if (checked.corrected) {
        RejectEntry(m_leap, QStringLiteral("1"));
    }
}

void TForm1::DataSpanExit() {
    if (m_inErrorBox) {
        return;
    }
    // A typed span replaces every rectangle-zoom level, so the stack is cleared even when the
    // entry turns out unreadable.
    ClearZoomStack();
    std::int64_t span = 0;
    if (!ReadEditValue(m_dataSpan, &span)) {
        return;
    }
    Globals& settings = Globals::Instance();
    const CheckedEntry checked = CheckSpanEntry(span, SampleCount());
    settings.DataSpan = static_cast<double>(checked.value);
    if (checked.corrected) {
        // The corrected span is shown using ShowEditValue with the edit's current text and the
        // corrected value.
        RejectEntry(m_dataSpan,
                    Text(ShowEditValue(m_dataSpan->text().toStdString(), checked.value)));
    }
    // The scroll page depends on the span, so it is updated before the refresh.
    UpdateScrollBarPage();
    RefreshView();
}

// ---- Span commands ------------------------------------------------------------------

namespace {

void ApplySpanCommand(CommitLineEdit* dataSpan, SpanCommand command) {
    const Globals& settings = Globals::Instance();
    // The new span is computed from the current span and the leap and written only to the edit.
    // Callers then run DataSpanExit, which checks it, stores it and clears the zoom.
    const double span = SpanAfter(command, settings.DataSpan, settings.Leap);
    dataSpan->setText(QString::fromStdString(ShowEditValue(dataSpan->text().toStdString(), span)));
}

}  // namespace

void TForm1::ZoomInButtonClick() {
    ApplySpanCommand(m_dataSpan, SpanCommand::ZoomIn);
    DataSpanExit();
}

void TForm1::ZoomOutButtonClick() {
    ApplySpanCommand(m_dataSpan, SpanCommand::ZoomOut);
    DataSpanExit();
}

void TForm1::LeapInButtonClick() {
    ApplySpanCommand(m_dataSpan, SpanCommand::LeapIn);
    DataSpanExit();
}

void TForm1::LeapOutButtonClick() {
    ApplySpanCommand(m_dataSpan, SpanCommand::LeapOut);
    DataSpanExit();
}

// ---- The offset scroll bar ----------------------------------------------------------

void TForm1::GraphScrollBarScroll(ScrollCode code, int position) {
    Globals& settings = Globals::Instance();
    const std::int64_t count = SampleCount();
    // The Ctrl state is passed in. An empty result means the offset does not move and nothing is
    // redrawn.
    const auto offset = ScrolledOffset(code, position, settings.CurrentOffset, settings.DataSpan,
                                       count, Ui().IsCtrlHeld());
    if (!offset) {
        return;
    }
    settings.CurrentOffset = *offset;
    SetEditValue(m_current, settings.CurrentOffset);
    SetThumb(settings.CurrentOffset);
    // Only the time views are replotted, not the whole view.
    ClearGraphAnnotations();
    PlotTimeViews();
}

// ---- Rectangle zoom -----------------------------------------------------------------

void TForm1::GraphZoomIn() {
    Globals& settings = Globals::Instance();
    PESGraph* graph = m_timePage->Graph();
    // The window comes from the graph's zoomed X range, mapped through m_timeExtent and the sample
    // count.
    const ViewWindow window = RectangleZoomWindow(graph->GetZoomMinX(), graph->GetZoomMaxX(),
                                                  m_timeExtent, SampleCount());
    // Undoing this zoom brings back the Y range shown before it.
    const std::size_t axis = static_cast<std::size_t>(std::max(graph->ZoomAxis(), 0));
    const ChartRange before = axis < m_shownY.size() ? m_shownY[axis] : ChartRange{};
    // The push happens before the settings change, so the level holds the offset and span from
    // before the zoom.
    m_zoomStack.Push({before.min, before.max, settings.CurrentOffset, settings.DataSpan});
    settings.CurrentOffset = window.offset;
    settings.DataSpan = window.span;
    // The narrower window may now leave frames to scroll to.
    UpdateScrollBarPage();
    SetThumb(settings.CurrentOffset);
    SetEditValue(m_dataSpan, settings.DataSpan);
    SetEditValue(m_current, settings.CurrentOffset);
    ClearGraphAnnotations();
    PlotTimeViews();
}

void TForm1::GraphZoomOut() {
    // UndoZoom below can raise ZoomOut again. This flag keeps that from popping a second level.
    if (m_inZoomUndo) {
        return;
    }
    const auto level = m_zoomStack.Pop();
    if (!level) {
        return;
    }
    Globals& settings = Globals::Instance();
    settings.DataSpan = level->span;
    settings.CurrentOffset = level->offset;
    SetEditValue(m_dataSpan, settings.DataSpan);
    SetEditValue(m_current, settings.CurrentOffset);
    PESGraph* graph = m_timePage->Graph();
    // With levels left, the Y range saved for this level is put back on the chart.
    if (m_zoomStack.Empty()) {
        // Back at the first level: the chart shows its own Y scaling again.
        if (graph->IsZoomed()) {
            m_inZoomUndo = true;
            graph->UndoZoom();
            m_inZoomUndo = false;
        }
    } else {
        graph->SetZoomMaxY(level->yMax);
        graph->SetZoomMinY(level->yMin);
    }
    UpdateScrollBarPage();
    SetThumb(settings.CurrentOffset);
    ClearGraphAnnotations();
    PlotTimeViews();
}

void TForm1::ZoomLevelButtonClick() {
    // The zoom-level button undoes one level, the same as a zoom-out on the graph.
    GraphZoomOut();
}

void TForm1::ClearZoomStack() {
    m_zoomStack.Clear();
    // The chart's own zoom is also undone, under the same guard as in GraphZoomOut, and the button
    // is updated.
    PESGraph* graph = m_timePage->Graph();
    if (graph->IsZoomed()) {
        m_inZoomUndo = true;
        graph->UndoZoom();
        m_inZoomUndo = false;
    }
    UpdateZoomLevelButton();
}

void TForm1::UpdateZoomLevelButton() {
    QToolButton* button = m_timePage->ZoomLevelButton();
    button->setText(QString::fromStdString(m_zoomStack.Caption()));
    // The button is disabled when no levels remain.
    button->setEnabled(m_zoomStack.Levels() > 0);
}

}  // namespace korvane
