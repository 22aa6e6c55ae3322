// The settings' part of the description file: sections "System", "Graph", "Data" (beside
// the data set's own keys) and "Comments". Every value written here reads back equal.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "datasource/dataset.h"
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

// A description copied from read-only media must still take the viewer's changes.
void MakeWritable(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && (info.st_mode & S_IWUSR) == 0) {
        chmod(path.c_str(), (info.st_mode & 07777) | S_IWUSR);
    }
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
    Caption = "Korvane - " + BddFileName;
}

bool Globals::WriteDescriptionFile() {
    if (BddFileName.empty()) {
        return false;
    }
    MakeWritable(BddFileName);
    bool written = false;
    {
        IniIo ini(BddFileName);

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

        written = ini.Update();
    }
    if (m_dataSet) {
        written = m_dataSet->WriteIniFile(BddFileName) && written;
    }
    return written;
}

}  // namespace korvane
