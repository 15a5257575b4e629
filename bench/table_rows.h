// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <vector>

// What the benchmarks share: medians and middle means, the rows of the one table that scripts/bench
// prints, and what /proc tells about a process.

double median(std::vector<double> values);
// The mean of the middle half (the interquartile mean): as steady as a median against outliers,
// but not rounded to the grid that the times fall on, such as the sound monitor's 10 ms.
double middleMean(std::vector<double> values);

// One row of the table. The verdict is the bench's own: met, or a miss with its numbers.
struct TableRow {
    QString what;
    QString ours;
    QString reference;
    QString ratio;
    QString target;
    qint64 peakRssKb = -1;  // ours, -1 where it is not known
    bool met = true;
    QString miss;  // why not, e.g. "1.42 > 1.15"
};

// A row whose target is a ratio of at most target.
TableRow ratioRow(const QString& what, const QString& ours, const QString& reference, double ratio,
                  double target, qint64 peakRssKb);

// A row for the record, with no target: the ratio as measured.
TableRow reportedRow(const QString& what, const QString& ours, const QString& reference,
                     double ratio, qint64 peakRssKb);

// Prints the row and appends it to the file named by BRISOLT_BENCH_TABLE, if set.
void reportRow(const TableRow& row);

// "0.081 s" / "12.3 ms" style.
QString seconds(double value);
QString milliseconds(double value);

// The memory that a process wrote and shares with none (Private_Dirty of smaps_rollup), in
// KiB; -1 when it can't be read. Unlike the resident size it leaves out the pages of shared
// libraries that every program on the desktop maps anyway.
qint64 privateDirtyKb(qint64 pid);

// VmHWM / VmRSS of a running process, in KiB; -1 when it can't be read.
qint64 peakRssKb(qint64 pid);
qint64 rssKb(qint64 pid);
// The number of its threads; -1 when it can't be read.
qint64 threadCount(qint64 pid);
// This process's own peak.
qint64 selfPeakRssKb();
// The CPU time a process has used, its ended threads included, in seconds; -1 when it can't be
// read. /proc counts it in clock ticks (10 ms).
double cpuSeconds(qint64 pid);

// One thread of a process, as /proc/PID/task/TID tells it.
struct ThreadStat {
    qint64 tid = 0;
    QString name;
    qint64 runs = 0;   // times it was put on a CPU (schedstat): each wake-up counts
    qint64 cpuNs = 0;  // time spent on a CPU
};
QList<ThreadStat> threadStats(qint64 pid);
