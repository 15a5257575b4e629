// SPDX-License-Identifier: GPL-3.0-or-later
#include "update/download_file.h"

#include <cerrno>
#include <vector>

#include "settings/replacing_file.h"
#include "update/log.h"

namespace update {
namespace {

// libcurl hands the body over in pieces of 16 KiB; they go to the file in larger runs, each
// checked for room once, which saves a write and a free-space query per piece.
constexpr std::size_t kRun = std::size_t{1} << 20;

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

DownloadFailure transferFailure(const net::TransferResult& result) {
    switch (result.error) {
        case net::TransferError::None:
            return DownloadFailure::None;
        case net::TransferError::CannotConnect:
            return DownloadFailure::CannotConnect;
        case net::TransferError::TimedOut:
            return DownloadFailure::TimedOut;
        case net::TransferError::ErrorStatus:
            return result.status == 404 || result.status == 410 ? DownloadFailure::NotFound
                                                                : DownloadFailure::ErrorStatus;
        case net::TransferError::TooManyRedirects:
            return DownloadFailure::TooManyRedirects;
        case net::TransferError::BadRedirect:
            return DownloadFailure::BadRedirect;
        case net::TransferError::NotHttp:
            return DownloadFailure::NotHttp;
        case net::TransferError::Broken:
            return DownloadFailure::Broken;
        case net::TransferError::SecureConnection:
            return DownloadFailure::SecureConnection;
        case net::TransferError::TooLarge:
            return DownloadFailure::TooLarge;
        case net::TransferError::Cancelled:
            return DownloadFailure::Cancelled;
        case net::TransferError::WriteFailed:
        case net::TransferError::Failed:
            break;
    }
    return DownloadFailure::Failed;
}

}  // namespace

net::TransferLimits downloadLimits() {
    net::TransferLimits limits;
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
    // leave it is refused as soon as it is known, and every run is checked before it is written.
    const auto leavesRoom = [&file](std::int64_t coming) {
        const std::int64_t free = file.freeSpace();
        return free < 0 || free - coming >= kFreeSpaceMargin;
    };
    std::vector<char> run;
    run.reserve(kRun);
    const auto writeRun = [&] {
        if (!leavesRoom(static_cast<std::int64_t>(run.size()))) {
            noRoom = true;
            return false;
        }
        const bool written = file.write(run.data(), run.size());
        run.clear();
        return written;
    };
    net::TransferResult transfer = net::httpGet(
        address, options.limits,
        [&](const char* data, std::size_t size) {
            if (run.size() + size > kRun && !writeRun()) {
                return false;
            }
            run.insert(run.end(), data, data + size);
            return true;
        },
        [&](std::int64_t received, std::int64_t total) {
            // What is still to come, and what has come but is not written yet.
            const auto unwritten = static_cast<std::int64_t>(run.size());
            if (total > 0 && !leavesRoom(total - received + unwritten)) {
                noRoom = true;
                return false;
            }
            return !options.progress || options.progress(received, total);
        });
    if (transfer.ok() && !run.empty() && !writeRun()) {
        transfer.error = net::TransferError::WriteFailed;
    }
    result.status = transfer.status;
    if (noRoom) {
        qCInfo(lcUpdate, "%s: less than %lld bytes would be left free", fileName.c_str(),
               static_cast<long long>(kFreeSpaceMargin));
        result.failure = DownloadFailure::NoSpace;
        return result;
    }
    if (transfer.error == net::TransferError::WriteFailed || (transfer.ok() && !file.commit())) {
        qCInfo(lcUpdate, "%s", file.errorString().c_str());
        result.failure = fileFailure(file.errorNumber());
        return result;
    }
    result.failure = transferFailure(transfer);
    return result;
}

}  // namespace update
