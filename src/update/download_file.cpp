// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/download_file.h"

#include <cerrno>

#include "settings/replacing_file.h"
#include "update/log.h"

namespace update {
namespace {

DownloadFailure fileFailure(int errorNumber) {
    switch (errorNumber) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return DownloadFailure::NoSpace;
        case EACCES:
        case EPERM:
        case EROFS:
            return DownloadFailure::NotWritable;
        case EISDIR:
            return DownloadFailure::IsFolder;
        default:
            return DownloadFailure::FileFailed;
    }
}

DownloadFailure transferFailure(const TransferResult& result) {
    switch (result.error) {
        case TransferError::None:
            return DownloadFailure::None;
        case TransferError::CannotConnect:
            return DownloadFailure::CannotConnect;
        case TransferError::TimedOut:
            return DownloadFailure::TimedOut;
        case TransferError::ErrorStatus:
            return result.status == 404 || result.status == 410 ? DownloadFailure::NotFound
                                                                : DownloadFailure::ErrorStatus;
        case TransferError::TooManyRedirects:
            return DownloadFailure::TooManyRedirects;
        case TransferError::BadRedirect:
            return DownloadFailure::BadRedirect;
        case TransferError::NotHttp:
            return DownloadFailure::NotHttp;
        case TransferError::Broken:
            return DownloadFailure::Broken;
        case TransferError::SecureConnection:
            return DownloadFailure::SecureConnection;
        case TransferError::TooLarge:
            return DownloadFailure::TooLarge;
        case TransferError::Cancelled:
            return DownloadFailure::Cancelled;
        case TransferError::WriteFailed:
        case TransferError::Failed:
            break;
    }
    return DownloadFailure::Failed;
}

}  // namespace

TransferLimits downloadLimits() {
    TransferLimits limits;
    limits.connectTimeout = std::chrono::seconds(10);
    limits.stallTimeout = std::chrono::seconds(30);
    limits.maxBodySize = kMaxArchiveBytes;
    return limits;
}

DownloadResult DownloadFile(const std::string& address, const std::string& fileName,
                            const DownloadOptions& options) {
    DownloadResult result;
    // Made before asking the server, so that a folder we can't write costs no transfer.
    settings::ReplacingFile file(fileName);
    if (!file.isOpen()) {
        qCInfo(lcUpdate, "%s", file.errorString().c_str());
        result.failure = fileFailure(file.errorNumber());
        return result;
    }
    bool noRoom = false;
    // Stops while the other programs still have room: an announced length that would not
    // leave it is refused as soon as it is known, and every piece is checked as it comes.
    const auto leavesRoom = [&file](std::int64_t coming) {
        const std::int64_t free = file.freeSpace();
        return free < 0 || free - coming >= kFreeSpaceMargin;
    };
    const TransferResult transfer = httpGet(
        address, options.limits,
        [&](const char* data, std::size_t size) {
            if (!leavesRoom(static_cast<std::int64_t>(size))) {
                noRoom = true;
                return false;
            }
            return file.write(data, size);
        },
        [&](std::int64_t received, std::int64_t total) {
            if (total > 0 && !leavesRoom(total - received)) {
                noRoom = true;
                return false;
            }
            return !options.progress || options.progress(received, total);
        });
    result.status = transfer.status;
    if (noRoom) {
        qCInfo(lcUpdate, "%s: less than %lld bytes would be left free", fileName.c_str(),
               static_cast<long long>(kFreeSpaceMargin));
        result.failure = DownloadFailure::NoSpace;
        return result;
    }
    if (transfer.error == TransferError::WriteFailed || (transfer.ok() && !file.commit())) {
        qCInfo(lcUpdate, "%s", file.errorString().c_str());
        result.failure = fileFailure(file.errorNumber());
        return result;
    }
    result.failure = transferFailure(transfer);
    return result;
}

}  // namespace update
