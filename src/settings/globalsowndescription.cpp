// Recordings that describe themselves: a WAV file by its header, a SigMF recording by its
// metadata. Their description is taken from there when none beside them says otherwise.
#include "datasource/cordaleexception.h"
#include "datasource/dataset.h"
#include "datasource/datasetfactory.h"
#include "platform/atomicfile.h"
#include "settings/globals.h"
#include "settings/owndescription.h"
#include "settings/pathtext.h"

namespace korvane {

bool Globals::DescribeFromOwnLayout(const std::string& dataFile) {
    RecordingNotes.clear();
    const OwnLayoutKind kind = OwnLayoutKindOf(dataFile);
    if (kind == OwnLayoutKind::None) {
        return false;
    }
    if (!TakesOwnLayout(dataFile, BddFileName)) {
        // The person's description stands; a SigMF recording's annotations still come
        // from its metadata, which is where they are kept.
        RecordingNotes = ReadOwnNotes(dataFile);
        return false;
    }
    const bool described = FileExists(BddFileName);
    std::string error;
    std::optional<OwnDescription> own = DescribeOwnLayout(dataFile, error);
    if (!own) {
        // Read with the defaults the file would show other numbers than it holds: it is
        // not opened at all, and nothing can open it before a layout is given. Nothing
        // describes it yet, so there is nothing to save either.
        if (m_dataSet) {
            m_dataSet->SetEnabled(false);
            m_dataSet->SetFileName({});
        }
        MarkDescriptionInStep();
        throw CordaleException(error, dataFile);
    }
    // The header or the metadata describes a plain file, whatever kind was asked for; the
    // keys of an older description beside it that the layout does not state stay.
    const int diskFile = static_cast<int>(SourceKind::DiskFile);
    CreateDataSet(diskFile);
    Source = static_cast<std::uint8_t>(diskFile);
    if (described) {
        m_dataSet->ReadIniFile(BddFileName);
    }
    ApplyLayout(own->layout, *m_dataSet);
    m_dataSet->SetFileName(dataFile);
    if (!described) {
        Comments = own->comments;
    }
    RecordingNotes = std::move(own->notes);
    // SigMF tools keep no description of ours: the one written here remembers how the
    // recording was last viewed, as for any other. A WAV file's is written as any other
    // description is, once the person changed something or asks.
    if (kind == OwnLayoutKind::Sigmf && m_options.WriteDescriptionAtExit &&
        MayWriteFile(BddFileName) && WriteDescriptionFile()) {
        return true;
    }
    // What the recording says of itself is no change of the person's.
    MarkDescriptionInStep();
    return true;
}

}  // namespace korvane
