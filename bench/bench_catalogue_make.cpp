// SPDX-License-Identifier: GPL-3.0-or-later
// The first start's world catalogue: brisolt-catalogue make writing every playlist into a fresh
// folder, against cp -r copying the same finished catalogue, in turns in the same run. The
// user waits for this once; it should cost about what copying its files does.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <vector>

#include "table_rows.h"

namespace {

constexpr int kRounds = 7;
constexpr double kTarget = 1.5;

// Seconds from start to end of the program; negative when it failed.
double timed(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer clock;
    clock.start();
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return -1;
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    if (!QFileInfo::exists(QStringLiteral("/usr/share/libgweather-4/Locations.xml"))) {
        std::puts("bench_catalogue_make: libgweather-4-common is not installed");
        return 1;
    }
    const QString maker = QStringLiteral(BRISOLT_BINARY_DIR "/brisolt-catalogue");
    QTemporaryDir work;
    const QString finished = work.filePath(QStringLiteral("finished"));
    if (timed(maker, {QStringLiteral("make"), QStringLiteral("--catalogue"), finished}) < 0) {
        std::puts("bench_catalogue_make: brisolt-catalogue make failed");
        return 1;
    }
    std::vector<double> ours;
    std::vector<double> copies;
    for (int round = 0; round < kRounds; ++round) {
        const QString made = work.filePath(QStringLiteral("made%1").arg(round));
        const QString copied = work.filePath(QStringLiteral("copied%1").arg(round));
        ours.push_back(timed(maker, {QStringLiteral("make"), QStringLiteral("--catalogue"), made}));
        copies.push_back(timed(QStringLiteral("cp"), {QStringLiteral("-r"), finished, copied}));
        QDir(made).removeRecursively();
        QDir(copied).removeRecursively();
    }
    const double oursMedian = median(ours);
    const double copyMedian = median(copies);
    if (oursMedian <= 0 || copyMedian <= 0) {
        std::puts("bench_catalogue_make: a run failed");
        return 1;
    }
    const double ratio = oursMedian / copyMedian;
    std::printf("world catalogue: make %.3f s, cp -r %.3f s, ratio %.2f (target <= %.1f)\n",
                oursMedian, copyMedian, ratio, kTarget);
    reportRow(ratioRow(QStringLiteral("World catalogue at the first start (make vs cp -r)"),
                       seconds(oursMedian), seconds(copyMedian), ratio, kTarget, -1));
    return 0;  // a miss is the row's verdict
}
