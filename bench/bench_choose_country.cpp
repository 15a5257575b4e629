// Choosing a country of 20,000 localities: the catalogue read, the sort and the filled list on
// screen, against listing and sorting the same folder with ls and sort.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <clocale>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "app/sorted_list_box.h"
#include "forecast/catalogue.h"

namespace {

constexpr int kLocalities = 20000;
constexpr int kRounds = 9;
const std::string kCountry = "Страна";

// Russian-like locality names, in no particular order.
bool makeCountry(const std::string& folder) {
    const std::array<std::string, 6> kinds = {"Населённый пункт", "Село",  "Деревня",
                                              "Посёлок",          "Хутор", "Станица"};
    std::vector<std::string> names;
    names.reserve(kLocalities);
    for (int i = 0; i < kLocalities; ++i) {
        names.push_back(kinds[static_cast<std::size_t>(i) % kinds.size()] + ' ' +
                        std::to_string(10000 + i * 7 % 90000));  // unique numbers
    }
    std::shuffle(names.begin(), names.end(), std::mt19937(20240611));
    for (const std::string& name : names) {
        std::ofstream file(folder + '/' + name + ".m3u");
        file << "http://127.0.0.1/forecast_0.mp3\n";
        if (!file) {
            return false;
        }
    }
    return true;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double msSince(const QElapsedTimer& timer) {
    return static_cast<double>(timer.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // plain decimal points in the figures

    QTemporaryDir root;
    const std::string catalogue = root.path().toStdString() + "/data";
    const std::string folder = catalogue + '/' + kCountry;
    if (!root.isValid() || !QDir().mkpath(QString::fromStdString(folder)) || !makeCountry(folder)) {
        std::fprintf(stderr, "could not make the catalogue\n");
        return 1;
    }

    SortedListBox list;
    list.resize(200, 399);
    list.show();
    QApplication::processEvents();

    std::vector<double> floor, ours, reading, filling, showing;
    std::size_t shown = 0;
    for (int round = 0; round <= kRounds; ++round) {
        QElapsedTimer timer;
        timer.start();
        QProcess peer;
        peer.start(QStringLiteral("sh"),
                   {QStringLiteral("-c"), QStringLiteral("ls -f \"$0\" | LC_ALL=ru_RU.UTF-8 sort"),
                    QString::fromStdString(folder)});
        peer.waitForFinished(60000);
        const QByteArray peerOutput = peer.readAllStandardOutput();
        const double peerMs = msSince(timer);

        timer.restart();
        const std::vector<std::string> names = forecast::ListLocalities(kCountry, catalogue);
        const double readMs = msSince(timer);
        list.setNames(names);
        const double fillMs = msSince(timer) - readMs;
        QApplication::processEvents();  // the delayed layout and the paint
        const double totalMs = msSince(timer);

        if (peer.exitCode() != 0 || peerOutput.count('\n') != kLocalities + 2) {
            std::fprintf(stderr, "ls | sort failed\n");
            return 1;
        }
        shown = static_cast<std::size_t>(list.count());
        if (round == 0) {
            continue;  // warms the caches for both
        }
        floor.push_back(peerMs);
        ours.push_back(totalMs);
        reading.push_back(readMs);
        filling.push_back(fillMs);
        showing.push_back(totalMs - readMs - fillMs);
    }
    if (shown != kLocalities) {
        std::fprintf(stderr, "listed %zu localities, not %d\n", shown, kLocalities);
        return 1;
    }

    std::printf("choose a country of %d localities, median of %d rounds\n", kLocalities, kRounds);
    std::printf("  brisolt  %8.1f ms (read %.1f, sort and fill %.1f, layout and paint %.1f)\n",
                median(ours), median(reading), median(filling), median(showing));
    std::printf("  ls | sort %7.1f ms\n", median(floor));
    std::printf("  ratio    %8.2f (target <= 3)\n", median(ours) / median(floor));
    return 0;
}
