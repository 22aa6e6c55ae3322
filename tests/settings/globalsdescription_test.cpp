/*
 * Checks that the description file round-trips through the settings object, and checks the other
 * file-handling rules. SetEveryDescriptionField moves the fields off their start values,
 * WriteDescriptionFile saves them, a fresh StartDetached instance reads them back with
 * ReadDescriptionFile, and DescriptionFields turns both objects into maps of text so a single
 * comparison covers every field. Other tests feed in hand-written files, shrink the comment list,
 * mix in a data set's keys, and check DspBoard's list of board names.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <map>

#include "datasource/dataset.h"
#include "datasource/vitapacketfiledataset.h"
#include "globalsfixture.h"
#include "settings/dspboard.h"
#include "settings/iniio.h"

namespace korvane {
namespace {

using test::GlobalsTest;
using test::TempFolder;

// std::to_chars with no format writes the shortest text that parses back to the very same double.
// Any difference in the bits therefore shows up in the text, which std::to_string (six decimals)
// would hide: 1.0/3 gives "0.3333333333333333", where to_string gives "0.333333".
std::string Exact(double value) {
    char buffer[64];
    return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

// Every field the description file holds, as text that differs whenever the values do.
std::map<std::string, std::string> DescriptionFields(const Globals& g) {
    // A map of name to text compares every field at once, and a failed EXPECT_EQ prints both maps,
    // so the field that differs can be found.
    std::map<std::string, std::string> f;
    f["Update Rate"] = std::to_string(g.UpdateRate);
    f["Board Type"] = std::to_string(g.BoardType);
    f["Target"] = std::to_string(g.Target);
    f["Active Page"] = std::to_string(g.ActivePage);
    f["Active Time Page"] = std::to_string(g.ActiveTimePage);
    f["Active Frequency Page"] = std::to_string(g.ActiveFrequencyPage);
    f["Source"] = std::to_string(g.Source);
    f["Server Slot Name"] = g.ServerSlotName;
    f["Graph Enable"] = std::to_string(g.GraphEnable);
    // Both graphs have the same GraphParms fields, so one loop fills them and tells them apart
    // with a "time " or "fft " prefix on each key.
    const GraphParms* graphs[] = {&g.TimeGraph, &g.FftGraph};
    for (int i = 0; i < 2; ++i) {
        const GraphParms& p = *graphs[i];
        const std::string n = i == 0 ? "time " : "fft ";
        f[n + "limits"] = std::to_string(p.LowerLimit) + " " + std::to_string(p.UpperLimit);
        f[n + "scales"] = std::to_string(p.XAxisScale) + " " + std::to_string(p.YAxisScale) + " " +
                          std::to_string(p.YAxisScaling);
        f[n + "cursor"] = std::to_string(p.CursorMode);
    }
    f["FFT Window"] = std::to_string(g.FftGraph.Window);
    f["FFT Alpha"] = Exact(g.FftGraph.Alpha);
    f["FFT Points"] = std::to_string(g.FftGraph.Points);
    f["FFT Average"] = std::to_string(g.FftAverage) + " " + std::to_string(g.FftGraph.Average);
    for (int i = 0; i < 4; ++i) {
        f["Extent" + std::to_string(i)] = Exact(g.FftGraph.Extents[static_cast<std::size_t>(i)]);
    }
    f["Leap"] = Exact(g.Leap);
    f["NullDataValue"] = Exact(g.NullDataValue);
    f["Harmonics"] = std::to_string(g.Harmonics) + " " + std::to_string(g.BinsPerHarmonic);
    f["Digital View"] =
        std::to_string(g.EnableDigitalView) + " " + std::to_string(g.DigitalViewChannel);
    // Joining with "|" makes a change to any one title, including its spaces or quotes, change the
    // joined text.
    f["Titles"] = g.TimeTitle + "|" + g.TimeSubtitle + "|" + g.ConstellationTitle + "|" +
                  g.ConstellationSubtitle + "|" + g.FftTitle + "|" + g.FftSubtitle + "|" +
                  g.CfftTitle + "|" + g.CfftSubtitle;
    f["Current Offset"] = Exact(g.CurrentOffset);
    f["Data Span"] = Exact(g.DataSpan);
    f["Data Format"] = g.DataFormat;
    f["Address Format"] = std::to_string(g.AddressFormat);
    f["Enable Scaling"] = std::to_string(g.EnableScaling);
    f["Input Span"] = Exact(g.InputSpan);
    f["Units"] = g.Units;
    f["Break"] = Exact(g.Break);
    f["Criteria"] = std::to_string(g.Criteria) + " " + Exact(g.CriteriaThreshold);
    f["Dc Offset"] = Exact(g.DcOffset);
    f["Seams"] = std::to_string(g.AnnotateSeams) + " " + std::to_string(g.SeamSize);
    f["Size"] = std::to_string(g.Size);
    f["Spectrum flags"] =
        std::to_string(g.KeepDc) + std::to_string(g.ImMode) + std::to_string(g.PowerSpectrum);
    std::string comments;
    for (const std::string& line : g.Comments) {
        // The brackets keep empty and indented lines visible: {"a", ""} gives "[a][]" and {"a"}
        // gives "[a]", so a lost blank line still fails the test.
        comments += "[" + line + "]";
    }
    f["Comments"] = comments;
    f["SeeAlso"] = g.SeeAlso;
    f["Binary To Text Format"] = g.BinaryToTextFormat;
    return f;
}

// Chooses values that test the file format, not just change the fields: a Leap above 32 bits, a
// tiny negative NullDataValue, titles with "=", quotes or outer spaces, an empty Units, and
// comment lines that are empty, indented or hold "=".
void SetEveryDescriptionField(Globals& g) {
    g.UpdateRate = 4;
    g.BoardType = 3;
    g.Target = 2;
    g.ActivePage = 1;
    g.ActiveTimePage = 2;
    g.ActiveFrequencyPage = 1;
    g.Source = 4;
    g.ServerSlotName = "Lab Slot";
    // Both halves of the 64-bit mask are set, so a reader that kept only the low 32 bits would
    // give 5 and fail.
    g.GraphEnable = 0xFFFFFFFF00000005ull;
    g.TimeGraph.LowerLimit = -1000;
    g.TimeGraph.UpperLimit = 2000;
    g.TimeGraph.YAxisScaling = 1;
    g.TimeGraph.XAxisScale = 1;
    g.TimeGraph.YAxisScale = 1;
    g.TimeGraph.CursorMode = 2;
    g.FftGraph.Window = 4;
    g.FftGraph.Alpha = 0.16;
    g.FftGraph.Points = 7;
    g.FftAverage = 8;
    g.FftGraph.Average = 8;
    g.FftGraph.LowerLimit = -120;
    g.FftGraph.UpperLimit = -10;
    g.FftGraph.YAxisScaling = 1;
    g.FftGraph.XAxisScale = 0;
    g.FftGraph.YAxisScale = 0;
    // 1.0/3 has no short decimal form; it reads back equal only if the writer keeps enough digits.
    g.FftGraph.Extents = {0.1, 0.45, 1.0 / 3, 0.9};
    g.FftGraph.CursorMode = 1;
    g.Leap = 3000000000.0;  // beyond 32 bits
    g.NullDataValue = -1e-30;
    g.Harmonics = 9;
    g.BinsPerHarmonic = 3;
    g.EnableDigitalView = true;
    g.DigitalViewChannel = 3;
    g.TimeTitle = "Run = 1";
    g.TimeSubtitle = " ADC A ";
    g.ConstellationTitle = "IQ";
    g.ConstellationSubtitle = "\"raw\"";
    g.FftTitle = "Spectrum";
    g.FftSubtitle = "Hann";
    g.CfftTitle = "Complex";
    g.CfftSubtitle = "sub";
    g.CurrentOffset = 123456789012.0;
    g.DataSpan = 2500;
    g.DataFormat = "%8.3e";
    g.AddressFormat = 1;
    g.EnableScaling = false;
    g.InputSpan = 2000;
    g.Units = "";
    g.Break = 12.5;
    g.Criteria = 3;
    g.CriteriaThreshold = 80.5;
    g.DcOffset = -0.25;
    g.AnnotateSeams = true;
    g.SeamSize = 4096;
    g.Size = 65536;
    g.KeepDc = false;
    g.ImMode = true;
    g.PowerSpectrum = true;
    g.Comments = {"first", "", "  indented", "a=b"};
    g.SeeAlso = "../docs/run1.txt";
    g.BinaryToTextFormat = "%+.3f\t";
}

TEST_F(GlobalsTest, EveryDescriptionFieldReadsBackEqual) {
    const std::string path = FilePath("Round Trip.bdd");
    Globals& written = StartDetached();
    SetEveryDescriptionField(written);
    written.BddFileName = path;
    ASSERT_TRUE(written.WriteDescriptionFile());
    const auto expected = DescriptionFields(written);
    // This only proves that at least one field differs from a fresh start's value; the maps are
    // compared as a whole.
    ASSERT_NE(expected, DescriptionFields(StartDetached()));  // every field was changed

    Globals& read = StartDetached();
    read.BddFileName = path;
    read.ReadDescriptionFile();
    EXPECT_EQ(DescriptionFields(read), expected);
    // Reading a description also sets the caption to "Korvane - " followed by the file's path.
    EXPECT_EQ(read.Caption, "Korvane - " + path);
    EXPECT_EQ(read.Dsp().BoardType(), 3);
    EXPECT_EQ(read.Dsp().Target(), 2);
    EXPECT_NE(dynamic_cast<VitaPacketFileDataSet*>(read.GetDataSet()), nullptr);  // Source 4

    // Reading is not writing: the file is exactly as it was saved.
    const std::string saved = TempFolder::Read(path);
    // A second read must leave the file's bytes unchanged.
    read.ReadDescriptionFile();
    EXPECT_EQ(TempFolder::Read(path), saved);
}

// Uses a lower-case section name and spaces around "=", and gives values the reader has to bend or
// refuse.
TEST_F(GlobalsTest, ReadsHandWrittenDescriptionsLeniently) {
    const std::string path = FilePath("hand.bdd");
    Folder().Write("hand.bdd",
                   "[system]\n"
                   "Height = 300\nWidth=400\nTop=10\nLeft=20\n"
                   "Source=300\n"
                   "[Graph]\n"
                   "FFT Alpha=abc\n"
                   "Leap=0x20\n"
                   "Lower Limit=-100.9\n"
                   "Upper Limit=99.9\n"
                   "Graph Enable=5\n"
                   "Graph Enable_=-1\n"
                   "NullDataValue=\n"
                   "Harmonics=2147483647\n"
                   "[Data]\n"
                   "Enable Scaling=2\n"
                   "Data Span=1e3\n"
                   "Number of Channels=3\n"
                   "[Comments]\n"
                   "CommentLines=2\n"
                   "CommentLine0=one\n"
                   "CommentLine1=two\n"
                   "CommentLine2=stale\n");
    Globals& g = StartDetached();
    g.BddFileName = path;
    g.ReadDescriptionFile();
    // "abc" is no number, so Alpha takes 0.01 instead.
    EXPECT_EQ(g.FftGraph.Alpha, 0.01);
    // The "0x" prefix is read as hexadecimal: 0x20 is 32.
    EXPECT_EQ(g.Leap, 32);
    // Fractions are cut toward zero, -100.9 to -100 and 99.9 to 99.
    EXPECT_EQ(g.TimeGraph.LowerLimit, -100);
    EXPECT_EQ(g.TimeGraph.UpperLimit, 99);
    // "Graph Enable" gives the low 32 bits (5) and "Graph Enable_" the high ones; -1 sets all 32
    // of them.
    EXPECT_EQ(g.GraphEnable, 0xFFFFFFFF00000005ull);
    // An empty NullDataValue gives 0.0001234567, and a missing Units gives "mV".
    EXPECT_EQ(g.NullDataValue, 0.0001234567);
    // 2147483647 is capped to 1 << 22.
    EXPECT_EQ(g.Harmonics, 1 << 22);  // as many as the FFT options take, not 8 GB of bins
    // Any nonzero Enable Scaling counts as true, and "1e3" is accepted as 1000.
    EXPECT_TRUE(g.EnableScaling);
    EXPECT_EQ(g.DataSpan, 1000);
    EXPECT_EQ(g.Units, "mV");
    // CommentLines bounds the read, so CommentLine2 is ignored.
    EXPECT_EQ(g.Comments, (std::vector<std::string>{"one", "two"}));
    // Source=300 is out of range and becomes 255, so no data set is made and Number of Channels is
    // not applied.
    EXPECT_EQ(g.Source, 255);  // no kind: no data set
    EXPECT_EQ(g.GetDataSet(), nullptr);
    EXPECT_EQ(std::vector<int>({g.FormHeight, g.FormWidth, g.FormTop, g.FormLeft}),
              std::vector<int>({300, 400, 10, 20}));

    // Without a height the placement stays as it was.
    Folder().Write("hand.bdd", "[System]\nHeight=0\nWidth=400\n");
    g.FormWidth = 520;
    g.ReadDescriptionFile();
    EXPECT_EQ(g.FormWidth, 520);
}

TEST_F(GlobalsTest, ShorterCommentsLeaveOldLinesThatReadersIgnore) {
    const std::string path = FilePath("comments.bdd");
    Globals& g = StartDetached();
    g.BddFileName = path;
    g.Source = 9;  // no data set: only the settings' keys
    g.Comments = {"a", "b", "c", "d", "e"};
    ASSERT_TRUE(g.WriteDescriptionFile());
    g.Comments = {"x", "y", "z"};
    ASSERT_TRUE(g.WriteDescriptionFile());
    const std::string text = TempFolder::Read(path);
    EXPECT_NE(text.find("CommentLine3=d\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CommentLine4=e\n"), std::string::npos) << text;
    EXPECT_NE(text.find("CommentLines=3\n"), std::string::npos) << text;
    g.ReadDescriptionFile();
    EXPECT_EQ(g.Comments, (std::vector<std::string>{"x", "y", "z"}));
}

// The settings' keys and the data set's keys end up in one file, in the engine's order.
TEST_F(GlobalsTest, DescriptionHoldsTheDataSetKeysToo) {
    const std::string path = FilePath("both.bdd");
    Globals& g = StartDetached();
    g.BddFileName = path;
    // Kind 0 makes a data set, whose own keys such as Number of Channels are written into the same
    // file.
    ASSERT_TRUE(g.CreateDataSet(0));
    g.GetDataSet()->SetChannels(4);
    g.InputSpan = 10;
    ASSERT_TRUE(g.WriteDescriptionFile());

    Globals& again = StartDetached();
    again.BddFileName = path;
    again.ReadDescriptionFile();
    ASSERT_NE(again.GetDataSet(), nullptr);
    EXPECT_EQ(again.GetDataSet()->GetChannels(), 4);
    EXPECT_EQ(again.InputSpan, 10);
    const std::string text = TempFolder::Read(path);
    // The settings' keys come before the data set's keys, as shown by Input Span appearing ahead
    // of Number of Channels.
    EXPECT_LT(text.find("Input Span=10\n"), text.find("Number of Channels=4\n")) << text;
}

TEST(DspBoard, ListsNoneFirstAndEndsWithItsMarker) {
    // The "stale" entry checks that FillBoardNames replaces the list rather than adding to it.
    std::vector<std::string> names{"stale"};
    DspBoard().FillBoardNames(names);
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names.front(), "None");
    EXPECT_EQ(names.back(), DspBoard::kEndOfList);
    // BoardNameCount counts the end marker as well as "None".
    EXPECT_EQ(static_cast<int>(names.size()), DspBoard::BoardNameCount());
}

}  // namespace
}  // namespace korvane
