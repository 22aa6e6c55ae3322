// The settings' part of the description file: sections "System", "Graph", "Data" (beside
// the data set's own keys) and "Comments". Every value written here reads back equal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <limits>

#include "datasource/dataset.h"
#include "ini/inifile.h"
#include "settings/dspboard.h"
#include "settings/globals.h"
#include "settings/iniio.h"

namespace korvane {

namespace {

// An edited file can claim any number of comment lines; more than this is no comment.
constexpr std::int32_t kMaxCommentLines = 1000000;
// As many harmonics as the FFT options take. The analysis keeps a bin per harmonic, so
// an edited "Harmonics=2147483647" would otherwise ask for 8 GB when the page is shown.
constexpr std::int32_t kMaxHarmonics = 1 << 22;

// Axis limits are stored as numbers and kept as whole numbers, truncated toward zero.
std::int32_t ReadLimit(const IniIo& ini, std::string_view key, std::int32_t defaultValue) {
    const double value = std::trunc(ini.Read(key, static_cast<double>(defaultValue)));
    return static_cast<std::int32_t>(
        std::clamp(value, static_cast<double>(std::numeric_limits<std::int32_t>::min()),
                   static_cast<double>(std::numeric_limits<std::int32_t>::max())));
}

// Leap is read as an int (so "0x20" works) and written as a float; a whole number beyond
// 32 bits, which only the float form can hold, is taken from that form.
double ReadLeap(const IniIo& ini) {
    constexpr std::int32_t kNoInt = std::numeric_limits<std::int32_t>::min();
    const std::int32_t leap = ini.Read("Leap", kNoInt);
    if (leap != kNoInt) {
        return leap;
    }
    return std::trunc(ini.Read("Leap", 10.0));
}

std::uint8_t ToSourceKind(std::int32_t kind) {
    return kind >= 0 && kind <= 255 ? static_cast<std::uint8_t>(kind) : std::uint8_t{255};
}

// Why the description at path must not be replaced, or empty. A file nobody may write
// (a description made read-only, or copied from read-only media) stays as it is, also
// for a user whom the system would let write it; so does anything but a plain file.
std::string WriteRefusal(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        return {};  // not there yet: it is created
    }
    if (!S_ISREG(info.st_mode)) {
        return "not a plain file";
    }
    if ((info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        return "read-only";
    }
    if (faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0) {
        return std::strerror(errno);
    }
    return {};
}

// Whether a description's "File Name" text names the data file: a relative name is
// read from the description's folder, as a person writing it means it.
bool NamesDataFile(const std::string& written, const std::string& bddFileName,
                   const std::string& dataFile) {
    namespace fs = std::filesystem;
    if (written.empty() || dataFile.empty()) {
        return false;
    }
    fs::path path(written);
    if (path.is_relative()) {
        path = fs::path(bddFileName).parent_path() / path;
    }
    std::error_code error;
    if (fs::equivalent(path, dataFile, error)) {
        return true;
    }
    const fs::path left = fs::weakly_canonical(path, error);
    if (error) {
        return false;
    }
    const fs::path right = fs::weakly_canonical(dataFile, error);
    return !error && left == right;
}

}  // namespace

void Globals::ReadDescriptionFile() {
    {
        IniIo ini(BddFileName);

        ini.Section = "System";
        UpdateRate = ini.Read("Update Rate", 2);
        BoardType = ini.Read("Board Type", 0);
        Target = ini.Read("Target", 0);
        ActivePage = ini.Read("Active Page", 0);
        ActiveTimePage = ini.Read("Active Time Page", 0);
        ActiveFrequencyPage = ini.Read("Active Frequency Page", 0);
        Source = ToSourceKind(ini.Read("Source", 0));
        ServerSlotName = ini.Read("Server Slot Name", "");
        if (ini.Read("Height", 0) != 0) {
            FormHeight = ini.Read("Height", FormHeight);
            FormWidth = ini.Read("Width", FormWidth);
            FormTop = ini.Read("Top", FormTop);
            FormLeft = ini.Read("Left", FormLeft);
        }

        ini.Section = "Graph";
        GraphEnable = static_cast<std::uint64_t>(ini.Read("Graph Enable", std::int64_t{-1}));
        TimeGraph.LowerLimit = ReadLimit(ini, "Lower Limit", -32767);
        TimeGraph.UpperLimit = ReadLimit(ini, "Upper Limit", 32767);
        TimeGraph.YAxisScaling = ini.Read("Y Axis Scaling", 0);
        TimeGraph.XAxisScale = ini.Read("X Axis Scale", 0);
        TimeGraph.YAxisScale = ini.Read("Y Axis Scale", 0);
        TimeGraph.CursorMode = ini.Read("Cursor Mode", 0);
        FftGraph.Window = ini.Read("FFT Window", 2);
        FftGraph.Alpha = ini.Read("FFT Alpha", 0.01);
        FftGraph.Points = ini.Read("FFT Points", 5);
        FftAverage = ini.Read("FFT Average", 1);
        FftGraph.Average = FftAverage;
        FftGraph.LowerLimit = ReadLimit(ini, "FFT Lower Limit", -150);
        FftGraph.UpperLimit = ReadLimit(ini, "FFT Upper Limit", 0);
        FftGraph.YAxisScaling = ini.Read("FFT Y Axis Scaling", 0);
        FftGraph.XAxisScale = ini.Read("FFT X Axis Scale", 1);
        FftGraph.YAxisScale = ini.Read("FFT Y Axis Scale", 1);
        FftGraph.Extents[0] = ini.Read("FFT Left Extent", 0.0);
        FftGraph.Extents[1] = ini.Read("FFT Right Extent", 0.0);
        FftGraph.Extents[2] = ini.Read("FFT Left Extent1", 0.0);
        FftGraph.Extents[3] = ini.Read("FFT Right Extent1", 0.0);
        FftGraph.CursorMode = ini.Read("FFT Cursor Mode", 0);
        Leap = ReadLeap(ini);
        NullDataValue = ini.Read("NullDataValue", 0.0001234567);
        Harmonics = std::clamp(ini.Read("Harmonics", 6), 0, kMaxHarmonics);
        BinsPerHarmonic = ini.Read("BinsPerHarmonic", 2);
        EnableDigitalView = ini.Read("Enable Digital View", false);
        DigitalViewChannel = ini.Read("Digital View Channel", 0);
        TimeTitle = ini.Read("TimeTitle", "");
        ConstellationTitle = ini.Read("ConstellationTitle", "");
        FftTitle = ini.Read("FftTitle", "");
        CfftTitle = ini.Read("CfftTitle", "");
        TimeSubtitle = ini.Read("TimeSubtitle", "");
        ConstellationSubtitle = ini.Read("ConstellationSubtitle", "");
        FftSubtitle = ini.Read("FftSubtitle", "");
        CfftSubtitle = ini.Read("CfftSubtitle", "");

        ini.Section = "Data";
        CurrentOffset = ini.Read("Current Offset", 0.0);
        DataSpan = ini.Read("Data Span", 10000.0);
        DataFormat = ini.Read("Data Format", "%11.1f");
        AddressFormat = ini.Read("Address Format", 0);
        EnableScaling = ini.Read("Enable Scaling", true);
        InputSpan = ini.Read("Input Span", 0.0);
        Units = ini.Read("Units", "mV");
        Break = ini.Read("Break", 100.0);
        Criteria = ini.Read("Criteria", 0);
        CriteriaThreshold = ini.Read("Criteria Threshold", 75.0);
        DcOffset = ini.Read("Dc Offset", 0.0);
        AnnotateSeams = ini.Read("Annotate Seams", false);
        SeamSize = ini.Read("Seam Size", 16384);
        Size = ini.Read("Size", 0);
        KeepDc = ini.Read("Keep Dc", true);
        ImMode = ini.Read("Im Mode", false);
        PowerSpectrum = ini.Read("Power Spectrum", false);

        ini.Section = "Comments";
        Comments.clear();
        const std::int32_t lines = std::clamp(ini.Read("CommentLines", 0), 0, kMaxCommentLines);
        for (std::int32_t i = 0; i < lines; ++i) {
            Comments.push_back(ini.Read("CommentLine" + std::to_string(i), ""));
        }
        SeeAlso = ini.Read("SeeAlso", "");
        BinaryToTextFormat = ini.Read("Binary To Text Format", "% 11.6f ");
    }

    if (!m_dataSet) {
        CreateDataSet(Source);
    }
    if (m_dataSet) {
        m_dataSet->ReadIniFile(BddFileName);
    }
    m_dsp->Select(BoardType, Target);
    Caption = CaptionFor(BddFileName);
    MarkDescriptionInStep();
}

bool Globals::WriteDescriptionFile() {
    m_descriptionSaveError.clear();
    if (BddFileName.empty()) {
        m_descriptionSaveError = "cannot save the description: it has no file name";
        return false;
    }
    if (const std::string refusal = WriteRefusal(BddFileName); !refusal.empty()) {
        m_descriptionSaveError = "cannot save " + BddFileName + ": " + refusal;
        return false;
    }
    bool written = false;
    int error = 0;
    {
        IniIo ini(BddFileName);
        IniFile& engine = ini.Engine();
        engine.SetSection("Data");
        const std::string dataFileAsWritten = engine.ReadString("File Name", "");
        WriteDescriptionValues(ini);
        if (m_dataSet) {
            m_dataSet->WriteIniValues(engine);
            // A name the person wrote ("run1.bin" beside its description) stays as they
            // wrote it while it names the same file; the full path goes in otherwise.
            if (NamesDataFile(dataFileAsWritten, BddFileName, m_dataSet->GetFileName())) {
                engine.SetSection("Data");
                engine.WriteString("File Name", dataFileAsWritten);
            }
        }
        errno = 0;
        written = ini.Update();
        error = errno;
    }
    if (!written) {
        m_descriptionSaveError = "cannot save " + BddFileName +
                                 (error != 0 ? ": " + std::string(std::strerror(error)) : "");
        return false;
    }
    MarkDescriptionInStep();
    return true;
}

bool Globals::SaveChangedDescription(bool createMissing) {
    if (BddFileName.empty()) {
        return true;
    }
    const bool missing = createMissing && !std::filesystem::exists(BddFileName);
    if (!missing && !DescriptionChanged()) {
        return true;
    }
    return WriteDescriptionFile();
}

bool Globals::DescriptionChanged() const {
    return DescriptionValues() != m_descriptionInStep;
}

void Globals::MarkDescriptionInStep() {
    m_descriptionInStep = DescriptionValues();
}

std::string Globals::DescriptionValues() const {
    IniIo ini;
    WriteDescriptionValues(ini);
    if (m_dataSet) {
        m_dataSet->WriteIniValues(ini.Engine());
    }
    return ini.Engine().SaveText();
}

void Globals::WriteDescriptionValues(IniIo& ini) const {
    ini.Section = "System";
    ini.Write("Update Rate", UpdateRate);
    ini.Write("Board Type", BoardType);
    ini.Write("Target", Target);
    ini.Write("Active Page", ActivePage);
    ini.Write("Active Time Page", ActiveTimePage);
    ini.Write("Active Frequency Page", ActiveFrequencyPage);
    ini.Write("Source", static_cast<std::int32_t>(Source));
    ini.Write("Server Slot Name", ServerSlotName);

    ini.Section = "Graph";
    ini.Write("Graph Enable", static_cast<std::int64_t>(GraphEnable));
    ini.Write("Lower Limit", TimeGraph.LowerLimit);
    ini.Write("Upper Limit", TimeGraph.UpperLimit);
    ini.Write("Y Axis Scaling", TimeGraph.YAxisScaling);
    ini.Write("X Axis Scale", TimeGraph.XAxisScale);
    ini.Write("Y Axis Scale", TimeGraph.YAxisScale);
    ini.Write("Cursor Mode", TimeGraph.CursorMode);
    ini.Write("FFT Window", FftGraph.Window);
    ini.Write("FFT Alpha", FftGraph.Alpha);
    ini.Write("FFT Points", FftGraph.Points);
    ini.Write("FFT Lower Limit", FftGraph.LowerLimit);
    ini.Write("FFT Upper Limit", FftGraph.UpperLimit);
    ini.Write("FFT Y Axis Scaling", FftGraph.YAxisScaling);
    ini.Write("FFT X Axis Scale", FftGraph.XAxisScale);
    ini.Write("FFT Y Axis Scale", FftGraph.YAxisScale);
    ini.Write("FFT Left Extent", FftGraph.Extents[0]);
    ini.Write("FFT Right Extent", FftGraph.Extents[1]);
    ini.Write("FFT Left Extent1", FftGraph.Extents[2]);
    ini.Write("FFT Right Extent1", FftGraph.Extents[3]);
    ini.Write("FFT Cursor Mode", FftGraph.CursorMode);
    ini.Write("FFT Average", FftAverage);
    ini.Write("Leap", Leap);
    ini.Write("NullDataValue", NullDataValue);
    ini.Write("Harmonics", Harmonics);
    ini.Write("BinsPerHarmonic", BinsPerHarmonic);
    ini.Write("Enable Digital View", EnableDigitalView);
    ini.Write("Digital View Channel", DigitalViewChannel);
    ini.Write("TimeTitle", TimeTitle);
    ini.Write("ConstellationTitle", ConstellationTitle);
    ini.Write("FftTitle", FftTitle);
    ini.Write("CfftTitle", CfftTitle);
    ini.Write("TimeSubtitle", TimeSubtitle);
    ini.Write("ConstellationSubtitle", ConstellationSubtitle);
    ini.Write("FftSubtitle", FftSubtitle);
    ini.Write("CfftSubtitle", CfftSubtitle);

    ini.Section = "Data";
    ini.Write("Current Offset", CurrentOffset);
    ini.Write("Data Span", DataSpan);
    ini.Write("Data Format", DataFormat);
    ini.Write("Address Format", AddressFormat);
    ini.Write("Enable Scaling", EnableScaling);
    ini.Write("Input Span", InputSpan);
    ini.Write("Units", Units);
    ini.Write("Break", Break);
    ini.Write("Criteria", Criteria);
    ini.Write("Criteria Threshold", CriteriaThreshold);
    ini.Write("Dc Offset", DcOffset);
    ini.Write("Annotate Seams", AnnotateSeams);
    ini.Write("Seam Size", SeamSize);
    ini.Write("Size", Size);
    ini.Write("Keep Dc", KeepDc);
    ini.Write("Im Mode", ImMode);
    ini.Write("Power Spectrum", PowerSpectrum);

    // Lines past the count, left by an earlier save with more lines, stay in the file;
    // readers stop at the count.
    ini.Section = "Comments";
    ini.Write("CommentLines", static_cast<std::int32_t>(Comments.size()));
    for (std::size_t i = 0; i < Comments.size(); ++i) {
        ini.Write("CommentLine" + std::to_string(i), Comments[i]);
    }
    ini.Write("SeeAlso", SeeAlso);
    ini.Write("Binary To Text Format", BinaryToTextFormat);
}

}  // namespace korvane
