/*
 * Tests how the settings open a recording. They check which file is read as the data (a ".bin"
 * beside, a ".wav", or the name itself), how its description is found, when a bad description is
 * refused, and what the view, scaling, history and annotations become afterwards. Every test runs
 * through the fixture in its own current folder. It starts the settings either fresh from options
 * or detached, so that no store and no description is written. The singleton is released between
 * tests.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include "datasource/dataset.h"

#include "globalsfixture.h"
#include "settings/annotationinfo.h"
#include "settings/opencheck.h"
#include "settings/pathtext.h"

namespace korvane {
namespace {

using test::GlobalsTest;
using test::TempFolder;

// Little-endian 16-bit samples.
std::string Samples(std::initializer_list<std::int16_t> values) {
    // Each value becomes two bytes, low byte first. For example 1000 (0x03E8) gives E8 03, and -1
    // gives FF FF.
    std::string bytes;
    for (const std::int16_t v : values) {
        bytes += static_cast<char>(v & 0xFF);
        bytes += static_cast<char>((v >> 8) & 0xFF);
    }
    return bytes;
}

TEST_F(GlobalsTest, OpenSourcePrefersTheBinBesideAndPreparesTheView) {
    // Eight values over the description's four channels make the two frames that SampleCount
    // expects below.
    Folder().Write("run1.bin", Samples({1000, -1, 2, 3, 4, 5, 6, 7}));
    Folder().Write("run1.bdd",
                   "[Data]\nData Span=50000\nNumber of Channels=4\nInput Span=2000\n"
                   "Dc Offset=1\nSignificant Bits=16\n"
                   "[Graph]\nGraph Enable=0\nGraph Enable_=0\n");
    Globals& g = StartDetached();
    g.BreakIndex = 77;
    // The named ".dat" does not exist, so the ".bin" beside it is opened and "run1.bdd" is read.
    // BreakIndex was set to 77 first to show that the open resets it to 0.
    g.OpenSource(FilePath("run1.dat"), 0);

    EXPECT_EQ(g.BddFileName, FilePath("run1.bdd"));
    EXPECT_EQ(g.Source, 0);
    EXPECT_EQ(g.DataSpan, 10000);
    EXPECT_EQ(g.GraphEnable, 0xFu);
    EXPECT_EQ(g.BreakIndex, 0);
    // FullScale 65536 follows from Significant Bits=16.
    EXPECT_EQ(g.FullScale, 65536);
    // 2000 / 65536 is the description's Input Span over the full scale.
    EXPECT_EQ(g.ScaleFactor, 0.030517578125);
    EXPECT_EQ(g.History.front(), FilePath("run1.bin"));
    EXPECT_EQ(g.Caption, "Korvane - " + FilePath("run1.bdd"));

    DataSet* data = g.GetDataSet();
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->GetEnabled());
    EXPECT_EQ(data->GetFileName(), FilePath("run1.bin"));
    EXPECT_EQ(data->SampleCount(), 2);
    EXPECT_EQ(data->GetNullDataValue(), g.NullDataValue);
    const ComplexSample first = data->GetElement(0);
    EXPECT_EQ(first.I().GetType(), DataType::Float);
    // The raw 1000 is scaled and then the Dc Offset of 1 is added, giving 31.517578125. The
    // comparison is made as a float because the data set returns floats.
    EXPECT_EQ(first.I().GetDouble(false), static_cast<float>(1000 * 0.030517578125 + 1));
}

TEST_F(GlobalsTest, OpenSourceFallsBackToWavThenToTheNameItself) {
    Folder().Write("tone.wav", "RIFF");
    // Described by hand: a WAV file without a description is described by its header.
    Folder().Write("tone.bdd", "[Data]\n");
    Globals& g = StartDetached();
    // A name without an extension finds "tone.wav" when there is no "tone.bin".
    g.OpenSource(FilePath("tone"), 0);
    EXPECT_EQ(g.GetDataSet()->GetFileName(), FilePath("tone.wav"));
    EXPECT_EQ(g.BddFileName, FilePath("tone.bdd"));

    Folder().Write("plain.dat", Samples({1, 2}));
    g.OpenSource(FilePath("plain.dat"), 0);
    EXPECT_EQ(g.GetDataSet()->GetFileName(), FilePath("plain.dat"));
    EXPECT_EQ(g.GetDataSet()->SampleCount(), 2);
    // History is newest first. A name that exists is opened as it stands, without trying ".bin" or
    // ".wav".
    EXPECT_EQ(g.History, (std::vector<std::string>{FilePath("plain.dat"), FilePath("tone.wav")}));

    // A file that is not there: the description is still read, the open fails loudly.
    EXPECT_ANY_THROW(g.OpenSource(FilePath("gone.bin"), 0));
    // After the throw the data set stays in place but disabled.
    EXPECT_FALSE(g.GetDataSet()->GetEnabled());
}

// The data file is never the description itself: a description whose data file is
// missing, a folder or a broken link names the ".bin", so the open fails with the reason.
TEST_F(GlobalsTest, TheDescriptionIsNeverTheData) {
    Folder().Write("r.bdd", "[Data]\nSignificant Bits=12\n");
    // A ".bdd" ending, in any case, maps to ".bin". Any other name is returned unchanged, and an
    // empty name stays empty.
    EXPECT_EQ(DataFileFor(FilePath("r.bdd")), FilePath("r.bin"));
    EXPECT_EQ(DataFileFor(FilePath("r.BDD")), FilePath("r.bin"));
    EXPECT_EQ(DataFileFor(FilePath("r")), FilePath("r"));
    EXPECT_EQ(DataFileFor(""), "");
    std::filesystem::create_directory(FilePath("r.bin"));
    // A folder at "r.bin" is still named as the data file. The failure then surfaces at open,
    // below.
    EXPECT_EQ(DataFileFor(FilePath("r.bdd")), FilePath("r.bin"));

    Globals& g = StartDetached();
    try {
        g.OpenSource(FilePath("r.bdd"), 0);
        ADD_FAILURE() << "opened";
    } catch (const CordaleException& refused) {
        // OpenFailureText prefixes the open error with the data path and the system's reason.
        EXPECT_EQ(OpenFailureText(refused),
                  "Can't open data source! " + FilePath("r.bin") + ": Is a directory");
    }
    EXPECT_FALSE(g.GetDataSet()->GetEnabled());
}

// A description that exists and cannot be read is refused before anything changes: the
// recording shown stays open, and nothing of it is read as defaults.
TEST_F(GlobalsTest, AnUnreadableDescriptionIsRefusedBeforeAnythingChanges) {
    Folder().Write("good.bin", Samples({1, 2, 3}));
    Folder().Write("bad.bin", Samples({4, 5}));
    std::filesystem::create_directory(FilePath("bad.bdd"));
    // The link points at itself, so reading it fails with a symbolic-link loop.
    std::filesystem::create_symlink(FilePath("loop.bdd"), FilePath("loop.bdd"));
    Folder().Write("loop.bin", Samples({6}));

    Globals& g = StartDetached();
    g.OpenSource(FilePath("good.bin"), 0);
    const DataSet* shown = g.GetDataSet();
    for (const auto& [name, reason] :
         {std::pair{"bad.bin", "Is a directory"},
          std::pair{"loop.bin", "Too many levels of symbolic links"}}) {
        SCOPED_TRACE(name);
        try {
            g.OpenSource(FilePath(name), 0);
            ADD_FAILURE() << "opened";
        } catch (const DescriptionRefused& refused) {
            const std::string description = ChangeFileExt(FilePath(name), ".bdd");
            EXPECT_EQ(std::string(refused.what()),
                      "cannot read description " + description + ": " + reason);
            EXPECT_EQ(OpenFailureText(refused), refused.what());
        }
        // The pointer is compared as well as the enabled flag, so even a replacement data set
        // would fail this check.
        EXPECT_EQ(g.GetDataSet(), shown);
        EXPECT_TRUE(shown->GetEnabled());
        // The description name stays that of the recording still shown.
        EXPECT_EQ(g.BddFileName, FilePath("good.bdd"));
    }
    // A missing description is no error: the defaults.
    Folder().Write("plain.bin", Samples({7, 8}));
    EXPECT_NO_THROW(g.OpenSource(FilePath("plain.bin"), 0));
    EXPECT_EQ(g.GetDataSet()->SampleCount(), 2);
}

// At start the reason is kept for the window (and the render) to show.
TEST_F(GlobalsTest, TheReasonTheStartCouldNotOpenIsKept) {
    // Data Type 12 is outside the five kinds listed in the expected message.
    Folder().Write("run.bdd", "[Data]\nData Type=12\n");
    Folder().Write("run.bin", Samples({1}));
    StartupOptions options;
    options.UseUserStore = false;
    options.WriteDescriptionAtExit = false;
    options.Arguments = {FilePath("run.bin")};
    Globals& g = Start(options);
    // The failure at start does not throw. Its text is kept in StartupOpenError.
    EXPECT_EQ(g.StartupOpenError, "Can't open data source! " + FilePath("run.bin") +
                                      ": Data Type=12 is not a data type (0 integer, 1 IEEE "
                                      "float, 2 TI float, 3 A-law, 4 mu-law)");
    EXPECT_FALSE(g.GetDataSet()->GetEnabled());

    Folder().Write("run.bdd", "[Data]\nData Type=1\n");
    Folder().Write("run.bin", std::string(8, '\0'));
    // Start releases the settings and builds them again with the same options. This time the
    // description and data are valid, so the error is empty.
    EXPECT_EQ(Start(options).StartupOpenError, "");

    // A first start, with nothing asked for and no description, only asks for a source.
    options.Arguments.clear();
    Globals& first = Start(options);
    EXPECT_FALSE(first.GetDataSet()->GetEnabled());
    EXPECT_EQ(first.StartupOpenError, "");
}

TEST_F(GlobalsTest, ApplyScalingFollowsSpanAndSwitch) {
    Folder().Write("s.bin", Samples({100}));
    struct Case {
        bool enable;
        double span;
        double scale;
    };
    // Scaling on with span 2000 gives 2000 / 65536. Scaling off gives a factor of 1. Scaling on
    // with a span of 0 also gives 1.
    const Case cases[] = {{true, 2000, 0.030517578125}, {false, 2000, 1}, {true, 0, 1}};
    Globals& g = StartDetached();
    for (const Case& c : cases) {
        g.OpenSource(FilePath("s.bin"), 0);
        g.EnableScaling = c.enable;
        g.InputSpan = c.span;
        g.DcOffset = 0;
        g.ApplyScaling();
        EXPECT_EQ(g.ScaleFactor, c.scale);
        EXPECT_EQ(g.GetDataSet()->GetScalingEnabled(), c.enable);
        EXPECT_EQ(g.GetDataSet()->GetScaleFactor(), static_cast<float>(c.scale));
        // With DcOffset 0 a scaled sample is 100 × 0.030517578125 = 3.0517578125. An unscaled
        // sample stays 100.
        EXPECT_EQ(g.GetDataSet()->GetElement(0).I().GetDouble(false),
                  static_cast<float>(c.enable ? 100 * c.scale : 100));
    }
}

TEST_F(GlobalsTest, CreateDataSetKeepsReadOnlyAndToleratesUnknownKinds) {
    Globals& g = StartDetached();
    // A disk data set starts read-only.
    ASSERT_TRUE(g.CreateDataSet(0));
    EXPECT_TRUE(g.GetDataSet()->GetReadOnly());
    g.GetDataSet()->SetReadOnly(false);
    // Making the data set again keeps the read-only flag that the previous one had.
    ASSERT_TRUE(g.CreateDataSet(0));
    EXPECT_FALSE(g.GetDataSet()->GetReadOnly());

    // A kind without a reader leaves no data set, and nothing trips over its absence.
    EXPECT_FALSE(g.CreateDataSet(9));
    EXPECT_EQ(g.GetDataSet(), nullptr);
    g.GraphEnable = 0;
    Folder().Write("none.bdd", "[System]\nSource=9\n");
    // The open still records Source 9 and does not throw, even with no data set.
    g.OpenSource(FilePath("none.bin"), 9);
    EXPECT_EQ(g.GetDataSet(), nullptr);
    EXPECT_EQ(g.Source, 9);
    g.ApplyScaling();
    // With no data set, the check reports "not empty" as false. Writing the description still
    // succeeds.
    EXPECT_FALSE(g.CheckDataSetNotEmpty());
    EXPECT_TRUE(g.WriteDescriptionFile());
}

TEST_F(GlobalsTest, CheckDataSetNotEmptyTellsThePerson) {
    Folder().Write("empty.bin", "");
    Folder().Write("full.bin", Samples({1}));
    Globals& g = StartDetached();
    g.OpenSource(FilePath("full.bin"), 0);
    EXPECT_TRUE(g.CheckDataSetNotEmpty());
    EXPECT_TRUE(m_ui.messages.empty());
    g.OpenSource(FilePath("empty.bin"), 0);
    EXPECT_FALSE(g.CheckDataSetNotEmpty());
    ASSERT_EQ(m_ui.messages.size(), 1u);
    // The message text has two spaces after the "!".
    EXPECT_EQ(m_ui.messages[0].text, "Invalid dataset!  Dataset is empty.");
    EXPECT_EQ(m_ui.messages[0].caption, "Korvane");
    EXPECT_EQ(m_ui.messages[0].buttons, MessageButtons::Ok);
}

TEST_F(GlobalsTest, HistoryAndDataFilesCompareWithoutCase) {
    Globals& g = StartDetached();
    g.History = {"/d/a.bin"};
    // All three are ignored: a case-only variant of the newest entry, a relative name and an empty
    // name.
    for (const char* ignored : {"/D/A.BIN", "a.bin", ""}) {
        g.AddToHistory(ignored);
    }
    EXPECT_EQ(g.History, std::vector<std::string>{"/d/a.bin"});
    g.AddToHistory("/d/B.bin");
    // Only a repeat of the newest entry is dropped. Older copies stay, so one path can appear
    // twice.
    g.AddToHistory("/d/a.bin");  // not first any more: goes on top again
    EXPECT_EQ(g.History, (std::vector<std::string>{"/d/a.bin", "/d/B.bin", "/d/a.bin"}));

    // Paths match when folder and name agree, ignoring case and only the last extension. For
    // example "x.tar.gz" and "X.TAR.bz2" both reduce to "x.tar".
    EXPECT_TRUE(Globals::SameDataFile("/D/Run1.BIN", "/d/run1.bdd"));
    EXPECT_TRUE(Globals::SameDataFile("/d/x.tar.gz", "/d/X.TAR.bz2"));
    EXPECT_FALSE(Globals::SameDataFile("/d/run1.bin", "/d/run2.bin"));
    EXPECT_FALSE(Globals::SameDataFile("/d/run1.bin", "/e/run1.bin"));
}

TEST_F(GlobalsTest, AnnotationsRememberScalingAndStayUnique) {
    Globals& g = StartDetached();
    g.EnableScaling = false;
    g.ScaleFactor = 0;
    // The constructor records the current switch and factor. Off with factor 0 sets neither flag;
    // on with 0.5 sets both.
    const AnnotationInfo seam(42, "Seam 1", 10.5, 0, 0xFF00FF, 1);
    EXPECT_EQ(seam.Key, 42);
    EXPECT_EQ(seam.Axis, 0);
    EXPECT_FALSE(seam.ScaledAtCreation);
    EXPECT_FALSE(seam.ScaleKnown);
    g.EnableScaling = true;
    g.ScaleFactor = 0.5;
    const AnnotationInfo note("note", 1, 2, 0xFF, 3, 1);
    // The form without a leading number gets Key 0.
    EXPECT_EQ(note.Key, 0);
    EXPECT_EQ(note.Axis, 1);
    EXPECT_TRUE(note.ScaledAtCreation);
    EXPECT_TRUE(note.ScaleKnown);

    std::vector<AnnotationInfo> list;
    EXPECT_TRUE(AddUniqueAnnotation(list, seam));
    // This differs from seam only in later arguments and is rejected. A trailing space in the
    // text, or another key, makes an entry new.
    EXPECT_FALSE(AddUniqueAnnotation(list, AnnotationInfo(42, "Seam 1", 99, 0, 0, 1)));
    EXPECT_TRUE(AddUniqueAnnotation(list, AnnotationInfo(42, "Seam 1 ", 10.5, 0, 0, 1)));
    EXPECT_TRUE(AddUniqueAnnotation(list, AnnotationInfo(43, "Seam 1", 10.5, 0, 0, 1)));
    EXPECT_EQ(list.size(), 3u);
}

}  // namespace
}  // namespace korvane
