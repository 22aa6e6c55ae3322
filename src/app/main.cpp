// The viewer's entry point: the settings first (they decide what opens), then the main
// window and the event loop; with --render, one page drawn to a file without a display;
// with --source-dialog, the data source dialog on its own.
#include <QStringList>

#include <cstdio>
#include <string>

#include "app/form1.h"
#include "app/korvaneapplication.h"
#include "app/render.h"
#include "datasource/dataset.h"
#include "settings/globals.h"
#include "viewer/filenametext.h"
#include "viewer/korvanelogo.h"
#include "viewer/qtuserinterface.h"
#include "viewer/sourceform.h"
#include "viewer/splashform.h"

namespace {

// korvane --source-dialog [FILE]: the data source dialog on its own, for trying it out
// apart from the main window. The settings start as the viewer's do (user store,
// command-line file), and are written back when it closes.
int RunSourceDialog(const QStringList& arguments) {
    korvane::StartupOptions options;
    if (arguments.size() > 1) {
        options.Arguments.push_back(korvane::FileNameFromQt(arguments.at(1)));
    }
    korvane::Globals::SetStartupOptions(options);
    int result = 0;
    {
        korvane::Globals& globals = korvane::Globals::Instance();
        korvane::TSourceForm form;
        bool exited = false;
        QObject::connect(&form, &korvane::TSourceForm::ExitRequested, [&exited] { exited = true; });
        const bool viewed = form.exec() == QDialog::Accepted;
        korvane::DataSet* dataSet = globals.GetDataSet();
        if (viewed && dataSet != nullptr) {
            std::printf("View: %s, %lld frames, description %s\n", dataSet->GetFileName().c_str(),
                        static_cast<long long>(dataSet->SampleCount()),
                        globals.BddFileName.c_str());
        } else {
            std::printf("%s\n", exited ? "Exit" : "Cancel");
            result = 1;
        }
    }
    korvane::Globals::Release();
    return result;
}

}  // namespace

int main(int argc, char* argv[]) {
    // File names are bytes: they go through the text of the arguments unchanged.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) {
        arguments << korvane::FileNameToQt(argv[i]);
    }
    const bool render = korvane::IsRenderCommand(arguments);
    if (render && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // A render needs no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    korvane::KorvaneApplication app(argc, argv);
    korvane::QtUserInterface ui;

    if (render) {
        QString error;
        const auto request = korvane::ParseRenderArguments(arguments, &error);
        if (!request) {
            std::fprintf(stderr,
                         "korvane: %s\nusage: korvane --render time|frequency|text|summary "
                         "--out FILE.png|FILE.pdf [--offset K] [--span N] PATH\n",
                         korvane::FileNameFromQt(error).c_str());
            return 2;
        }
        return korvane::RunRender(*request);
    }
    if (!arguments.isEmpty() && arguments.front() == QLatin1String("--source-dialog")) {
        return RunSourceDialog(arguments);
    }

    korvane::StartupOptions options;
    for (const QString& argument : arguments) {
        options.Arguments.push_back(korvane::FileNameFromQt(argument));
    }
    korvane::Globals::SetStartupOptions(options);
    if (korvane::Globals::Instance().SplashEnable) {
        // Frees itself when its timer closes it. The window system maps and exposes it only
        // through the event queue, and the main window is built before the event loop runs:
        // this one pass puts the splash on screen during that time. No recording is read
        // here, so there is nothing a job could do instead.
        auto* splash = new korvane::TSplashForm;
        splash->show();
        splash->repaint();
        QApplication::processEvents();
    }
    QApplication::setApplicationDisplayName(QStringLiteral("Korvane Binary File Viewer"));
    QApplication::setWindowIcon(korvane::KorvaneIcon());

    korvane::TForm1 form;
    if (form.IsTerminating()) {
        return 0;
    }
    form.show();
    return app.exec();
}
