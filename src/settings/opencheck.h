#pragma once
// What the open flow settles before it changes anything: which file holds the data, and
// whether the description beside it can be read at all. A description that exists but
// cannot be read must not quietly turn into the defaults (the data would be decoded
// with a layout nobody wrote).

#include <string>

#include "datasource/cordaleexception.h"

namespace korvane {

// The description of a recording exists and cannot be read; what() says which and why.
class DescriptionRefused : public CordaleException {
public:
    DescriptionRefused(const std::string& message, const std::string& path, int error)
        : CordaleException(message, path, error) {}
};

// The data file a path names: a SigMF metadata file names its data file; otherwise the
// path with ".bin" when that exists, else with ".wav", else with ".sigmf-data", else with
// ".sigmf" (an archive), else the path itself, but never the description: a description whose data
// file is missing (or a folder, or a broken link) names the ".bin", so that the open fails with the
// reason instead of reading the description's text as samples. Empty for empty.
std::string DataFileFor(const std::string& path);

// Raises DescriptionRefused ("cannot read description PATH: reason") when a description
// exists at path and cannot be read. A missing one is no error: it reads as defaults.
void RefuseUnreadableDescription(const std::string& path);

// The text a person is shown for a refused open: the description's reason as it stands,
// else "Can't open data source! FILE: reason".
std::string OpenFailureText(const CordaleException& refused);

}  // namespace korvane
