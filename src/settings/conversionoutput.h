#pragma once
// What the conversions share about their output file: the refusals before it is created
// and the end that gives it its name or removes it.

#include <string>

#include "datasource/job.h"
#include "platform/atomicfile.h"
#include "settings/fileconversion.h"

namespace korvane {

// "what path: the system's reason" for the errno of the step that failed.
std::string FileError(const char* what, const std::string& path);

// Opens the output unless it is the source itself, or exists and overwrite is not set.
// False with the result's status, outputExisted and error filled.
bool OpenOutput(AtomicOutputFile& file, const std::string& source, bool overwrite,
                ConversionResult& result);

// Ends a conversion whose reading and writing are done: the output takes its name only
// when the read completed and every write succeeded; otherwise the temporary file goes
// and the result says why.
void FinishOutput(AtomicOutputFile& file, JobStatus readStatus, bool written,
                  ConversionResult& result);

}  // namespace korvane
