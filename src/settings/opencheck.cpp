#include "settings/opencheck.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "settings/pathtext.h"
#include "sigmf/sigmfrecording.h"

namespace korvane {

std::string DataFileFor(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    // A SigMF recording is named by any of its files; its data is what is read.
    if (IsSigmfName(path)) {
        return SigmfDataFileFor(path);
    }
    for (const char* extension : {".bin", ".wav", ".sigmf-data", ".sigmf"}) {
        if (std::string candidate = ChangeFileExt(path, extension); FileExists(candidate)) {
            return candidate;
        }
    }
    if (EqualIgnoringCase(ChangeFileExt(path, ".bdd"), path)) {
        return ChangeFileExt(path, ".bin");
    }
    return path;
}

void RefuseUnreadableDescription(const std::string& path) {
    if (path.empty()) {
        return;
    }
    const auto refuse = [&path](int error) {
        throw DescriptionRefused(
            "cannot read description " + path + ": " + std::system_category().message(error), path,
            error);
    };
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // Missing, a link to nothing, or a name no file can have: no description, the
        // defaults (a data file of such a name says why it cannot be opened itself).
        if (errno != ENOENT && errno != ENOTDIR && errno != ENAMETOOLONG) {
            refuse(errno);
        }
        return;
    }
    if (S_ISDIR(info.st_mode)) {
        refuse(EISDIR);
    }
    // Without blocking: a pipe must not hang the open (it reads as an empty description).
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        refuse(errno);
    }
    ::close(fd);
}

std::string OpenFailureText(const CordaleException& refused) {
    if (dynamic_cast<const DescriptionRefused*>(&refused) != nullptr) {
        return refused.what();
    }
    std::string text = "Can't open data source! ";
    if (!refused.Path().empty()) {
        text += refused.Path() + ": ";
    }
    return text + refused.what();
}

}  // namespace korvane
