#include "datasource/datasetfactory.h"

#include "datasource/filedataset.h"

namespace korvane {

std::unique_ptr<DataSet> CreateDataSetOfKind(int kind, std::int32_t mappedSize) {
    (void)mappedSize;
    switch (kind) {
        case 0:
            return std::make_unique<FileDataSet>();
        default:
            return nullptr;
    }
}

}  // namespace korvane
