#include "cli/clicommon.h"

#include <CLI/CLI.hpp>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "datasource/cordaleexception.h"
#include "datasource/filedataset.h"
#include "ini/inifile.h"

namespace korvane::cli {

namespace fs = std::filesystem;

namespace {

bool IsRegularFile(const fs::path& path) {
    std::error_code error;
    return fs::is_regular_file(path, error);
}

bool HasDescriptionExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    for (char& c : extension) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return extension == ".bdd";
}

fs::path WithExtension(fs::path path, const char* extension) {
    return path.replace_extension(extension);
}

}  // namespace

void SetAction(CLI::App& command, CliContext& context, std::function<int()> action) {
    command.callback([&context, action = std::move(action)] { context.exitCode = action(); });
}

int UsageError(const CLI::App& command, const std::string& message) {
    std::fprintf(stderr, "korvane-cli: %s\n%s", message.c_str(), command.help().c_str());
    return kExitUsage;
}

int DataError(const std::string& message) {
    std::fprintf(stderr, "korvane-cli: %s\n", message.c_str());
    return kExitDataError;
}

int OpenDataSource(const std::string& path, std::optional<int> source, OpenedSource& opened) {
    const fs::path given(path);
    fs::path description;
    fs::path data;
    if (HasDescriptionExtension(given)) {
        description = given;
        if (IsRegularFile(WithExtension(given, ".bin"))) {
            data = WithExtension(given, ".bin");
        } else if (IsRegularFile(WithExtension(given, ".wav"))) {
            data = WithExtension(given, ".wav");
        } else {
            IniFile ini(description.string());
            ini.SetSection("Data");
            const fs::path named(ini.ReadString("File Name", ""));
            data = named.empty()         ? WithExtension(given, ".bin")
                   : named.is_relative() ? given.parent_path() / named
                                         : named;
        }
    } else {
        data = given;
        description = WithExtension(given, ".bdd");
    }

    int kind = kSourceDiskFile;
    if (source) {
        kind = *source;
    } else {
        IniFile ini(description.string());
        ini.SetSection("System");
        kind = ini.ReadInt("Source", kSourceDiskFile);
    }
    if (kind < 0 || kind >= kSourceKinds) {
        return DataError("unknown source kind " + std::to_string(kind) + " in " +
                         description.string());
    }
    if (kind != kSourceDiskFile) {
        return DataError("source kind " + std::to_string(kind) + " is not supported yet");
    }

    auto dataSet = std::make_unique<FileDataSet>();
    dataSet->ReadIniFile(description.string());
    dataSet->SetFileName(data.string());
    try {
        dataSet->SetEnabled(true);
    } catch (const CordaleException& e) {
        return DataError("Can't open data source! " + data.string() + ": " + e.what());
    }
    if (!dataSet->GetEnabled()) {
        return DataError("Can't open data source! " + data.string());
    }
    opened.dataSet = std::move(dataSet);
    opened.source = kind;
    opened.dataPath = data.string();
    opened.descriptionPath = description.string();
    return kExitOk;
}

}  // namespace korvane::cli
