// The data source dialog's WAV import: a WAV file's header becomes the description beside
// it, written through the dialog's control component, so the file then reads as a plain
// disk file.
#include <QCoreApplication>
#include <QStatusBar>

#include <filesystem>

#include "platform/atomicfile.h"
#include "remote/kvkorvane.h"
#include "settings/pathtext.h"
#include "viewer/sourceform.h"
#include "wav/wavdescription.h"

namespace korvane {

std::unique_ptr<TKvKorvane> TSourceForm::NewDescriptionWriter() {
    auto korvane = std::make_unique<TKvKorvane>();
    TKvTimeOptions& time = korvane->TimeOptions();
    time.SetLowerLimit(-32767);
    time.SetUpperLimit(32767);
    time.SetBreak(100);
    time.SetSeamSize(16384);
    TKvFftOptions& fft = korvane->FftOptions();
    fft.SetLowerLimit(-150);
    fft.SetScaleYType(KvScaleType::sLog);
    fft.SetCriteriaThreshold(75);
    fft.SetPoints(KvPoints::p1024);
    fft.SetWindow(KvWindow::wBlackmann);
    fft.SetAverage(1);
    korvane->TextOptions().SetDataFormat("%11.3f");
    TKvSystemOptions& system = korvane->SystemOptions();
    system.SetUpdateRate(KvUpdateRate::ms1000);
    system.SetServerSlotName("Korvane");
    system.SetKorvanePath(QCoreApplication::applicationFilePath().toStdString());
    korvane->SetLeap(100);
    korvane->SetSignificantBits(16);
    korvane->SetPolarity(KvPolarity::pSigned);
    korvane->SetDataSpan(300);
    korvane->SetUnits("mV");
    korvane->SetSamples(1000);
    korvane->SetReadOnly(true);
    korvane->SetChannels(1);
    korvane->SetDevices(1);
    korvane->SetDataFileExtension(".bin");
    return korvane;
}

void TSourceForm::RetireDescriptionWriter() {
    if (!m_korvane) {
        return;
    }
    // The component tells the viewer serving its slot to quit when it goes. This one only
    // writes descriptions: without a slot name it reaches no viewer, neither this one nor
    // another serving the same name.
    m_korvane->SetBddFile({});
    m_korvane->SystemOptions().SetServerSlotName({});
    m_korvane.reset();
}

void TSourceForm::ImportWaveFile(const std::string& file) {
    const WavDescription wave = DescribeWaveFile(file);
    std::string reason;
    if (!WaveLayout(wave, reason)) {
        // Only a file that reads as a WAV file, in values a description can state, gets a
        // description: a recording whose name merely contains ".wav" keeps the one it has.
        m_statusArea->showMessage(QString::fromStdString(file + ": " + reason));
        return;
    }
    if (!MayWriteFile(ChangeFileExt(file, ".bdd"))) {
        // A folder the person may not write: the header describes the file in memory
        // when its description is adopted.
        return;
    }
    // A fresh component for every file: nothing of an earlier file's description (its
    // comments, offsets, scaling) may pass into this one.
    RetireDescriptionWriter();
    m_korvane = NewDescriptionWriter();
    TKvKorvane& korvane = *m_korvane;
    // "File Name" keeps the file's own extension, in its own case.
    korvane.SetDataFileExtension(std::filesystem::path(file).extension().string());
    korvane.SetBddFile(file);
    korvane.SetChannels(wave.channels);
    korvane.SetSampleRate(static_cast<float>(wave.sampleRateKHz));
    korvane.SetSignificantBits(wave.significantBits);
    korvane.SetHeaderBytes(static_cast<int32_t>(wave.headerBytes));
    korvane.SetTrailerBytes(static_cast<int32_t>(wave.trailerBytes));
    korvane.SetDataType(static_cast<KvDataType>(static_cast<int>(wave.dataType)));
    korvane.SetPolarity(static_cast<KvPolarity>(static_cast<int>(wave.polarity)));
    korvane.Save();
    korvane.SetBddFile({});
}

}  // namespace korvane
