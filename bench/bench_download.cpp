// SPDX-License-Identifier: GPL-3.0-or-later
// Saving an archive from the loopback server: DownloadFile against curl -o, each in a process of
// its own, in the same run, on disk (curl's file then synced, as DownloadFile syncs its own
// before the rename) and on a tmpfs; throughput as a ratio, and our peak resident memory for a
// 20 MB and a 200 MB archive, which should not grow with the archive.
#include <linux/magic.h>
#include <spawn.h>
#include <sys/statfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "net/http_get.h"
#include "support/forecast_server.h"
#include "table_rows.h"
#include "update/download_file.h"

extern char** environ;

namespace {

constexpr int kRounds = 5;
constexpr std::array<int, 2> kSizesMb = {20, 200};

struct Run {
    int status = -1;
    std::string output;
    double wallSeconds = 0;
};

// Runs a program to its end with its standard output captured, as a shell would.
Run run(const std::vector<std::string>& arguments) {
    Run result;
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    QElapsedTimer clock;
    clock.start();
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned == 0) {
        char buffer[256];
        ssize_t count = 0;
        while ((count = read(pipeFds[0], buffer, sizeof buffer)) > 0) {
            result.output.append(buffer, static_cast<std::size_t>(count));
        }
        int status = 0;
        if (waitpid(child, &status, 0) == child && WIFEXITED(status)) {
            result.status = WEXITSTATUS(status);
        }
    }
    close(pipeFds[0]);
    result.wallSeconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    return result;
}

bool makeArchive(const QString& path, int megabytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    std::mt19937_64 random(20240611);
    constexpr qint64 kBlock = qint64{1024} * 1024;
    std::vector<std::uint64_t> block(kBlock / sizeof(std::uint64_t));
    for (int i = 0; i < megabytes; ++i) {
        std::generate(block.begin(), block.end(), random);
        const qint64 bytes = kBlock;
        if (file.write(reinterpret_cast<const char*>(block.data()), bytes) != bytes) {
            return false;
        }
    }
    return file.flush();
}

// The process's own peak, in KB. (The rusage that wait4 gives a spawned child starts from its
// parent's peak, since Linux keeps the high-water mark across exec.)
long peakResidentKb() {
    std::FILE* status = std::fopen("/proc/self/status", "r");
    long kb = 0;
    char line[256];
    while (status != nullptr && std::fgets(line, sizeof line, status) != nullptr) {
        if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1) {
            break;
        }
    }
    if (status != nullptr) {
        std::fclose(status);
    }
    return kb;
}

// Whether path lies on a tmpfs (memory, no disk behind it).
bool onTmpfs(const QString& path) {
    struct statfs system {};
    return statfs(QFile::encodeName(path).constData(), &system) == 0 &&
           system.f_type == TMPFS_MAGIC;
}

// The child's side: one DownloadFile; its time and this process's peak on standard output. The
// clock starts once libcurl is loaded and set up, as the program's version request, which comes
// first, leaves it, and as curl's own time_total counts.
int downloadOnce(const char* warmUp, const char* address, const char* fileName) {
    net::httpGet(warmUp, {}, [](const char*, std::size_t) { return true; });
    const auto start = std::chrono::steady_clock::now();
    const bool saved = update::DownloadFile(address, fileName).ok();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %ld\n", elapsed.count(), peakResidentKb());
    return saved ? 0 : 1;
}

struct Place {
    const char* name;
    QString folder;
    bool synced;  // a disk: curl's file is synced after it, as DownloadFile syncs before its rename
};

struct Medians {
    double ours = 0;
    double curl = 0;
    double curlSynced = 0;
    long peakKb = 0;
};

// DownloadFile and curl -o taking turns, the first round only warming the caches for both.
bool measure(const std::string& self, const std::string& warmUp, const std::string& address,
             const std::string& target, bool synced, Medians& result) {
    std::vector<double> ours, curl, curlSynced;
    for (int round = 0; round <= kRounds; ++round) {
        Run mine, peer, sync;
        for (int turn = 0; turn < 2; ++turn) {
            std::remove(target.c_str());
            if ((turn + round) % 2 == 0) {
                mine = run({self, "--download", warmUp, address, target});
            } else {
                peer = run({"curl", "-s", "-S", "-o", target, "-w", "%{time_total}", address});
                sync = synced ? run({"sync", target}) : Run{0, {}, 0};
            }
        }
        std::remove(target.c_str());
        if (mine.status != 0 || peer.status != 0 || sync.status != 0) {
            std::fprintf(stderr, "a download failed (ours %d, curl %d, sync %d)\n", mine.status,
                         peer.status, sync.status);
            return false;
        }
        if (round == 0) {
            continue;
        }
        double seconds = 0;
        long kb = 0;
        if (std::sscanf(mine.output.c_str(), "%lf %ld", &seconds, &kb) != 2) {
            std::fprintf(stderr, "the download process said %s\n", mine.output.c_str());
            return false;
        }
        ours.push_back(seconds);
        result.peakKb = std::max(result.peakKb, kb);
        curl.push_back(std::stod(peer.output));
        curlSynced.push_back(std::stod(peer.output) + sync.wallSeconds);
    }
    result.ours = median(ours);
    result.curl = median(curl);
    result.curlSynced = median(curlSynced);
    return true;
}

// Throughput: the higher, the better.
TableRow atLeastRow(const QString& what, const QString& reference, const Medians& measured,
                    double ratio, double target) {
    const QString bound = QString::number(target, 'f', 2);
    return {what,
            seconds(measured.ours),
            reference,
            QString::number(ratio, 'f', 2) + QStringLiteral(" ×"),
            QStringLiteral("≥ ") + bound + QStringLiteral(" ×"),
            measured.peakKb,
            ratio >= target,
            QString::number(ratio, 'f', 2) + QStringLiteral(" < ") + bound};
}

void reportRows(int size, const Place& place, const Medians& measured) {
    const QString what = QStringLiteral("update download, %1 MB on %2 (throughput)")
                             .arg(size)
                             .arg(QLatin1String(place.name));
    if (!place.synced) {
        reportRow(atLeastRow(what, QStringLiteral("curl -o ") + seconds(measured.curl), measured,
                             measured.curl / measured.ours, 1.0));
        return;
    }
    reportRow(atLeastRow(what, QStringLiteral("curl -o + sync ") + seconds(measured.curlSynced),
                         measured, measured.curlSynced / measured.ours, 1.3));
    // The earlier row, against curl's file left in the page cache, kept for the record.
    reportRow(reportedRow(QStringLiteral("update download, %1 MB (throughput)").arg(size),
                          seconds(measured.ours),
                          QStringLiteral("curl -o ") + seconds(measured.curl) +
                              QStringLiteral(" (+ sync %1)").arg(seconds(measured.curlSynced)),
                          measured.curl / measured.ours, measured.peakKb));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::strcmp(argv[1], "--download") == 0) {
        return downloadOnce(argv[2], argv[3], argv[4]);
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // plain decimal points in the figures
    QTemporaryDir served;
    QTemporaryDir disk;
    QTemporaryDir memory(QStringLiteral("/dev/shm/brisolt-bench-XXXXXX"));
    if (!served.isValid() || !disk.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    for (const int size : kSizesMb) {
        if (!makeArchive(served.filePath(QStringLiteral("%1.rar").arg(size)), size)) {
            std::fprintf(stderr, "could not make the %d MB archive\n", size);
            return 1;
        }
    }
    QFile version(served.filePath(QStringLiteral("version.txt")));
    if (!version.open(QIODevice::WriteOnly) || version.write("6\n") != 2) {
        std::fprintf(stderr, "could not write the version file\n");
        return 1;
    }
    version.close();
    ForecastServer server(served.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    std::vector<Place> places;
    if (onTmpfs(disk.path())) {
        std::printf("%s is a tmpfs: no disk row\n", qPrintable(disk.path()));
    } else {
        places.push_back({"disk", disk.path(), true});
    }
    if (memory.isValid() && onTmpfs(memory.path())) {
        places.push_back({"tmpfs", memory.path(), false});
    } else {
        std::printf("no tmpfs at /dev/shm: no tmpfs row\n");
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string warmUp = server.url(QStringLiteral("version.txt"));

    std::printf("save an archive from 127.0.0.1, median of %d rounds (order alternating)\n",
                kRounds);
    for (const Place& place : places) {
        const std::string target =
            QDir(place.folder).filePath(QStringLiteral("vardolin.rar")).toStdString();
        for (const int size : kSizesMb) {
            const std::string address = server.url(QStringLiteral("%1.rar").arg(size));
            Medians measured;
            if (!measure(self, warmUp, address, target, place.synced, measured)) {
                return 1;
            }
            const double megabytes = size;
            std::printf("%d MB archive on %s (%s)\n", size, place.name, qPrintable(place.folder));
            std::printf("  DownloadFile   %7.3f s  %7.0f MB/s%s\n", measured.ours,
                        megabytes / measured.ours,
                        place.synced ? "  (fsync before the rename)" : "");
            std::printf("  curl -o        %7.3f s  %7.0f MB/s\n", measured.curl,
                        megabytes / measured.curl);
            if (place.synced) {
                std::printf(
                    "  curl -o, sync  %7.3f s  %7.0f MB/s  (the disk starts at the sync; "
                    "ours while the body comes)\n",
                    measured.curlSynced, megabytes / measured.curlSynced);
            }
            std::printf("  throughput ratio against curl -o %.2f%s", measured.curl / measured.ours,
                        place.synced ? "" : "\n");
            if (place.synced) {
                std::printf(", against curl -o + sync %.2f\n", measured.curlSynced / measured.ours);
            }
            std::printf("  DownloadFile's process: peak resident memory %.1f MB\n",
                        static_cast<double>(measured.peakKb) / 1024.0);
            if (size == kSizesMb.back()) {
                reportRows(size, place, measured);
            }
        }
    }
    return 0;
}
