/*
 * Turns a source kind number into its caption for the source list and into a newly built data set
 * of the matching class. Both functions return nullptr for any number outside 0 to 4.
 */
#include "datasource/datasetfactory.h"

#include "datasource/filedataset.h"
#include "datasource/mappeddataset.h"
#include "datasource/packetfiledataset.h"
#include "datasource/tesspacketfiledataset.h"
#include "datasource/vitapacketfiledataset.h"

namespace korvane {

const char* SourceKindCaption(int kind) {
    static constexpr const char* kCaptions[kSourceKindCount] = {
        "Disk File", "Mapped File", "Packet File", "Tess File", "Vita File"};
    // The range test keeps a negative or too large kind from indexing past the five captions.
    return kind >= 0 && kind < kSourceKindCount ? kCaptions[kind] : nullptr;
}

std::unique_ptr<DataSet> CreateDataSetOfKind(int kind, std::int32_t mappedSize) {
    switch (kind) {
        case static_cast<int>(SourceKind::DiskFile):
            return std::make_unique<FileDataSet>();
        case static_cast<int>(SourceKind::MappedFile): {
            auto mapped = std::make_unique<MappedDataSet>();
            // Only the mapped kind uses mappedSize; every other kind ignores it.
            mapped->SetSize(mappedSize);
            return mapped;
        }
        case static_cast<int>(SourceKind::PacketFile):
            return std::make_unique<PacketFileDataSet>();
        case static_cast<int>(SourceKind::TessFile):
            return std::make_unique<TessPacketFileDataSet>();
        case static_cast<int>(SourceKind::VitaFile):
            return std::make_unique<VitaPacketFileDataSet>();
        default:
            return nullptr;
    }
}

}  // namespace korvane
