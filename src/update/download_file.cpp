// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/download_file.h"

#include "settings/replacing_file.h"
#include "update/log.h"

namespace update {

TransferLimits downloadLimits() {
    TransferLimits limits;
    limits.connectTimeout = std::chrono::seconds(10);
    limits.stallTimeout = std::chrono::seconds(30);
    return limits;
}

bool DownloadFile(const std::string& address, const std::string& fileName,
                  const DownloadOptions& options) {
    // Made before asking the server, so that a folder we can't write costs no transfer.
    settings::ReplacingFile file(fileName);
    if (!file.isOpen()) {
        qCInfo(lcUpdate, "%s", file.errorString().c_str());
        return false;
    }
    const TransferResult result = httpGet(
        address, options.limits,
        [&file](const char* data, std::size_t size) { return file.write(data, size); },
        options.progress);
    if (result.error == TransferError::WriteFailed || (result.ok() && !file.commit())) {
        qCInfo(lcUpdate, "%s", file.errorString().c_str());
        return false;
    }
    return result.ok();
}

}  // namespace update
