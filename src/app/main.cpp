#include "viewer/qtuserinterface.h"
#include "viewer/sourceform.h"

#include <QApplication>
#include <QStringList>

#include <cstdio>
#include <string>

#include "datasource/dataset.h"
#include "settings/globals.h"

namespace {

// korvane --source-dialog [FILE]: the data source dialog on its own, for trying it out
// before the main window exists. The settings start as the viewer's do (user store,
// command-line file), and are written back when it closes.
int RunSourceDialog(const QStringList& arguments) {
    korvane::StartupOptions options;
    if (arguments.size() > 2) {
        options.Arguments.push_back(arguments.at(2).toStdString());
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
    QApplication app(argc, argv);
    QApplication::setApplicationName("Korvane");
    QApplication::setOrganizationName("Zentarel");
    korvane::QtUserInterface ui;
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1 && arguments.at(1) == "--source-dialog") {
        return RunSourceDialog(arguments);
    }
    return 0;
}
