// Turning settings into an open data set, and the recent-file list.
#include <algorithm>
#include <cmath>

#include "datasource/dataset.h"
#include "datasource/datasetfactory.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {

constexpr double kMaxDataSpan = 10000;

// Kinds beyond a byte cannot be stored in Source; they become 255, which names no kind.
std::uint8_t ToSourceKind(int kind) {
    return kind >= 0 && kind <= 255 ? static_cast<std::uint8_t>(kind) : std::uint8_t{255};
}

}  // namespace

bool Globals::CreateDataSet(int kind) {
    bool readOnly = true;
    if (m_dataSet) {
        readOnly = m_dataSet->GetReadOnly();
        m_dataSet->SetEnabled(false);
        m_dataSet.reset();
    }
    m_dataSet = CreateDataSetOfKind(kind, Size);
    if (m_dataSet) {
        m_dataSet->SetReadOnly(readOnly);
    }
    return m_dataSet != nullptr;
}

void Globals::OpenSource(const std::string& fileName, int kind) {
    CreateDataSet(kind);
    std::string name = fileName;
    if (!name.empty()) {
        if (const std::string bin = ChangeFileExt(name, ".bin"); FileExists(bin)) {
            name = bin;
        } else if (const std::string wav = ChangeFileExt(name, ".wav"); FileExists(wav)) {
            name = wav;
        }
    }
    BddFileName = name.empty() ? std::string() : ChangeFileExt(name, ".bdd");
    if (!BddFileName.empty()) {
        ReadDescriptionFile();
        Source = ToSourceKind(kind);
        if (m_dataSet) {
            m_dataSet->SetFileName(name);
        }
        AddToHistory(name);
    }
    if (GraphEnable == 0 && m_dataSet) {
        const std::int32_t channels = m_dataSet->GetChannels();
        GraphEnable = channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
    }
    BreakIndex = 0;
    DataSpan = std::min(DataSpan, kMaxDataSpan);
    ApplyScaling();
}

void Globals::ApplyScaling() {
    if (!m_dataSet) {
        ScaleFactor = 1;
        return;
    }
    m_dataSet->SetEnabled(false);
    FullScale = std::ldexp(1.0, m_dataSet->GetBits());
    m_dataSet->SetScalingEnabled(EnableScaling);
    ScaleFactor = InputSpan != 0 && EnableScaling ? InputSpan / FullScale : 1;
    m_dataSet->SetScaleFactor(static_cast<float>(ScaleFactor));
    m_dataSet->SetOffset(static_cast<float>(DcOffset));
    m_dataSet->SetNullDataValue(NullDataValue);
    m_dataSet->SetEnabled(true);
}

bool Globals::CheckDataSetNotEmpty() {
    if (m_dataSet && m_dataSet->SampleCount() != 0) {
        return true;
    }
    Ui().ShowMessage("Invalid dataset!  Dataset is empty.", kApplication, MessageIcon::Error,
                     MessageButtons::Ok);
    return false;
}

void Globals::AddToHistory(const std::string& fileName) {
    if (fileName.empty() || !HasFolderPart(fileName)) {
        return;
    }
    if (!History.empty() && EqualIgnoringCase(History.front(), fileName)) {
        return;
    }
    History.insert(History.begin(), fileName);
}

bool Globals::SameDataFile(std::string_view a, std::string_view b) {
    return EqualIgnoringCase(RemoveFileExt(a), RemoveFileExt(b));
}

std::string Globals::ShowAddressValue(double value) const {
    return korvane::ShowAddressValue(value, AddressFormat);
}

}  // namespace korvane
