#pragma once
// The headless render: draws a page of the viewer for one recording into a PNG or PDF
// file through the same window code, without a display, and exits.

#include <QString>
#include <QStringList>

#include <optional>

namespace korvane {

struct RenderRequest {
    QString page = QStringLiteral("time");
    QString out;
    std::optional<qint64> offset;
    std::optional<qint64> span;
    QString path;
    int width = 1200;
    int height = 700;
};

// Whether the arguments (after the program name) ask for a render.
bool IsRenderCommand(const QStringList& arguments);
// "--render time|frequency|text|summary --out FILE.png|FILE.pdf [--offset K] [--span N] PATH";
// nullopt with *error set when the arguments are not that.
std::optional<RenderRequest> ParseRenderArguments(const QStringList& arguments, QString* error);
// Opens the recording, lays the page out as the window would and writes the file. The
// exit code: 0 written, 1 the recording or the file failed.
int RunRender(const RenderRequest& request);

}  // namespace korvane
