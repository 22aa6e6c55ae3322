// Turning settings into an open data set, and the recent-file list.
#include <algorithm>
#include <cmath>

#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "datasource/datasetfactory.h"
#include "datasource/recordinglayout.h"
#include "platform/userinterface.h"
#include "settings/editvalue.h"
#include "settings/globals.h"
#include "settings/iniio.h"
#include "settings/opencheck.h"
#include "settings/owndescription.h"
#include "settings/pathtext.h"

namespace korvane {

namespace {

constexpr double kMaxDataSpan = 10000;

// Kinds beyond a byte cannot be stored in Source; they become 255, which names no kind.
std::uint8_t ToSourceKind(int kind) {
    return kind >= 0 && kind <= 255 ? static_cast<std::uint8_t>(kind) : std::uint8_t{255};
}

// Why a data file was refused, with its path.
std::string RefusalOf(const CordaleException& refused, const std::string& name) {
    return (refused.Path().empty() ? name : refused.Path()) + ": " + refused.what();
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
    const std::string name = DataFileFor(fileName);
    const std::string description = name.empty() ? std::string() : ChangeFileExt(name, ".bdd");
    // Refused before anything changes: the recording shown stays as it is.
    RefuseUnreadableDescription(description);
    CreateDataSet(kind);
    RecordingNotes.clear();
    BddFileName = description;
    if (!BddFileName.empty()) {
        ReadDescriptionFile();
        if (m_dataSet) {
            m_dataSet->SetFileName(name);
        }
        AddToHistory(name);
        if (DescribeFromOwnLayout(name)) {
            kind = static_cast<int>(SourceKind::DiskFile);
        }
    }
    if (GraphEnable == 0 && m_dataSet) {
        const std::int32_t channels = m_dataSet->GetChannels();
        GraphEnable = channels >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << channels) - 1;
    }
    BreakIndex = 0;
    DataSpan = std::min(DataSpan, kMaxDataSpan);
    PushScaling();
    // Everything above follows from the file and its description: opening it changes
    // nothing that would need saving. The kind is the caller's: from the description
    // itself it changes nothing either, while a kind the person chose is theirs to keep.
    MarkDescriptionInStep();
    if (!BddFileName.empty()) {
        Source = ToSourceKind(kind);
    }
    if (m_dataSet) {
        m_dataSet->SetEnabled(true);
    }
}

bool Globals::ReplaceSource(const std::string& fileName, int kind, std::string& reason) {
    reason.clear();
    const std::string name = DataFileFor(fileName);
    const std::string description = name.empty() ? std::string() : ChangeFileExt(name, ".bdd");
    try {
        RefuseUnreadableDescription(description);
    } catch (const DescriptionRefused& refused) {
        reason = refused.what();
        return false;
    }
    // A recording that describes itself is tried as its header or metadata says; one that
    // says what cannot be read is refused before anything changes.
    std::optional<OwnDescription> own;
    if (!name.empty() && TakesOwnLayout(name, description)) {
        own = DescribeOwnLayout(name, reason);
        if (!own) {
            return false;
        }
        kind = static_cast<int>(SourceKind::DiskFile);
    }
    // A data set of its own tries the file first, with the layout its description gives,
    // so that nothing of the source shown is given up for a file that cannot be read.
    std::unique_ptr<DataSet> trial = CreateDataSetOfKind(kind, Size);
    if (!trial) {
        reason = name + ": source kind " + std::to_string(kind) + " cannot be read";
        return false;
    }
    // Shown, not edited: a writable data set would create a missing file, or make a
    // read-only one writable, at the word of whoever asked.
    trial->SetReadOnly(true);
    if (own) {
        ApplyLayout(own->layout, *trial);
    } else if (!name.empty()) {
        trial->ReadIniFile(description);
    }
    trial->SetFileName(name);
    try {
        trial->SetEnabled(true);
    } catch (const CordaleException& refused) {
        reason = RefusalOf(refused, name);
        return false;
    }
    if (!trial->GetEnabled()) {
        reason = name + ": cannot be opened";
        return false;
    }
    trial.reset();

    if (m_dataSet) {
        m_dataSet->SetReadOnly(true);  // carried over to the new data set
    }
    try {
        OpenSource(fileName, kind);
    } catch (const CordaleException& refused) {
        // Refused between the trial and now: the settings follow the new file all the same.
        reason = RefusalOf(refused, name);
    }
    return true;
}

int Globals::DescriptionSourceKind(const std::string& fileName) {
    if (fileName.empty()) {
        return 0;
    }
    IniIo ini(ChangeFileExt(fileName, ".bdd"));
    ini.Section = "System";
    return ini.Read("Source", 0);
}

void Globals::ApplyScaling() {
    PushScaling();
    if (m_dataSet) {
        m_dataSet->SetEnabled(true);
    }
}

void Globals::PushScaling() {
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

std::string Globals::CaptionFor(const std::string& bddFileName) {
    return "Korvane - " + ElideMiddle(bddFileName, kCaptionPathCharacters);
}

}  // namespace korvane
