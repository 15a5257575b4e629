// SPDX-License-Identifier: GPL-3.0-or-later
#include "service/render_command.h"

#include <sched.h>
#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

#include "catalogue/catalogue.h"
#include "net/web_address.h"
#include "service/render.h"
#include "service/service_settings.h"
#include "weather/batch_request.h"

namespace service {
namespace {

// Open-Meteo's free tier: fewer than this many calls a day from one address.
constexpr double kFreeCallsADay = 10000;

// Both bounds are inclusive. Empty, negative or non-numeric text fails in toUInt; "0" with a
// lowest of 1 parses but falls outside the range. Both cases give nullopt, so the caller words the
// message for its own option.
std::optional<unsigned> number(const QString& text, unsigned lowest, unsigned highest) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value < lowest || value > highest) {
        return std::nullopt;
    }
    return value;
}

// The cores this process may run on.
unsigned usableCores() {
    // The affinity mask counts what the process is allowed, not what the machine has: pinned to 4
    // cores of 16, it gives 4, and so 8 workers by default.
    cpu_set_t cores;
    CPU_ZERO(&cores);
    if (sched_getaffinity(0, sizeof cores, &cores) == 0 && CPU_COUNT(&cores) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&cores));
    }
    // Reached when the mask cannot be read, for instance when the kernel's is larger than
    // cpu_set_t. sysconf returns -1 on failure, which becomes 1 so that the worker count never
    // starts from zero.
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<unsigned>(online) : 1;
}

std::string withoutEndSlash(std::string address) {
    while (address.ends_with('/')) {
        address.pop_back();
    }
    return address;
}

// "2 мин 41 с", "12,3 с".
std::string duration(double seconds) {
    // QString::number writes a point whatever the locale, so the Russian decimal comma is put in
    // by hand.
    if (seconds < 60) {
        return QString::number(seconds, 'f', 1).replace(u'.', u',').toStdString() + " с";
    }
    // Rounded before it is split, so the seconds never show as 60: 119.7 becomes 120 and prints as
    // "2 мин 0 с".
    const auto whole = static_cast<long>(std::lround(seconds));
    return std::to_string(whole / 60) + " мин " + std::to_string(whole % 60) + " с";
}

// The carriage return rewrites the same terminal line, and the escape sequence clears what a
// longer earlier text left behind. There is no line end, hence the explicit flush.
void printProgress(const RenderProgress& progress) {
    std::fprintf(stderr, "\rПогода: %zu из %zu мест; прогнозы: %zu из %zu\033[K",
                 progress.placesAsked, progress.places, progress.filesDone, progress.filesDue);
    std::fflush(stderr);
}

// Several playlists may share a place; the first one that named it stands for them all. The index
// is one into catalogue.places, as the sets in RenderReport::failures hold.
std::string placeName(const RenderCatalogue& catalogue, std::size_t index) {
    const RenderPlace& place = catalogue.places[index];
    const RenderPlaylist& playlist = catalogue.playlists[place.playlist];
    return place.coordinates + " — " + playlist.country + '/' + playlist.locality;
}

// Goes to stdout, while progress and errors go to stderr, so the report can be redirected alone.
// Called only when report.error is empty.
void printReport(const RenderOptions& options, const RenderReport& report) {
    const RenderCatalogue& catalogue = report.catalogue;
    std::printf(
        "Готово за %s: мест %zu (плейлистов %zu), речь в %u процессах; файлов записано "
        "%zu, без изменений %zu.\n",
        duration(report.seconds).c_str(), catalogue.places.size(), catalogue.playlists.size(),
        report.workers, report.filesWritten, report.filesUnchanged);
    std::printf(
        "Погода: запросов к %s — %zu, вызовов по счёту Open-Meteo — %.0f; ответов ждали "
        "%s, соблюдая его лимиты — ещё %s.\n",
        weather::serverForLog(options.weatherAddress).c_str(), report.requests, report.calls,
        duration(report.weatherSeconds).c_str(), duration(report.pacedSeconds).c_str());
    // Rounded up to whole hours, so that repeated runs keep within the daily number: 2500 calls
    // give 24 * 2500 / 10000 = 6 hours, and 2600 give 6.24, printed as 7. A run that made no calls
    // has no interval to advise.
    if (report.calls > 0) {
        std::printf(
            "Бесплатный доступ к Open-Meteo (менее 10 000 вызовов в сутки) позволяет "
            "такой прогон не чаще раза в %.0f ч.\n",
            std::ceil(24 * report.calls / kFreeCallsADay));
    }
    if (!options.baseAddress.empty()) {
        std::printf("Каталог для слушателей: %s/%s, плейлистов записано %zu, без изменений %zu.\n",
                    options.out.c_str(), catalogue::kCatalogueFolder,
                    report.listenersCatalogue.written, report.listenersCatalogue.unchanged);
    }
    // Grouped by reason, so a failure common to many places is worded once. A place whose ranges
    // failed alike is listed once, but it can appear again under another reason.
    for (const auto& [reason, places] : report.failures) {
        std::printf("Файлы не обновлены, остались прежние (мест: %zu): %s:\n", places.size(),
                    reason.c_str());
        for (const std::size_t place : places) {
            std::printf("  %s\n", placeName(catalogue, place).c_str());
        }
    }
    if (!catalogue.unreadable.empty()) {
        std::printf("Не прочитаны плейлисты (%zu):\n", catalogue.unreadable.size());
        for (const std::string& line : catalogue.unreadable) {
            std::printf("  %s\n", line.c_str());
        }
    }
    for (const std::string& line : report.listenersCatalogue.failures) {
        std::printf("Не записан плейлист для слушателей: %s\n", line.c_str());
    }
    std::fflush(stdout);
}

}  // namespace

// Checks the options, runs the render and turns its result into an exit status: 2 when the
// arguments are wrong or the render could not start, 1 when it ran but something was left undone,
// 0 when everything was made. Nothing is written to the output folder until all options have
// passed their checks.
int renderCommand(const QStringList& arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Озвучивает прогнозы всех мест каталога в статические файлы для любого веб-сервера: "
        "OUT/<широта>,<долгота>/0.mp3 … 5.mp3 и текст каждого рядом (.txt). Заменяет только "
        "файлы, текст которых изменился; место, погода которого не пришла, сохраняет прежние."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("render"), QStringLiteral("Команда."));
    const QCommandLineOption catalogueOption(
        QStringLiteral("catalogue"),
        QStringLiteral("Папка каталога (data), плейлисты которой называют "
                       "/<широта>,<долгота>/0.mp3."),
        QStringLiteral("ПАПКА"));
    const QCommandLineOption outOption(QStringLiteral("out"),
                                       QStringLiteral("Куда писать файлы прогнозов."),
                                       QStringLiteral("ПАПКА"));
    const QCommandLineOption baseOption(
        QStringLiteral("base-address"),
        QStringLiteral("Адрес, по которому слушатели получат папку OUT: тогда в OUT/data "
                       "пишется каталог для них, его плейлисты называют URL/<широта>,<долгота>/"
                       "0.mp3."),
        QStringLiteral("URL"));
    const QCommandLineOption weatherOption(
        QStringLiteral("weather-address"),
        QStringLiteral("Адрес сервера Open-Meteo (по умолчанию из файла настроек службы, иначе "
                       "https://api.open-meteo.com)."),
        QStringLiteral("URL"));
    const QCommandLineOption jobsOption(
        QStringLiteral("jobs"),
        QStringLiteral("Сколько прогнозов озвучивать одновременно (по умолчанию вдвое больше "
                       "доступных ядер)."),
        QStringLiteral("N"));
    const QCommandLineOption batchOption(
        QStringLiteral("places-per-request"),
        QStringLiteral("Мест в одном запросе погоды, от 1 до 1000 (по умолчанию 100)."),
        QStringLiteral("N"), QStringLiteral("100"));
    const QCommandLineOption minuteOption(
        QStringLiteral("calls-per-minute"),
        QStringLiteral("Не больше стольких вызовов Open-Meteo в минуту (по умолчанию 600, как "
                       "на бесплатном доступе; 0: без ограничения, для своего сервера)."),
        QStringLiteral("N"), QStringLiteral("600"));
    const QCommandLineOption hourOption(
        QStringLiteral("calls-per-hour"),
        QStringLiteral("Не больше стольких вызовов в час (по умолчанию 5000; 0: без "
                       "ограничения)."),
        QStringLiteral("N"), QStringLiteral("5000"));
    const QCommandLineOption verboseOption(QStringLiteral("verbose"),
                                           QStringLiteral("Подробный журнал."));
    parser.addOptions({catalogueOption, outOption, baseOption, weatherOption, jobsOption,
                       batchOption, minuteOption, hourOption, verboseOption});
    // For --help and for unknown options this prints a message and ends the process itself, so the
    // code below sees only arguments that parsed.
    parser.process(arguments);

    // Returns the status as well as printing, so that a check can end the command with one return
    // statement.
    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "brisolt-forecasts render: %s\n", qUtf8Printable(message));
        return 2;
    };
    // The command's own name counts as the one positional argument; the message skips it and names
    // the rest.
    if (parser.positionalArguments().size() != 1) {
        return fail(QStringLiteral("лишние аргументы: %1")
                        .arg(parser.positionalArguments().mid(1).join(u' ')));
    }
    if (!parser.isSet(catalogueOption) || !parser.isSet(outOption)) {
        return fail(QStringLiteral("нужны --catalogue ПАПКА и --out ПАПКА"));
    }
    if (parser.isSet(verboseOption)) {
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.*.info=true"));
    }
    RenderOptions options;
    // The folders are kept as bytes in the file system's encoding, since the render opens them
    // through std::string paths.
    options.catalogue = QFile::encodeName(parser.value(catalogueOption)).toStdString();
    options.out = QFile::encodeName(parser.value(outOption)).toStdString();
    // Only the catalogue must exist beforehand; the render makes the output folder.
    if (!QDir(parser.value(catalogueOption)).exists()) {
        return fail(QStringLiteral("нет папки каталога «%1»").arg(parser.value(catalogueOption)));
    }
    // Without the option baseAddress stays empty, which tells the render to write no listeners'
    // catalogue.
    if (parser.isSet(baseOption)) {
        options.baseAddress = withoutEndSlash(parser.value(baseOption).toStdString());
        if (!net::isWebAddress(options.baseAddress)) {
            return fail(
                QStringLiteral("--base-address: нужен адрес http:// или https:// без "
                               "пробелов"));
        }
    }
    // The option wins over the settings file. Both sources pass through the same trimming and the
    // same address check.
    options.weatherAddress =
        withoutEndSlash(parser.isSet(weatherOption) ? parser.value(weatherOption).toStdString()
                                                    : weatherAddress(settingsFile()));
    if (!net::isWebAddress(options.weatherAddress)) {
        return fail(QStringLiteral("адрес сервера погоды — не адрес http:// или https://"));
    }
    // Two workers a core: a worker's core is idle while its MP3 is handed over and written.
    const auto jobs = parser.isSet(jobsOption) ? number(parser.value(jobsOption), 1, 1024)
                                               : std::optional<unsigned>(2 * usableCores());
    // Unlike --jobs, these options carry defaults in the parser, so value() yields "100", "600" or
    // "5000" when they are not given, and the defaults go through the same parsing.
    const auto perRequest =
        number(parser.value(batchOption), 1, static_cast<unsigned>(weather::kMostPlacesPerRequest));
    // Zero is accepted here because it means no limit.
    const auto perMinute = number(parser.value(minuteOption), 0, 1000000000);
    const auto perHour = number(parser.value(hourOption), 0, 1000000000);
    // The optionals are dereferenced below, so each must be checked before that.
    if (!jobs) {
        return fail(QStringLiteral("--jobs: нужно число от 1 до 1024"));
    }
    if (!perRequest) {
        return fail(QStringLiteral("--places-per-request: нужно число от 1 до 1000"));
    }
    if (!perMinute || !perHour) {
        return fail(QStringLiteral("--calls-per-minute, --calls-per-hour: нужно число"));
    }
    options.workers = *jobs;
    options.placesPerRequest = *perRequest;
    options.limits = {static_cast<double>(*perMinute), static_cast<double>(*perHour)};
    // An answer for many places takes the server longer than one place's.
    options.weather.totalTimeout = std::chrono::seconds(60);

    // The progress line depends on cursor control, so it is drawn only on a terminal; redirected
    // to a file, stderr gets no progress.
    const bool terminal = isatty(STDERR_FILENO) != 0;
    // The render forks its workers, so nothing above may start a thread. It calls the lambda on
    // this thread, so the lambda needs no locking.
    const RenderReport report = render(options, [&](const RenderProgress& progress) {
        if (terminal) {
            printProgress(progress);
        }
    });
    if (terminal) {
        // Clears the progress line, so that the error or the report starts on an empty one.
        std::fprintf(stderr, "\r\033[K");
    }
    if (!report.error.empty()) {
        return fail(QString::fromStdString(options.out + ": " + report.error));
    }
    printReport(options, report);
    // Unread playlists and failures in the listeners' copy count as well as places not rendered,
    // so a script learns from the status that the output is incomplete.
    const bool whole = report.failures.empty() && report.catalogue.unreadable.empty() &&
                       report.listenersCatalogue.failures.empty();
    return whole ? 0 : 1;
}

}  // namespace service
