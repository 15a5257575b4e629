// SPDX-License-Identifier: GPL-3.0-or-later
#include "table_rows.h"

#include "support/process_tree.h"

#include <sys/resource.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <utility>

// Turns measurements into table rows and reads process figures from /proc. Samples are reduced by
// median or middleMean, ratioRow or reportedRow puts the formatted results into a TableRow, and
// reportRow prints it and may append it to a file. The memory and thread counters go through
// procField, which picks one number out of a "name: value" file, while threadStats walks the task
// folder of the process. Memory stays in KiB until reportRow shows it in MiB.
double median(std::vector<double> values) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    // Of three values, index 1 is the middle; of 1, 2, 3, 10 the middle is 2, so the result is (2
    // + 3) / 2 = 2.5.
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

double middleMean(std::vector<double> values) {
    // With fewer than four values a quarter rounds down to none, so nothing would be cut off.
    if (values.size() < 4) {
        return median(std::move(values));
    }
    std::sort(values.begin(), values.end());
    // Ten values give a quarter of 2: the two lowest and two highest are dropped and the other six
    // averaged.
    const std::size_t quarter = values.size() / 4;
    double sum = 0;
    for (std::size_t i = quarter; i < values.size() - quarter; ++i) {
        sum += values[i];
    }
    return sum / static_cast<double>(values.size() - 2 * quarter);
}

// The verdict compares the unrounded numbers, though the texts have two decimals: 1.154 against a
// target of 1.15 is a miss. A ratio of 0, which median gives for an empty sample, or NaN isn't met
// either.
TableRow ratioRow(const QString& what, const QString& ours, const QString& reference, double ratio,
                  double target, qint64 peakRssKb) {
    TableRow row{what,
                 ours,
                 reference,
                 QString::number(ratio, 'f', 2) + QStringLiteral(" ×"),
                 QStringLiteral("≤ ") + QString::number(target, 'f', 2) + QStringLiteral(" ×"),
                 peakRssKb,
                 ratio > 0 && ratio <= target,
                 {}};
    if (!row.met) {
        row.miss = QString::number(ratio, 'f', 2) + QStringLiteral(" > ") +
                   QString::number(target, 'f', 2);
    }
    return row;
}

// met is fixed to true, so reportRow writes "ok" whatever the ratio. A ratio of 0 or less is shown
// as a dash.
TableRow reportedRow(const QString& what, const QString& ours, const QString& reference,
                     double ratio, qint64 peakRssKb) {
    return {what,
            ours,
            reference,
            ratio > 0 ? QString::number(ratio, 'f', 2) + QStringLiteral(" ×") : QStringLiteral("-"),
            QStringLiteral("(reported)"),
            peakRssKb,
            true,
            {}};
}

void reportRow(const TableRow& row) {
    // A negative peak means unknown; 1536 KiB becomes "1.5 MiB".
    const QString rss = row.peakRssKb < 0
                            ? QStringLiteral("-")
                            : QString::number(static_cast<double>(row.peakRssKb) / 1024, 'f', 1) +
                                  QStringLiteral(" MiB");
    const QString verdict = row.met ? QStringLiteral("ok") : QStringLiteral("MISS ") + row.miss;
    const QStringList fields = {row.what,   row.ours, row.reference, row.ratio,
                                row.target, rss,      verdict};
    std::printf("row: %s\n", qPrintable(fields.join(QStringLiteral(" | "))));
    // Written out at once, so the row isn't held in the buffer when stdout is a pipe.
    std::fflush(stdout);
    const QString path = qEnvironmentVariable("BRISOLT_BENCH_TABLE");
    if (path.isEmpty()) {
        return;
    }
    // Appending lets several bench runs build one table, each row being seven fields parted by
    // tabs. If the file can't be opened, the row is still on stdout.
    QFile file(path);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
        QTextStream(&file) << fields.join(QLatin1Char('\t')) << '\n';
    }
}

QString seconds(double value) {
    return QString::number(value, 'f', 3) + QStringLiteral(" s");
}

QString milliseconds(double value) {
    return QString::number(value, 'f', 1) + QStringLiteral(" ms");
}

namespace {

qint64 procField(qint64 pid, const char* name, const char* field) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // The colon makes the match exact, so a longer field name with the same beginning isn't taken.
    const QByteArray prefix = QByteArray(field) + ':';
    // /proc files have no size, so read them whole rather than line by line.
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (const QByteArray& line : lines) {
        if (line.startsWith(prefix)) {
            // From "VmRSS:   5124 kB" this leaves "5124 kB" and then 5124; the unit is dropped.
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

}  // namespace

qint64 privateDirtyKb(qint64 pid) {
    return procField(pid, "smaps_rollup", "Private_Dirty");
}

qint64 peakRssKb(qint64 pid) {
    return procField(pid, "status", "VmHWM");
}

qint64 rssKb(qint64 pid) {
    return procField(pid, "status", "VmRSS");
}

qint64 threadCount(qint64 pid) {
    return procField(pid, "status", "Threads");
}

qint64 selfPeakRssKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in KiB, the same unit as VmHWM.
    return usage.ru_maxrss;
}

double cpuSeconds(qint64 pid) {
    const QList<QByteArray> fields = statFields(pid);
    if (fields.size() < 13) {
        return -1;
    }
    // utime and stime, the 14th and 15th fields of the whole line.
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

QList<ThreadStat> threadStats(qint64 pid) {
    QList<ThreadStat> stats;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    // Each thread has a folder named by its number. For a process that is gone the list is empty,
    // and so is the result.
    const QStringList tids = QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& tid : tids) {
        QFile comm(tasks + QLatin1Char('/') + tid + QStringLiteral("/comm"));
        QFile schedstat(tasks + QLatin1Char('/') + tid + QStringLiteral("/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !schedstat.open(QIODevice::ReadOnly)) {
            continue;  // ended meanwhile
        }
        // schedstat holds the CPU time in ns, the time spent waiting to run and the number of
        // runs: "120000 3000 7" gives cpuNs 120000 and runs 7. value() turns a missing field into
        // 0.
        const QList<QByteArray> fields = schedstat.readAll().trimmed().split(' ');
        stats.append({tid.toLongLong(), QString::fromUtf8(comm.readAll().trimmed()),
                      fields.value(2).toLongLong(), fields.value(0).toLongLong()});
    }
    return stats;
}
