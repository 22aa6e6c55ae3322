/*
 * Runs the demo generator twice with 65536 frames into separate subfolders, checks both captures
 * are byte-identical, then reads the written .bdd description through FileDataSet to check its
 * layout, sample count and file name. It then counts sign changes on channel 0 and reads the Units
 * key with IniFile.
 */
#include <gtest/gtest.h>

#include "datasource/filedataset.h"
#include "ini/inifile.h"
#include "support/process.h"
#include "support/tempfolder.h"

namespace korvane {
namespace {

using test::TempFolder;

TEST(DemoGenerator, WritesADescribedDeterministicCapture) {
    TempFolder folder;
    const std::string first = folder.File("a/demo.bin");
    const std::string second = folder.File("b/demo.bin");
    for (const std::string& path : {first, second}) {
        const test::ProcessResult r =
            test::RunProcess(KORVANE_DEMOGEN, {path, "--frames", "65536"});
        ASSERT_EQ(r.exitCode, 0) << r.err;
    }
    EXPECT_EQ(TempFolder::Read(first), TempFolder::Read(second));

    FileDataSet data;
    // The .bdd beside demo.bin supplies the layout and data file name, so GetFileName must equal
    // first.
    data.ReadIniFile(folder.File("a/demo.bdd"));
    EXPECT_EQ(data.GetChannels(), 4);
    EXPECT_EQ(data.GetBits(), 14);
    EXPECT_EQ(data.GetPolarity(), PolarityType::Signed);
    EXPECT_EQ(data.GetSampleRate(), 1000.0f);
    EXPECT_EQ(data.GetFileName(), first);
    data.SetEnabled(true);
    ASSERT_EQ(data.SampleCount(), 65536);

    // Channel 0 is a 659-cycle sine over these frames, well inside 14 bits.
    data.Seek(0);
    int crossings = 0;
    int previous = data.GetSample().I().GetInt();
    // The first sample already went into previous, so 65535 more reads cover all 65536 frames.
    for (int k = 1; k < 65536; ++k) {
        const int value = data.GetSample().I().GetInt();
        // Signed 14-bit values span -8192 to 8191.
        EXPECT_GE(value, -8192);
        EXPECT_LE(value, 8191);
        crossings += (previous < 0) != (value < 0) ? 1 : 0;
        previous = value;
    }
    // A sine changes sign twice per cycle: 659 cycles give about 1318 crossings, and zero counts
    // as non-negative.
    EXPECT_NEAR(crossings, 2 * 659, 2);

    IniFile ini(folder.File("a/demo.bdd"));
    ini.SetSection("Data");
    EXPECT_EQ(ini.ReadString("Units", ""), "mV");
}

}  // namespace
}  // namespace korvane
