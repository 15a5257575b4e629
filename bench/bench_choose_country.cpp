// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing a country: the catalogue read, the sort and the filled list on screen, against listing
// and sorting the same folder with ls and sort; at 20,000 localities, and the growth from 1,000.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "catalogue/catalogue.h"
#include "table_rows.h"
#include "widgets/sorted_list_box.h"

namespace {

// Writes one folder of station files per size, then times two ways of listing it: a shell
// pipeline, and catalogue::ListLocalities feeding a SortedListBox that is already shown. main
// builds a Size for each entry of kSizes before any timing, and the rounds append to that Size's
// vectors. Their medians give the printed figures, and fittedExponent turns the medians across
// sizes into the growth row. The sizes must end at 20,000, because the first row takes the last
// one and names that number in its text.
constexpr int kSizes[] = {1000, 2000, 5000, 10000, 20000};
constexpr int kRounds = 9;

// Russian-like locality names, in no particular order.
bool makeCountry(const std::string& folder, int localities) {
    const std::array<std::string, 6> kinds = {"Населённый пункт", "Село",  "Деревня",
                                              "Посёлок",          "Хутор", "Станица"};
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(localities));
    for (int i = 0; i < localities; ++i) {
        // The % applies to i * 7, and 7 shares no factor with 90000, so a number repeats only
        // after 90,000 names: 0 gives 10000, 1 gives 10007, and 12858 wraps from 90006 to 10006.
        names.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()] + ' ' +
                        std::to_string(10000 + i * 7 % 90000));  // unique numbers
    }
    // The files are created in shuffled order, so that creation order does no sorting in advance;
    // the fixed seed keeps the order the same from run to run.
    std::shuffle(names.begin(), names.end(), std::mt19937(20240611));
    for (const std::string& name : names) {
        std::ofstream file(folder + '/' + name + ".m3u");
        file << "http://127.0.0.1/forecast_0.mp3\n";
        // A failed open also leaves the stream in its failed state, so this one test covers it.
        if (!file) {
            return false;
        }
    }
    return true;
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

// The slope of log(y) over log(x), by least squares: the exponent of the growth.
double fittedExponent(const std::vector<double>& x, const std::vector<double>& y) {
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    const auto n = static_cast<double>(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double lx = std::log(x[i]);
        const double ly = std::log(y[i]);
        sx += lx;
        sy += ly;
        sxx += lx * lx;
        sxy += lx * ly;
    }
    // Needs positive values and at least two different x, or the divisor is zero. For x = 1, e and
    // y = 1, e² the sums are sx 1, sy 2, sxx 1, sxy 2, giving (4 - 2) / (2 - 1) = 2, the exponent
    // of a square.
    return (n * sxy - sx * sy) / (n * sxx - sx * sx);
}

struct Size {
    int localities;
    std::string country;
    // Each size fills a list of its own, so that what a fill replaces is of the same size.
    std::unique_ptr<SortedListBox> list;
    // Milliseconds, one entry for each counted round; ours is the sum of the same round's reading,
    // filling and showing.
    std::vector<double> floor, ours, reading, filling, showing;
};

}  // namespace

int main(int argc, char** argv) {
    // The platform and locale are read while QApplication is constructed, so these must be set
    // before it; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // plain decimal points in the figures

    QTemporaryDir root;
    const std::string catalogue = root.path().toStdString() + "/data";
    std::vector<Size> sizes;
    for (const int localities : kSizes) {
        Size size{localities,
                  "Страна " + std::to_string(localities),
                  std::make_unique<SortedListBox>(),
                  {},
                  {},
                  {},
                  {},
                  {}};
        size.list->resize(200, 399);
        size.list->show();
        const std::string folder = catalogue + '/' + size.country;
        if (!root.isValid() || !QDir().mkpath(QString::fromStdString(folder)) ||
            !makeCountry(folder, localities)) {
            std::fprintf(stderr, "could not make the catalogue\n");
            return 1;
        }
        // The list's unique_ptr makes Size movable but not copyable.
        sizes.push_back(std::move(size));
    }

    QApplication::processEvents();

    // Rounds take the sizes and the two candidates in turn; the first warms the caches.
    for (int round = 0; round <= kRounds; ++round) {
        for (Size& size : sizes) {
            const std::string folder = catalogue + '/' + size.country;
            QElapsedTimer timer;
            timer.start();
            QProcess peer;
            // The folder arrives as $0, so its space and Cyrillic letters need no escaping. With
            // -f, ls leaves the order alone and sort does all the sorting; the time includes
            // starting the processes.
            peer.start(
                QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("ls -f \"$0\" | LC_ALL=ru_RU.UTF-8 sort"),
                 QString::fromStdString(folder)});
            peer.waitForFinished(60000);
            const QByteArray peerOutput = peer.readAllStandardOutput();
            const double peerMs = msSince(timer);

            timer.restart();
            const std::vector<std::string> names =
                catalogue::ListLocalities(size.country, catalogue);
            const double readMs = msSince(timer);
            SortedListBox& list = *size.list;
            list.setNames(names);
            // The clock runs on through all three phases, so each is a difference: readings of 10,
            // 25 and 40 ms mean 10 reading, 15 filling and 15 showing.
            const double fillMs = msSince(timer) - readMs;
            QApplication::processEvents();  // the delayed layout and the paint
            const double totalMs = msSince(timer);

            // ls -f also lists . and .., so 1,000 localities make 1,002 lines. A short listing on
            // either side would make the times incomparable.
            if (peer.exitCode() != 0 || peerOutput.count('\n') != size.localities + 2 ||
                list.count() != size.localities) {
                std::fprintf(stderr, "listed %d localities, not %d\n", list.count(),
                             size.localities);
                return 1;
            }
            // Skipped only after the check above, so the warming round must list everything too.
            if (round == 0) {
                continue;
            }
            size.floor.push_back(peerMs);
            size.ours.push_back(totalMs);
            size.reading.push_back(readMs);
            size.filling.push_back(fillMs);
            size.showing.push_back(totalMs - readMs - fillMs);
        }
    }

    std::printf("choose a country, median of %d rounds\n", kRounds);
    std::vector<double> counts, ourTimes, nLogN;
    for (const Size& size : sizes) {
        std::printf(
            "  %6d localities: brisolt %7.1f ms (read %.1f, sort and fill %.1f, layout and paint "
            "%.1f), ls | sort %7.1f ms\n",
            size.localities, median(size.ours), median(size.reading), median(size.filling),
            median(size.showing), median(size.floor));
        const auto n = static_cast<double>(size.localities);
        counts.push_back(n);
        ourTimes.push_back(median(size.ours));
        nLogN.push_back(n * std::log(n));
    }
    const Size& largest = sizes.back();
    const double exponent = fittedExponent(counts, ourTimes);
    // The same fit over the same sizes gives n log n a comparable exponent, a little above 1; the
    // base of the logarithm only scales y and leaves the slope unchanged.
    const double nLogNExponent = fittedExponent(counts, nLogN);
    const qint64 peak = selfPeakRssKb();
    reportRow(ratioRow(QStringLiteral("choosing a country of 20,000 localities"),
                       milliseconds(median(largest.ours)),
                       QStringLiteral("ls -f | sort ") + milliseconds(median(largest.floor)),
                       median(largest.ours) / median(largest.floor), 0.3, peak));
    TableRow growth = ratioRow(QStringLiteral("growth 1,000 → 20,000 localities (fitted exponent)"),
                               QStringLiteral("n^%1").arg(exponent, 0, 'f', 2),
                               QStringLiteral("n log n ≈ n^%1").arg(nLogNExponent, 0, 'f', 2),
                               exponent / nLogNExponent, 1.0, peak);
    reportRow(growth);
    return 0;
}
