#include "app/render.h"

#include <QCoreApplication>
#include <QImage>
#include <QLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTabWidget>

#include <cstdio>
#include <functional>

#include "app/form1.h"
#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "viewer/analysisgrid.h"
#include "viewer/chart/pesgraph.h"
#include "viewer/filenametext.h"
#include "viewer/frequencypage.h"
#include "viewer/timepage.h"

namespace korvane {

namespace {

constexpr int kGridMargin = 8;

// File names in the text are printed as the bytes they are.
void Complain(const QString& text) {
    std::fprintf(stderr, "korvane: %s\n", FileNameFromQt(text).c_str());
}

std::optional<qint64> ParseNumber(const QString& text, const char* name, QString* error) {
    try {
        return ParseEditValue(text.toStdString());
    } catch (const ConversionError& conversion) {
        *error =
            QStringLiteral("%1: %2").arg(QLatin1String(name), QString::fromUtf8(conversion.what()));
        return std::nullopt;
    }
}

const QStringList kRenderPages = {QStringLiteral("time"), QStringLiteral("frequency"),
                                  QStringLiteral("text"), QStringLiteral("summary")};

// A picture of size pixels drawn by paint into a PNG, or into a PDF page of the same
// proportions with its texts kept as text.
bool WritePicture(const QSize& size, const QString& path,
                  const std::function<void(QPainter&)>& paint) {
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) {
        QPdfWriter writer(path);
        writer.setResolution(96);
        writer.setPageSize(QPageSize(QSizeF(size), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter painter;
        if (!painter.begin(&writer)) {
            return false;
        }
        // The page is in points at 72 per inch; the picture was laid out at 96 dots per inch.
        painter.scale(writer.width() / static_cast<double>(size.width()),
                      writer.height() / static_cast<double>(size.height()));
        paint(painter);
        return painter.end();
    }
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        paint(painter);
    }
    return image.save(path, "PNG");
}

// The Summary grid as a picture of all its cells.
bool RenderGridToFile(const AnalysisGrid& grid, const QString& path) {
    const QSize size = grid.ContentSize() + QSize(2 * kGridMargin, 2 * kGridMargin);
    return WritePicture(size, path, [&](QPainter& painter) {
        painter.translate(kGridMargin, kGridMargin);
        grid.PaintCells(painter);
    });
}

// The Text page with the statistics strip under it, laid out at the request's size and
// drawn once the strip shows the figures of the rows on screen.
bool RenderTextPage(TForm1& form, const RenderRequest& request) {
    form.setAttribute(Qt::WA_DontShowOnScreen);
    form.resize(request.width, request.height);
    form.show();
    // Laid out and sized at once (the window does it from its event queue), so that the
    // rows on screen and the strip's columns are those of the picture's size.
    form.layout()->activate();
    form.FormResize();
    form.RefreshView();
    // A first paint fixes the rows on screen and reads their figures for the strip; the
    // picture is the second paint.
    QWidget* page = form.centralWidget();
    page->grab();
    return WritePicture(page->size(), request.out,
                        [&](QPainter& painter) { page->render(&painter); });
}

}  // namespace

bool IsRenderCommand(const QStringList& arguments) {
    return arguments.contains(QStringLiteral("--render"));
}

std::optional<RenderRequest> ParseRenderArguments(const QStringList& arguments, QString* error) {
    RenderRequest request;
    bool havePage = false;
    const auto value = [&](qsizetype& i, const char* option) -> std::optional<QString> {
        if (i + 1 >= arguments.size()) {
            *error = QStringLiteral("%1 needs a value").arg(QLatin1String(option));
            return std::nullopt;
        }
        return arguments[++i];
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--render")) {
            const auto page = value(i, "--render");
            if (!page) {
                return std::nullopt;
            }
            request.page = *page;
            havePage = true;
        } else if (argument == QLatin1String("--out")) {
            const auto out = value(i, "--out");
            if (!out) {
                return std::nullopt;
            }
            request.out = *out;
        } else if (argument == QLatin1String("--offset") || argument == QLatin1String("--span")) {
            const bool offset = argument == QLatin1String("--offset");
            const auto text = value(i, offset ? "--offset" : "--span");
            if (!text) {
                return std::nullopt;
            }
            const auto number = ParseNumber(*text, offset ? "--offset" : "--span", error);
            if (!number) {
                return std::nullopt;
            }
            (offset ? request.offset : request.span) = *number;
        } else if (argument.startsWith(QLatin1String("--"))) {
            *error = QStringLiteral("unknown option %1").arg(argument);
            return std::nullopt;
        } else if (request.path.isEmpty()) {
            request.path = argument;
        } else {
            *error =
                QStringLiteral("one recording at a time (%1 and %2)").arg(request.path, argument);
            return std::nullopt;
        }
    }
    if (!havePage || !kRenderPages.contains(request.page)) {
        *error = QStringLiteral(
            "the page to render is \"time\", \"frequency\", \"text\" or \"summary\"");
        return std::nullopt;
    }
    const QString lower = request.out.toLower();
    if (!lower.endsWith(QLatin1String(".png")) && !lower.endsWith(QLatin1String(".pdf"))) {
        *error = QStringLiteral("--out names a .png or .pdf file");
        return std::nullopt;
    }
    if (request.path.isEmpty()) {
        *error = QStringLiteral("no recording given");
        return std::nullopt;
    }
    return request;
}

int RunRender(const RenderRequest& request) {
    // The render reads the recording's description but changes neither it nor the
    // person's own settings.
    StartupOptions options;
    options.Arguments = {FileNameFromQt(request.path)};
    options.UseUserStore = false;
    options.WriteDescriptionAtExit = false;
    Globals::SetStartupOptions(options);
    Globals& settings = Globals::Instance();
    DataSet* dataSet = settings.GetDataSet();
    // Nothing else is drawn in place of what was asked for.
    if (!settings.StartupOpenError.empty()) {
        Complain(FileNameToQt(settings.StartupOpenError));
        Globals::Release();
        return 1;
    }
    if (dataSet != nullptr && !dataSet->GetEnabled()) {
        try {
            dataSet->SetEnabled(true);
        } catch (const CordaleException& refused) {
            Complain(QStringLiteral("cannot open %1: %2")
                         .arg(request.path, FileNameToQt(refused.what())));
            Globals::Release();
            return 1;
        }
    }
    if (dataSet == nullptr || !dataSet->GetEnabled()) {
        Complain(QStringLiteral("cannot open %1").arg(request.path));
        Globals::Release();
        return 1;
    }
    if (dataSet->SampleCount() == 0) {
        Complain(QStringLiteral("%1 holds no samples").arg(request.path));
        Globals::Release();
        return 1;
    }
    if (request.offset) {
        settings.CurrentOffset = static_cast<double>(*request.offset);
    }
    if (request.span) {
        settings.DataSpan = static_cast<double>(*request.span);
    }
    settings.ActiveTimePage = TimePage::kAmplitudePage;
    settings.ActiveFrequencyPage = FrequencyPage::kRealPage;
    // Only the charts are drawn: the option panels stay closed.
    settings.Properties = false;

    bool written = false;
    // Drawn once and gone: no dialog, and no remote control to serve.
    TForm1::Options window;
    window.interactive = false;
    window.remoteControl = false;
    // The chart is written as soon as the page was shown: the plot is drawn by then.
    window.backgroundPlots = false;
    if (request.page == QLatin1String("frequency")) {
        settings.ActivePage = TForm1::kFrequencyPage;
        // The quality figures travel with the chart, as on a printed one.
        settings.Details = true;
        TForm1 form(nullptr, window);
        form.SetPrintFrequency(true);
        form.FormShow();
        written = form.FftGraph()->RenderToFile(request.out, request.width, request.height);
    } else if (request.page == QLatin1String("text")) {
        settings.ActivePage = TForm1::kTextPage;
        settings.Details = true;
        TForm1 form(nullptr, window);
        form.FormShow();
        written = RenderTextPage(form, request);
    } else if (request.page == QLatin1String("summary")) {
        settings.ActivePage = TForm1::kSummaryPage;
        TForm1 form(nullptr, window);
        form.FormShow();
        written = RenderGridToFile(*form.SummaryGrid(), request.out);
    } else {
        settings.ActivePage = TForm1::kTimePage;
        // The statistics travel with the chart, as on a printed one.
        settings.Details = true;
        TForm1 form(nullptr, window);
        form.SetPrintTime(true);
        form.FormShow();
        written = form.Graph()->RenderToFile(request.out, request.width, request.height);
    }
    if (!written) {
        Complain(QStringLiteral("cannot write %1").arg(request.out));
        return 1;
    }
    return 0;
}

}  // namespace korvane
