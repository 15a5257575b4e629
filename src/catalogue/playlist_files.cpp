// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/playlist_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "catalogue/error_text.h"
#include "settings/replacing_file.h"

namespace catalogue {
namespace {

// Puts text into files by two routes and makes the folders they need. The plain route goes through
// writeNew(), which creates a file exclusively and deletes it if writing fails; putWhole() uses it
// for a temporary file in the target's folder, then moves that to the final name. The synced route
// hands the text to settings::ReplacingFile and commits it. The plain route reports an error
// number, the synced one a message for the user with errno kept beside it.
bool writeAll(int fd, const std::string& text, int& error) {
    std::size_t done = 0;
    while (done < text.size()) {
        // One call may take just part of the text: if 4096 of 5000 bytes go out, the next call
        // starts at 4096 with 904 left.
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // A write of 0 bytes sets no errno, so a reason is supplied; trying again could loop
            // for ever.
            error = n < 0 ? errno : ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool replaceSynced(const std::string& path, const std::string& text, bool replace, QString& error) {
    settings::ReplacingFile file(path);
    // The chain stops at the first failure, so a file that was not opened or fully written is
    // never committed.
    if (!file.isOpen() || !file.write(text.data(), text.size()) ||
        !(replace ? file.commit() : file.commitNew())) {
        // Saved before the message is built, as the calls in between may change errno, and put
        // back for callers that look at it.
        const int reason = errno;
        error =
            QStringLiteral("Не удалось записать «%1»: %2").arg(fromBytes(path), errorText(reason));
        errno = reason;
        return false;
    }
    return true;
}

}  // namespace

bool entryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool ensureFolder(const std::string& path) {
    struct stat info {};
    // stat() follows links, so a link to a folder serves as one.
    if (stat(path.c_str(), &info) == 0) {
        if (S_ISDIR(info.st_mode)) {
            return true;
        }
        // stat() succeeded here, so errno has to be set by hand for the caller.
        errno = ENOTDIR;
        return false;
    }
    // EEXIST covers a folder that another process made after the stat() above.
    return mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

bool ensureCatalogueFolder(const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(path, error);
    if (error) {
        errno = error.value();
        return false;
    }
    return ensureFolder(path);
}

// In the same folder as path, so that the later rename stays within one file system. For
// "/c/Russia/Kirov.m3u" in process 4321 the first call gives "/c/Russia/.Kirov.m3u.new-4321-1".
// Without a slash, npos + 1 wraps to 0 and the whole path is the name. The counter is a plain
// static: calls must not overlap between threads.
std::string temporaryName(const std::string& path) {
    static const std::string process = std::to_string(getpid());
    static unsigned counter = 0;
    const auto slash = path.rfind('/');
    return path.substr(0, slash + 1) + '.' + path.substr(slash + 1) + ".new-" + process + '-' +
           std::to_string(++counter);
}

bool writeNew(const std::string& path, const std::string& text, int& error) {
    // O_EXCL makes a taken name fail here, before any unlink(), so the file that bears it is not
    // touched.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        error = errno;
        return false;
    }
    const bool written = writeAll(fd, text, error);
    // close() comes first in the test so that it runs after a failed write too, whose own error is
    // then kept. It may itself report a write that failed late.
    if (close(fd) != 0 && written) {
        error = errno;
        unlink(path.c_str());
        return false;
    }
    if (!written) {
        unlink(path.c_str());
    }
    return written;
}

namespace {

// The whole text under a temporary name beside path, then given path's name: over a file that
// bears it (replace), or only where none does.
bool putWhole(const std::string& path, const std::string& text, bool replace, int& error) {
    const std::string temporary = temporaryName(path);
    if (!writeNew(temporary, text, error)) {
        return false;
    }
    const bool moved = replace ? rename(temporary.c_str(), path.c_str()) == 0
                               : settings::moveToFreeName(temporary, path);
    if (!moved) {
        // Read before unlink(), which may overwrite errno.
        error = errno;
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool writeWhole(const std::string& path, const std::string& text, int& error) {
    return putWhole(path, text, false, error);
}

bool replaceWhole(const std::string& path, const std::string& text, int& error) {
    return putWhole(path, text, true, error);
}

bool writeSynced(const std::string& path, const std::string& text, QString& error) {
    return replaceSynced(path, text, true, error);
}

bool writeNewSynced(const std::string& path, const std::string& text, QString& error) {
    return replaceSynced(path, text, false, error);
}

void removeFolder(const std::string& folder) {
    // With an error_code, remove_all() reports a failure there instead of throwing. It deletes
    // links themselves, not what they point to.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
}

}  // namespace catalogue
