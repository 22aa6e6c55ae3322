#pragma once
// The conversions the time options panel starts: the open recording as a text table
// ("x.txt") and as an interleaved copy with its description ("x_.bin", "x_.bdd"). Each
// asks before replacing an existing output, runs as a job on a worker thread with its
// progress in percent, and when done offers to open the result: the text file with the
// desktop's application for it, the copy in a new viewer.

#include <QObject>

#include <functional>
#include <memory>
#include <string>

#include "settings/fileconversion.h"
#include "viewer/jobrunner.h"

namespace korvane {

class DataSet;
class DocumentLauncher;
class FrameReader;

class TimeConversions : public QObject {
    Q_OBJECT
public:
    explicit TimeConversions(QObject* parent = nullptr);
    ~TimeConversions() override;

    // The panel's buttons. Nothing starts without an open data set, with a "Binary To
    // Text Format" that is refused (the reason is shown), or when the person keeps an
    // existing output; a conversion still running is cancelled first.
    void BinaryToTextConversionButtonClick();
    void InterleaveButtonClick();
    // Stops the running conversion, which then removes what it wrote.
    void Cancel();
    bool IsRunning() const { return m_runner.IsRunning(); }
    // The result of the conversion that ended last.
    const ConversionResult& Result() const { return m_result; }

    // The launcher that opens the text file (not owned; nullptr: the desktop's).
    void SetLauncher(DocumentLauncher* launcher);
    // Starts a viewer on a description, for "View it now?"; the default starts this
    // program detached, with the path as its only argument and no shell.
    void SetViewerStarter(std::function<bool(const std::string& description)> starter);

signals:
    // 0 to 100, only when the percentage changes.
    void ProgressChanged(int percent);
    // A conversion ended (also when it failed or was stopped); Result() says how.
    void Finished();
    // A line for the status bar: a conversion stopped before its end, and nothing written.
    void Hint(const QString& text);

private:
    using Work = std::function<ConversionResult(FrameReader& reader, std::stop_token stop,
                                                const ProgressCallback& progress)>;
    // Asks before replacing output, then runs work on a reader of data; when it completes,
    // asks question and calls view on Yes.
    void Run(DataSet& data, const std::string& output, Work work, const std::string& question,
             std::function<void()> view);
    bool AskToReplace(const std::string& output);
    void ShowProgress(std::int64_t done, std::int64_t total);
    // Shows a failure; true when the conversion completed.
    bool TakeResult(ConversionResult&& result);
    static std::string LeftOutNote(const ConversionResult& result);

    ConversionResult m_result;
    int m_percent = -1;
    std::unique_ptr<DocumentLauncher> m_desktopLauncher;
    DocumentLauncher* m_launcher = nullptr;
    std::function<bool(const std::string&)> m_startViewer;
    // Last: it goes first, so no callback reaches a half-destroyed object.
    JobRunner m_runner;
};

}  // namespace korvane
