// SPDX-License-Identifier: GPL-3.0-or-later
// Saving an archive from the loopback server: DownloadFile against curl -o, each in a process of
// its own, in the same run; throughput as a ratio, and our peak resident memory for a 20 MB and a
// 200 MB archive, which should not grow with the archive.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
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

// The child's side: one DownloadFile; its time and this process's peak on standard output.
int downloadOnce(const char* address, const char* fileName) {
    const auto start = std::chrono::steady_clock::now();
    const bool saved = update::DownloadFile(address, fileName).ok();
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    std::printf("%.6f %ld\n", elapsed.count(), peakResidentKb());
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--download") == 0) {
        return downloadOnce(argv[2], argv[3]);
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // plain decimal points in the figures
    QTemporaryDir served;
    QTemporaryDir work;
    if (!served.isValid() || !work.isValid()) {
        std::fprintf(stderr, "no temporary folders\n");
        return 1;
    }
    for (const int size : kSizesMb) {
        if (!makeArchive(served.filePath(QStringLiteral("%1.rar").arg(size)), size)) {
            std::fprintf(stderr, "could not make the %d MB archive\n", size);
            return 1;
        }
    }
    ForecastServer server(served.path());
    if (!server.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(server.errorString()));
        return 1;
    }
    const std::string self = QCoreApplication::applicationFilePath().toStdString();
    const std::string target = work.filePath(QStringLiteral("vardolin.rar")).toStdString();

    std::printf("save an archive from 127.0.0.1, median of %d rounds (order alternating)\n",
                kRounds);
    for (const int size : kSizesMb) {
        const std::string address = server.url(QStringLiteral("%1.rar").arg(size));
        std::vector<double> ours, curl, curlSynced;
        long peakKb = 0;
        for (int round = 0; round <= kRounds; ++round) {
            Run mine, peer, sync;
            for (int turn = 0; turn < 2; ++turn) {
                std::remove(target.c_str());
                if ((turn + round) % 2 == 0) {
                    mine = run({self, "--download", address, target});
                } else {
                    peer = run({"curl", "-s", "-S", "-o", target, "-w", "%{time_total}", address});
                    sync = run({"sync", target});  // what DownloadFile does before its rename
                }
            }
            if (mine.status != 0 || peer.status != 0 || sync.status != 0) {
                std::fprintf(stderr, "a download failed (ours %d, curl %d, sync %d)\n", mine.status,
                             peer.status, sync.status);
                return 1;
            }
            if (round == 0) {
                continue;  // warms the caches for both
            }
            double seconds = 0;
            long kb = 0;
            if (std::sscanf(mine.output.c_str(), "%lf %ld", &seconds, &kb) != 2) {
                std::fprintf(stderr, "the download process said %s\n", mine.output.c_str());
                return 1;
            }
            ours.push_back(seconds);
            peakKb = std::max(peakKb, kb);
            curl.push_back(std::stod(peer.output));
            curlSynced.push_back(std::stod(peer.output) + sync.wallSeconds);
        }
        const double megabytes = size;
        std::printf("%d MB archive\n", size);
        std::printf("  DownloadFile   %7.3f s  %7.0f MB/s  (to disk: fsync before the rename)\n",
                    median(ours), megabytes / median(ours));
        std::printf("  curl -o        %7.3f s  %7.0f MB/s\n", median(curl),
                    megabytes / median(curl));
        std::printf("  curl -o, sync  %7.3f s  %7.0f MB/s\n", median(curlSynced),
                    megabytes / median(curlSynced));
        std::printf(
            "  throughput ratio against curl -o %.2f, against curl -o + sync %.2f "
            "(target >= 0.95)\n",
            median(curl) / median(ours), median(curlSynced) / median(ours));
        std::printf("  DownloadFile's process: peak resident memory %.1f MB\n",
                    static_cast<double>(peakKb) / 1024.0);
        if (size == kSizesMb.back()) {
            // Throughput: the higher, the better.
            const double ratio = median(curl) / median(ours);
            reportRow({QStringLiteral("update download, %1 MB (throughput)").arg(size),
                       seconds(median(ours)),
                       QStringLiteral("curl -o ") + seconds(median(curl)) +
                           QStringLiteral(" (+ sync %1)").arg(seconds(median(curlSynced))),
                       QString::number(ratio, 'f', 2) + QStringLiteral(" ×"),
                       QStringLiteral("≥ 0.95 ×"), peakKb, ratio >= 0.95,
                       QString::number(ratio, 'f', 2) + QStringLiteral(" < 0.95")});
        }
    }
    return 0;
}
