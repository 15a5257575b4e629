// SPDX-License-Identifier: GPL-3.0-or-later
#include "scratch_folder.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace fuzz {
namespace {

// Gives a fuzz target one folder per process and small helpers to fill, read, list and empty it.
// The first call of scratchFolder makes the folder through makeFolder and registers its removal;
// later calls return the same path. Failing to make it aborts, while writeFile and readFile report
// failure by their result.
std::string makeFolder() {
    // Millions of small writes: a memory file system keeps them off the disk.
    const char* base = std::getenv("BRISOLT_FUZZ_SCRATCH");
    // An empty variable counts as unset.
    std::string parent = base != nullptr && *base != '\0' ? base : "/dev/shm";
    std::error_code error;
    if (!std::filesystem::is_directory(parent, error)) {
        parent = std::filesystem::temp_directory_path(error).string();
    }
    std::string pattern = parent + "/brisolt-fuzz-XXXXXX";
    // mkdtemp overwrites the six X in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("brisolt fuzz: no scratch folder");
        std::abort();
    }
    return pattern;
}

}  // namespace

const std::string& scratchFolder() {
    // Never destroyed, so that the exit handler still finds it.
    static const std::string& folder = []() -> const std::string& {
        const auto* made = new std::string(makeFolder());
        // Skipped by std::abort, so a failed check leaves the folder behind.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratchFolder(), ignored);
        });
        return *made;
    }();
    return folder;
}

void emptyFolder(const std::string& folder) {
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        // Takes subfolders too; the folder itself stays.
        std::filesystem::remove_all(entry.path(), ignored);
    }
}

bool writeFile(const std::string& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the buffer, so a late write error still shows in fail().
    out.close();
    return !out.fail();
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A missing file gives no value, an empty one an empty string.
    if (!in) {
        return std::nullopt;
    }
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
}

std::vector<std::string> folderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ignored)) {
        names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting lets callers compare lists with ==.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace fuzz
