#include "viewer/overviewkeeper.h"

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "datasource/filedataset.h"
#include "datasource/framereader.h"
#include "support/countingrecording.h"
#include "support/tempfolder.h"

namespace korvane {

class OverviewKeeperTest : public QObject {
    Q_OBJECT

private slots:
    void init() { qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(m_cache.Path().string())); }

    // A large recording gets its overview in the background; plots before it is ready read
    // in full, plots after it take it; a small recording gets none.
    void BuildsInTheBackgroundThenHandsItOut() {
        test::TempFolder folder;
        auto data = test::OpenCountingRecording(test::WriteCountingRecording(folder, 100000));
        auto reader = data->MakeFrameReader();
        {
            OverviewKeeper small(true, {});
            QVERIFY(small.ForPlot(*data, *reader, 0) == nullptr);  // 400 kB: too small
            QVERIFY(!small.IsBuilding());
        }
        std::vector<std::string> status;
        OverviewKeeper keeper(true, [&](const std::string& text) { status.push_back(text); });
        keeper.SetMinimumFileBytes(1000);
        QVERIFY(keeper.ForPlot(*data, *reader, 0) == nullptr);
        QVERIFY(keeper.IsBuilding());
        QTRY_VERIFY(!keeper.IsBuilding());
        QVERIFY(!status.empty());
        QCOMPARE(status.back(), std::string("overview ready"));
        const auto pyramid = keeper.ForPlot(*data, *reader, 0);
        QVERIFY(pyramid != nullptr);
        QCOMPARE(pyramid->Header().frames, std::int64_t{100000});

        // Another layout of the same file is another overview, built anew.
        data->SetChannels(1);
        reader = data->MakeFrameReader();
        QVERIFY(keeper.ForPlot(*data, *reader, 0) == nullptr);
        QTRY_VERIFY(!keeper.IsBuilding());
        QVERIFY(keeper.ForPlot(*data, *reader, 0) != nullptr);
    }

    // A window drawn once builds the overview before its plot.
    void ForegroundBuildsBeforeThePlot() {
        test::TempFolder folder;
        auto data = test::OpenCountingRecording(test::WriteCountingRecording(folder, 50000));
        OverviewKeeper keeper(false, {});
        keeper.SetMinimumFileBytes(1000);
        const auto reader = data->MakeFrameReader();
        QVERIFY(keeper.ForPlot(*data, *reader, 0) != nullptr);
        QVERIFY(!keeper.IsBuilding());
    }

    // Destroyed while a build runs: the build stops and nothing is left half-written.
    void GoesAwayWhileBuilding() {
        test::TempFolder folder;
        auto data = test::OpenCountingRecording(test::WriteCountingRecording(folder, 2000000));
        {
            OverviewKeeper keeper(true, {});
            keeper.SetMinimumFileBytes(1000);
            const auto reader = data->MakeFrameReader();
            keeper.ForPlot(*data, *reader, 0);
        }
        for (const auto& entry : std::filesystem::directory_iterator(m_cache.Path() / "korvane")) {
            QVERIFY(entry.path().extension() == ".kvo");
        }
    }

    // A recording that grows (an acquisition in progress) keeps handing out the overview of
    // its first frames while that is extended, instead of none; one rewritten in place and
    // grown does not.
    void AGrownRecordingKeepsItsOverviewWhileItIsExtended() {
        test::TempFolder folder;
        const std::string path = test::WriteCountingRecording(folder, 100000);
        auto data = test::OpenCountingRecording(path);
        OverviewKeeper keeper(true, {});
        keeper.SetMinimumFileBytes(1000);
        auto reader = data->MakeFrameReader();
        keeper.ForPlot(*data, *reader, 0);
        QTRY_VERIFY(!keeper.IsBuilding());
        const auto before = keeper.ForPlot(*data, *reader, 0);
        QVERIFY(before != nullptr);

        test::TempFolder longer;
        const std::string more =
            test::TempFolder::Read(test::WriteCountingRecording(longer, 150000));
        {
            std::ofstream out(path, std::ios::binary | std::ios::app);
            out.write(more.data() + 400000, static_cast<std::streamsize>(more.size() - 400000));
        }
        data = test::OpenCountingRecording(path);
        reader = data->MakeFrameReader();
        QCOMPARE(reader->Frames(), std::int64_t{150000});
        QVERIFY(keeper.ForPlot(*data, *reader, 0) == before);
        QVERIFY(keeper.IsBuilding());
        QVERIFY(keeper.ForPlot(*data, *reader, 0) == before);  // a refresh meanwhile
        QTRY_VERIFY(!keeper.IsBuilding());
        const auto extended = keeper.ForPlot(*data, *reader, 0);
        QVERIFY(extended != nullptr && extended != before);
        QCOMPARE(extended->Header().frames, std::int64_t{150000});

        // Rewritten with other values and grown: what was kept no longer holds.
        folder.Write("counting.bin", std::string(4 * 160000, '\x5A'));
        data = test::OpenCountingRecording(path);
        reader = data->MakeFrameReader();
        QVERIFY(keeper.ForPlot(*data, *reader, 0) == nullptr);
        QTRY_VERIFY(!keeper.IsBuilding());
    }

private:
    test::TempFolder m_cache;
};

}  // namespace korvane

QTEST_MAIN(korvane::OverviewKeeperTest)
#include "overviewkeeper_test.moc"
