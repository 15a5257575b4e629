// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

#include "update/http_get.h"

// The second of the update check's two transfers: the archive, saved into a file.
namespace update {

// No bound on the whole (an archive may be large), but 30 s without a byte end it.
TransferLimits downloadLimits();

struct DownloadOptions {
    TransferLimits limits = downloadLimits();
    ProgressSink progress;  // may cancel the download
};

// Copies the body of the answer at address into fileName (relative to the working directory).
// True once the whole body is in the file. The file is replaced only then: after any failure
// (an error status, a broken or stalled transfer, a file that can't be written, a cancel) an
// existing file keeps its contents and no partial or temporary file remains.
bool DownloadFile(const std::string& address, const std::string& fileName,
                  const DownloadOptions& options = {});

}  // namespace update
