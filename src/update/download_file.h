// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "net/http_get.h"

// The second of the update check's two transfers: the archive, saved into a file.
namespace update {

// The largest archive taken. A larger one is refused, also when the server announces its length,
// before a byte of it is written.
inline constexpr std::int64_t kMaxArchiveBytes = std::int64_t{512} * 1024 * 1024;
// The download stops before the archive's file system has less than this left, so that the
// other programs' writes never fail for the archive's sake.
inline constexpr std::int64_t kFreeSpaceMargin = std::int64_t{64} * 1024 * 1024;

// No bound on the time of the whole (an archive may be large), but 30 s without a byte end it;
// at most kMaxArchiveBytes.
net::TransferLimits downloadLimits();

struct DownloadOptions {
    net::TransferLimits limits = downloadLimits();
    net::ProgressSink progress;  // may cancel the download
};

// Why a download failed, as the user is told it.
enum class DownloadFailure {
    None,
    NoSpace,        // the disk is full, or would be left with less than kFreeSpaceMargin
    NotWritable,    // the folder or the file may not be written
    IsFolder,       // the file's name is a folder's
    FileFailed,     // the file could not be written for another reason
    NotFound,       // 404 or 410
    ErrorStatus,    // another status than 2xx
    CannotConnect,  // nothing answers at the address
    TimedOut,       // the server stopped sending
    Broken,         // the server closed the connection before the end
    TooManyRedirects,
    BadRedirect,  // sent on to anything but http or https
    NotHttp,      // the answer was no HTTP
    SecureConnection,
    TooLarge,  // more than limits.maxBodySize, sent or announced
    Cancelled,
    Failed,  // the transfer failed otherwise
};

struct DownloadResult {
    DownloadFailure failure = DownloadFailure::None;
    long status = 0;  // the server's HTTP status, for ErrorStatus
    bool ok() const { return failure == DownloadFailure::None; }
};

// Copies the body of the answer at address into fileName (relative to the working directory).
// Succeeds once the whole body is in the file. The file is replaced only then: after any failure
// (an error status, a broken or stalled transfer, a file that can't be written, a cancel) an
// existing file keeps its contents and no partial or temporary file remains.
DownloadResult DownloadFile(const std::string& address, const std::string& fileName,
                            const DownloadOptions& options = {});

}  // namespace update
