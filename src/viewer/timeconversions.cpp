/*
 * Runs the two conversions of the open data set through a JobRunner. Each button handler checks
 * the data set, builds its request and passes Run a work lambda that owns the request. Run asks
 * before overwriting, starts the work on a new frame reader and reports percentages through
 * ShowProgress. When the job ends, TakeResult stores the result in m_result, so the view lambdas
 * read output names from m_result, not from the request. Opening the text file goes through a
 * replaceable DocumentLauncher, and starting a viewer through a replaceable function; each falls
 * back to its default when reset with null or empty.
 */
#include "viewer/timeconversions.h"

#include <QCoreApplication>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>

#include "datasource/dataset.h"
#include "platform/process.h"
#include "platform/userinterface.h"
#include "settings/globals.h"
#include "viewer/documentlauncher.h"
#include "viewer/filenametext.h"

namespace korvane {

namespace {

// The open data set, or nullptr after telling the person there is none.
DataSet* OpenDataSet() {
    DataSet* data = Globals::Instance().GetDataSet();
    // A data set that exists but is disabled counts as not open.
    if (data == nullptr || !data->GetEnabled()) {
        Ui().ShowMessage("No data set is open.", "Error", MessageIcon::Error, MessageButtons::Ok);
        return nullptr;
    }
    return data;
}

bool StartThisProgram(const std::string& description) {
    const std::string program = FileNameFromQt(QCoreApplication::applicationFilePath());
    std::string error;
    // The started viewer runs in the description's own folder.
    const std::string folder = std::filesystem::path(description).parent_path().string();
    if (!StartDetachedProcess(program, {description}, folder, &error)) {
        Ui().ShowMessage("Can't start " + program + ": " + error, "Error", MessageIcon::Error,
                         MessageButtons::Ok);
        return false;
    }
    return true;
}

}  // namespace

TimeConversions::TimeConversions(QObject* parent)
    : QObject(parent),
      m_desktopLauncher(std::make_unique<DocumentLauncher>()),
      m_launcher(m_desktopLauncher.get()),
      m_startViewer(&StartThisProgram) {}

TimeConversions::~TimeConversions() = default;

void TimeConversions::SetLauncher(DocumentLauncher* launcher) {
    // nullptr restores the owned desktop launcher, so m_launcher is never null.
    m_launcher = launcher != nullptr ? launcher : m_desktopLauncher.get();
}

void TimeConversions::SetViewerStarter(std::function<bool(const std::string&)> starter) {
    // An empty function restores the default, which starts this program detached.
    m_startViewer = starter ? std::move(starter) : &StartThisProgram;
}

void TimeConversions::BinaryToTextConversionButtonClick() {
    DataSet* data = OpenDataSet();
    if (data == nullptr) {
        return;
    }
    const std::string& text = Globals::Instance().BinaryToTextFormat;
    std::string why;
    // Only floating-point conversions are accepted; on refusal, why holds the reason shown below.
    std::optional<UserFormat> format = UserFormat::Parse(text, kFloatingFormats, &why);
    if (!format) {
        Ui().ShowMessage("The \"Binary To Text Format\" " + text + " cannot be used: " + why +
                             ".\nIt takes one conversion of e E f F g G, with text around it.",
                         "Error", MessageIcon::Error, MessageButtons::Ok);
        return;
    }
    BinaryToTextRequest request{TextOutputName(data->GetFileName()), data->GetFileName(),
                                std::move(*format), true};
    // The output name is copied before the request is moved into the lambda, because Run still
    // needs it for the overwrite question.
    const std::string output = request.output;
    Run(
        *data, output,
        [request = std::move(request)](FrameReader& reader, std::stop_token stop,
                                       const ProgressCallback& progress) {
            return BinaryToText(reader, request, stop, progress);
        },
        "Text file created.  View it using shell association now?",
        [this] { m_launcher->OpenDocument(FileNameToQt(m_result.output)); });
}

void TimeConversions::InterleaveButtonClick() {
    DataSet* data = OpenDataSet();
    if (data == nullptr) {
        return;
    }
    InterleaveRequest request;
    request.output = InterleavedOutputName(data->GetFileName());
    request.source = data->GetFileName();
    request.description = DescriptionNameOf(request.output);
    request.sourceDescription = Globals::Instance().BddFileName;
    request.sampleRate = data->GetSampleRate();
    request.overwrite = true;
    const std::string output = request.output;
    Run(
        *data, output,
        [request = std::move(request)](FrameReader& reader, std::stop_token stop,
                                       const ProgressCallback& progress) {
            return Interleave(reader, request, stop, progress);
        },
        "Interleaved data set created.  View it now?",
        [this] { m_startViewer(std::filesystem::absolute(m_result.description).string()); });
}

void TimeConversions::Run(DataSet& data, const std::string& output, Work work,
                          const std::string& question, std::function<void()> view) {
    if (!AskToReplace(output)) {
        return;
    }
    // Resets the shown progress to 0 before the job starts. From the initial -1, or after an
    // earlier 100, this emits ProgressChanged(0).
    ShowProgress(0, 1);
    m_runner.Start(
        [reader = std::shared_ptr<FrameReader>(data.MakeFrameReader()), work = std::move(work)](
            std::stop_token stop, const ProgressCallback& progress) {
            return work(*reader, stop, progress);
        },
        [this, question, view = std::move(view)](ConversionResult&& result) {
            // The question is asked only for a completed job; Finished is emitted after every
            // outcome.
            if (TakeResult(std::move(result)) &&
                Ui().ShowMessage(question + LeftOutNote(m_result), "Confirm", MessageIcon::Question,
                                 MessageButtons::YesNo) == MessageResult::Yes) {
                view();
            }
            emit Finished();
        },
        [this](std::int64_t done, std::int64_t total) { ShowProgress(done, total); });
}

void TimeConversions::Cancel() {
    m_runner.Cancel();
}

bool TimeConversions::AskToReplace(const std::string& output) {
    std::error_code ignored;
    // With the error_code overload, a path whose existence can't be checked counts as absent and
    // is not asked about.
    return !std::filesystem::exists(output, ignored) ||
           Ui().ShowMessage(OverwriteQuestion(output), "Warning", MessageIcon::Warning,
                            MessageButtons::YesNo) == MessageResult::Yes;
}

void TimeConversions::ShowProgress(std::int64_t done, std::int64_t total) {
    // Example: done 250 of 1000 gives 25. A done of 1200 is capped at 1000 and gives 100. A total
    // of 0 or less gives 0.
    const int percent =
        total > 0 ? static_cast<int>(std::min<std::int64_t>(done, total) * 100 / total) : 0;
    // m_percent starts at -1, so the first report always emits.
    if (percent != m_percent) {
        m_percent = percent;
        emit ProgressChanged(percent);
    }
}

bool TimeConversions::TakeResult(ConversionResult&& result) {
    m_result = std::move(result);
    if (m_result.status == JobStatus::Complete) {
        // Forces 100 percent even when the last progress report fell short of the total.
        ShowProgress(1, 1);
        return true;
    }
    if (m_result.status == JobStatus::Failed) {
        Ui().ShowMessage("Can't convert: " + m_result.error, "Error", MessageIcon::Error,
                         MessageButtons::Ok);
    } else if (m_result.status == JobStatus::Cancelled) {
        // Said where it does not wait for anyone: a host's request may be what stopped it.
        emit Hint(tr("Conversion stopped: nothing was written"));
    }
    return false;
}

std::string TimeConversions::LeftOutNote(const ConversionResult& result) {
    // Example: 12 values left out appends "\n(12 values of channels longer than the shortest one
    // are not in it.)" to the question.
    if (result.samplesLeftOut <= 0) {
        return {};
    }
    return "\n(" + std::to_string(result.samplesLeftOut) +
           " values of channels longer than the shortest one are not in it.)";
}

}  // namespace korvane
