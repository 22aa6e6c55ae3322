// The Time page's options panel: built with the window and wired to its refresh.
#include "app/form1.h"
#include "viewer/filenametext.h"
#include "viewer/graphform.h"

namespace korvane {

void TForm1::BuildTimeOptions() {
    m_graphForm = new TGraphForm(this);
    // View edits run a full refresh. A span change only updates the scroll bar's page. Clearing
    // break and seam marks clears the graph annotations with true.
    connect(m_graphForm, &TGraphForm::ViewChanged, this, &TForm1::RefreshView);
    connect(m_graphForm, &TGraphForm::SpanChanged, this, &TForm1::UpdateScrollBarPage);
    connect(m_graphForm, &TGraphForm::BreakAndSeamMarksCleared, this,
            [this] { ClearGraphAnnotations(true); });
    connect(m_graphForm, &TGraphForm::Hint, this,
            [this](const QString& text) { ShowHint(FileNameFromQt(text)); });
    // The panel asks through this callback whether a plot is running.
    m_graphForm->SetPlotRunning([this] { return IsPlotting(); });
    SetOptionPanel(kTimePage, m_graphForm);
}

void TForm1::StopContinuitySearch() {
    // Guarded because the panel may not have been built yet.
    if (m_graphForm != nullptr) {
        m_graphForm->StopSearch();
    }
}

}  // namespace korvane
