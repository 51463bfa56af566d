// A read job as an A4 PDF in Courier.
#pragma once

#include <string>

#include "dosprint/job.h"

namespace dosprint {

// Writes the job to `path` (through a temporary file beside it, so that a
// failed run never leaves half a PDF there). False with a reason in `error`
// when the file cannot be written. A job without pages gives one blank page.
bool writePdf(const Job& job, const std::string& path, const std::string& title,
              std::string* error);

// The uniform scale that fits the widest line and the deepest line of the
// job onto the page's printable area: 1 when everything fits.
double fitScale(const Job& job);

}  // namespace dosprint
