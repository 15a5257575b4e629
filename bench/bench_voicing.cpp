// SPDX-License-Identifier: GPL-3.0-or-later
// Voicing forecasts: 1,000 distinct forecast texts (composed from random hours, the time that
// takes measured too) spoken and encoded to MP3 in this process (speakMp3), against the pipe a
// user would script for each text,
// `espeak-ng -v ru -s 150 --stdout TEXT | lame -t -b 64 -m m - -`, on the same two cores; every
// tenth text goes through both, side by side, for the ratio. Resident memory is read before and
// after the 1,000, and should not grow with them. Then the same 1,000 in RHVoice's Aleksandr
// (voice::Voices, the service's way), beside espeak-ng's: time and memory. RHVoice comes from
// BRISOLT_RHVOICE_ROOT, which scripts/bench sets from scripts/fetch-rhvoice with the library on
// LD_LIBRARY_PATH (support/rhvoice_data.h); without it those rows say why they are missing.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "support/rhvoice_data.h"
#include "table_rows.h"
#include "voice/forecast_text.h"
#include "voice/speech.h"
#include "voice/voices.h"
#include "weather/day_parts.h"

extern char** environ;

namespace {

constexpr int kForecasts = 1000;
constexpr int kPeerEvery = 10;  // the pipe takes every tenth text
constexpr int kCores = 2;       // the pipe's two programs, and our two threads
constexpr double kTarget = 0.5;
constexpr qint64 kFlatKb = 2048;     // "flat": less than this more at the end than at the start
constexpr double kComposing = 1e-3;  // seconds to compose one range's text, at most
constexpr weather::LocalTime kHour = 3600;

// What a range's text is made from: its days' hours, and today's range (one in three) the weather
// now.
struct Range {
    std::vector<weather::HourForecast> hours;
    weather::Date first;
    int days = 2;  // the ranges' lengths: 2, 3, 2, 3, 3, 2
    std::optional<weather::CurrentWeather> now;
};

// Hours of random weather as it comes: a weather code for each day (clouds most often, now and
// then fog, rain, snow, a thunderstorm, freezing rain), as often as not the day before's, the
// night's often only clouds; the
// temperature, the precipitation over some of a half day's hours, and wind of its own for each
// half day.
Range randomRange(std::mt19937& random) {
    static const std::vector<int> clouds = {0, 1, 2, 3};
    static const std::vector<int> weathers = {0,  1,  2,  3,  0,  1,  2,  3,  45, 48, 51, 53,
                                              61, 63, 65, 80, 81, 71, 73, 75, 85, 95, 96, 66};
    std::uniform_int_distribution<int> month(1, 12);
    std::uniform_int_distribution<int> dayOfMonth(1, 28);
    std::uniform_real_distribution<double> temperature(-25, 30);
    std::uniform_real_distribution<double> precipitation(0.2, 8);
    std::uniform_int_distribution<int> percent(0, 100);
    std::uniform_real_distribution<double> wind(1, 10);
    std::uniform_int_distribution<int> direction(0, 359);
    Range range;
    range.days = 2 + static_cast<int>(random() % 2);
    range.first = {2026, month(random), dayOfMonth(random)};
    const weather::LocalTime start = weather::midnightOf(range.first);
    const double base = temperature(random);
    const int from = direction(random);
    int dayCode = weathers[random() % weathers.size()];
    for (int day = 0; day < range.days; ++day) {
        // Weather keeps to itself: a day is like the one before as often as not.
        if (day > 0 && random() % 2 == 0) {
            dayCode = weathers[random() % weathers.size()];
        }
        for (int half = 0; half < 2; ++half) {
            const int code =
                half == 0 && random() % 5 < 3 ? clouds[random() % clouds.size()] : dayCode;
            const double amount = code >= 51 ? precipitation(random) : 0;
            const int wetHours = 1 + static_cast<int>(random() % 8);
            const int probability = percent(random);
            const double speed = wind(random);
            const int blowing = from + static_cast<int>(random() % 80) - 40;
            for (int hour = 0; hour < 12; ++hour) {
                weather::HourForecast forecast;
                // Nights from 21:00 of the day before, days from 09:00.
                forecast.time =
                    start + weather::LocalTime{(day * 2 + half) * 12 - 3 + hour + 1} * 3600;
                const bool wet = amount > 0 && hour < wetHours;
                forecast.weatherCode = wet || code < 51 ? code : 3;
                forecast.temperature =
                    base + day + (half == 1 ? 6 : 0) + static_cast<double>(random() % 5) - 2;
                forecast.precipitation = wet ? amount / wetHours : 0;
                forecast.precipitationProbability = probability;
                forecast.windSpeed = speed + static_cast<double>(random() % 3);
                forecast.windDirection = (blowing + static_cast<int>(random() % 30) + 360) % 360;
                forecast.windGusts = *forecast.windSpeed * 1.5;
                range.hours.push_back(forecast);
            }
        }
    }
    if (random() % 3 == 0) {
        range.now = weather::CurrentWeather{start, clouds[random() % clouds.size()], base,
                                            wind(random), from};
    }
    return range;
}

// The range's text, as the service composes it.
std::string composedText(const Range& range) {
    voice::Telling telling;
    if (range.now) {
        telling.today = range.first;
        telling.current = range.now;
    }
    return voice::forecastText(weather::forecastDays(range.hours, range.first,
                                                     weather::dayAfter(range.first, range.days - 1),
                                                     weather::midnightOf(range.first) - 4 * kHour),
                               telling);
}

// Distinct texts, and the mean time that composing one took.
std::vector<std::string> distinctTexts(double* composing) {
    std::mt19937 random(20261219);
    std::set<std::string> seen;
    std::vector<std::string> texts;
    qint64 nanoseconds = 0;
    int composed = 0;
    while (static_cast<int>(texts.size()) < kForecasts) {
        const Range range = randomRange(random);
        QElapsedTimer clock;
        clock.start();
        std::string text = composedText(range);
        nanoseconds += clock.nsecsElapsed();
        ++composed;
        if (seen.insert(text).second) {
            texts.push_back(std::move(text));
        }
    }
    *composing = static_cast<double>(nanoseconds) / 1e9 / composed;
    return texts;
}

double elapsedSeconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

// Ours: the MP3's size, 0 when speech failed.
std::size_t speakOurs(const std::string& text) {
    std::size_t bytes = 0;
    const bool spoken = voice::speakMp3(text, [&](const unsigned char*, std::size_t size) {
        bytes += size;
        return true;
    });
    return spoken ? bytes : 0;
}

// The pipe, as a shell runs it: both programs at once, lame's MP3 read from its standard output.
std::size_t speakPipe(const std::string& text, const std::vector<std::string>& lameOptions) {
    int speech[2];
    int mp3[2];
    if (pipe(speech) != 0) {
        return 0;
    }
    if (pipe(mp3) != 0) {
        close(speech[0]);
        close(speech[1]);
        return 0;
    }
    std::vector<std::string> espeakArguments = {"espeak-ng", "-v",       "ru", "-s",
                                                "150",       "--stdout", text};
    std::vector<std::string> lameArguments = {"lame", "--quiet", "-t", "-b", "64", "-m", "m"};
    lameArguments.insert(lameArguments.end(), lameOptions.begin(), lameOptions.end());
    lameArguments.emplace_back("-");
    lameArguments.emplace_back("-");
    auto argv = [](std::vector<std::string>& arguments) {
        std::vector<char*> pointers;
        pointers.reserve(arguments.size() + 1);
        for (std::string& argument : arguments) {
            pointers.push_back(argument.data());
        }
        pointers.push_back(nullptr);
        return pointers;
    };
    std::vector<char*> espeakArgv = argv(espeakArguments);
    std::vector<char*> lameArgv = argv(lameArguments);

    posix_spawn_file_actions_t espeakActions;
    posix_spawn_file_actions_init(&espeakActions);
    posix_spawn_file_actions_adddup2(&espeakActions, speech[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&espeakActions, speech[0]);
    posix_spawn_file_actions_addclose(&espeakActions, mp3[0]);
    posix_spawn_file_actions_addclose(&espeakActions, mp3[1]);
    posix_spawn_file_actions_t lameActions;
    posix_spawn_file_actions_init(&lameActions);
    posix_spawn_file_actions_adddup2(&lameActions, speech[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&lameActions, mp3[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&lameActions, speech[1]);
    posix_spawn_file_actions_addclose(&lameActions, mp3[0]);
    pid_t espeak = 0;
    pid_t lame = 0;
    const bool started =
        posix_spawnp(&espeak, espeakArgv[0], &espeakActions, nullptr, espeakArgv.data(), environ) ==
            0 &&
        posix_spawnp(&lame, lameArgv[0], &lameActions, nullptr, lameArgv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&espeakActions);
    posix_spawn_file_actions_destroy(&lameActions);
    close(speech[0]);
    close(speech[1]);
    close(mp3[1]);
    std::size_t bytes = 0;
    char buffer[65536];
    ssize_t count = 0;
    while ((count = read(mp3[0], buffer, sizeof buffer)) > 0) {
        bytes += static_cast<std::size_t>(count);
    }
    close(mp3[0]);
    int status = 0;
    bool exited = started;
    for (const pid_t child : {espeak, lame}) {
        if (child > 0) {
            exited = waitpid(child, &status, 0) == child && WIFEXITED(status) &&
                     WEXITSTATUS(status) == 0 && exited;
        }
    }
    return exited ? bytes : 0;
}

// Keeps this process and its children on the first kCores of the cores it may use.
QString pinToCores() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
        return QStringLiteral("all cores");
    }
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    QStringList names;
    for (int cpu = 0; cpu < CPU_SETSIZE && names.size() < kCores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            names.append(QString::number(cpu));
        }
    }
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        return QStringLiteral("all cores");
    }
    return QStringLiteral("cores ") + names.join(QLatin1Char(','));
}

// All the texts spoken one after the other, resident memory read before, every 100 and after.
struct Voicing {
    bool ok = true;  // false: a text was not voiced
    double seconds = 0;
    std::size_t bytes = 0;
    qint64 startKb = 0;
    qint64 endKb = 0;
    qint64 highestKb = 0;
};

Voicing voiceAll(const std::vector<std::string>& texts,
                 const std::function<std::size_t(const std::string&)>& speak) {
    const qint64 self = QCoreApplication::applicationPid();
    Voicing voicing;
    voicing.startKb = rssKb(self);
    voicing.highestKb = voicing.startKb;
    QElapsedTimer clock;
    clock.start();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::size_t bytes = speak(texts[i]);
        if (bytes == 0) {
            std::fprintf(stderr, "text %zu was not voiced\n", i);
            voicing.ok = false;
            return voicing;
        }
        voicing.bytes += bytes;
        if (i % 100 == 99) {
            voicing.highestKb = std::max(voicing.highestKb, rssKb(self));
        }
    }
    voicing.seconds = elapsedSeconds(clock);
    voicing.endKb = rssKb(self);
    return voicing;
}

// Memory is flat when it grew by less than kFlatKb over all the texts.
TableRow memoryRow(const QString& what, const Voicing& voicing) {
    const qint64 growthKb = voicing.endKb - voicing.startKb;
    return {what,
            QStringLiteral("%1 → %2 MiB")
                .arg(static_cast<double>(voicing.startKb) / 1024, 0, 'f', 1)
                .arg(static_cast<double>(voicing.endKb) / 1024, 0, 'f', 1),
            QStringLiteral("-"),
            QStringLiteral("%1%2 MiB")
                .arg(growthKb >= 0 ? QStringLiteral("+") : QString())
                .arg(static_cast<double>(growthKb) / 1024, 0, 'f', 1),
            QStringLiteral("flat (< +2 MiB)"),
            voicing.highestKb,
            growthKb < kFlatKb,
            QStringLiteral("grew by %1 KiB").arg(growthKb)};
}

// The 1,000 in RHVoice's Aleksandr, beside espeak-ng's mean of espeakPerForecast; false when a
// text was not voiced.
bool voiceInRhvoice(const std::vector<std::string>& texts, double espeakPerForecast) {
    const QString what = QStringLiteral("voicing 1,000 forecasts in RHVoice (Aleksandr)");
    const RhvoiceData rhvoice = fetchedRhvoice();
    if (!rhvoice.skip.isEmpty()) {
        const QString why = rhvoice.skip;
        std::printf("RHVoice: not measured: %s\n", qPrintable(why));
        reportRow({what, QStringLiteral("-"), QStringLiteral("-"), QStringLiteral("-"),
                   QStringLiteral("(reported)"), -1, true, QStringLiteral("not measured: ") + why});
        return true;
    }
    const voice::Voices voices(rhvoice.dataFolder().toStdString());
    const auto speakAleksandr = [&](const std::string& text) {
        std::size_t bytes = 0;
        const voice::Spoken spoken =
            voices.speak("Aleksandr", text, [&](const unsigned char*, std::size_t size) {
                bytes += size;
                return true;
            });
        return spoken.whole && spoken.fallback.empty() ? bytes : 0;
    };
    if (speakAleksandr(texts.back()) == 0) {
        std::fprintf(stderr, "RHVoice's Aleksandr did not speak: %s\n",
                     voices.rhvoiceProblem().c_str());
        return false;
    }
    const Voicing voicing = voiceAll(texts, speakAleksandr);
    if (!voicing.ok) {
        return false;
    }
    const double perForecast = voicing.seconds / kForecasts;
    const double audioSeconds = static_cast<double>(voicing.bytes) * 8 / 64000;
    std::printf(
        "RHVoice's Aleksandr, all %d      %7.1f ms a forecast (mean; %.1f s of speech "
        "each), espeak-ng's %.1f ms\n",
        kForecasts, perForecast * 1000, audioSeconds / kForecasts, espeakPerForecast * 1000);
    std::printf("  resident memory: %.1f MiB before, %.1f MiB after, %.1f MiB at most\n",
                static_cast<double>(voicing.startKb) / 1024,
                static_cast<double>(voicing.endKb) / 1024,
                static_cast<double>(voicing.highestKb) / 1024);
    reportRow(reportedRow(what, milliseconds(perForecast * 1000),
                          QStringLiteral("espeak-ng ") + milliseconds(espeakPerForecast * 1000),
                          perForecast / espeakPerForecast, voicing.highestKb));
    reportRow(
        memoryRow(QStringLiteral("voicing 1,000 forecasts in RHVoice: resident memory"), voicing));
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");  // plain decimal points in the figures
    const QString cores = pinToCores();
    double composing = 0;
    const std::vector<std::string> texts = distinctTexts(&composing);

    // The engine, the voice's files and both programs in the caches before anything is timed.
    if (speakOurs(texts.back()) == 0 || speakPipe(texts.back(), {}) == 0) {
        std::fprintf(stderr, "speech failed: espeak-ng and lame must be installed\n");
        return 1;
    }

    // Side by side, the order rotating: every tenth text by the pipe (lame's default quality,
    // and the fast quality that speakMp3 uses) and by speakMp3.
    std::vector<double> oursSampled;
    std::vector<double> pipe;
    std::vector<double> pipeFast;
    int sampled = 0;
    for (int i = 0; i < kForecasts; i += kPeerEvery) {
        const std::string& text = texts[static_cast<std::size_t>(i)];
        for (int turn = 0; turn < 3; ++turn) {
            QElapsedTimer clock;
            clock.start();
            std::size_t bytes = 0;
            const int which = (turn + sampled) % 3;
            if (which == 0) {
                bytes = speakOurs(text);
                oursSampled.push_back(elapsedSeconds(clock));
            } else if (which == 1) {
                bytes = speakPipe(text, {});
                pipe.push_back(elapsedSeconds(clock));
            } else {
                bytes = speakPipe(text, {"-q", "7"});
                pipeFast.push_back(elapsedSeconds(clock));
            }
            if (bytes == 0) {
                std::fprintf(stderr, "text %d was not voiced (%d)\n", i, which);
                return 1;
            }
        }
        ++sampled;
    }

    // All 1,000 in this process, memory read before and after.
    const Voicing voicing = voiceAll(texts, speakOurs);
    if (!voicing.ok) {
        return 1;
    }
    const double all = voicing.seconds;
    const std::size_t totalBytes = voicing.bytes;
    const qint64 startKb = voicing.startKb;
    const qint64 endKb = voicing.endKb;
    const qint64 highestKb = voicing.highestKb;

    const double perOurs = all / kForecasts;
    const double perOursSampled = median(oursSampled);
    const double perPipe = median(pipe);
    const double perPipeFast = median(pipeFast);
    const double ratio = perOursSampled / perPipe;
    const double audioSeconds = static_cast<double>(totalBytes) * 8 / 64000;
    std::printf("voicing %d distinct forecasts on %s (%.0f s of speech, %.1f s each)\n", kForecasts,
                qPrintable(cores), audioSeconds, audioSeconds / kForecasts);
    std::printf("  speakMp3, all %d           %7.1f ms a forecast (mean)\n", kForecasts,
                perOurs * 1000);
    std::printf("  speakMp3, the %d sampled    %7.1f ms a forecast (median)\n", sampled,
                perOursSampled * 1000);
    std::printf(
        "  espeak-ng | lame            %7.1f ms a forecast (median)  ratio %.2f (target <= %.2f)\n",
        perPipe * 1000, ratio, kTarget);
    std::printf(
        "  espeak-ng | lame -q 7       %7.1f ms a forecast (median)  ratio %.2f (same encoder "
        "quality)\n",
        perPipeFast * 1000, perOursSampled / perPipeFast);
    std::printf("  resident memory: %.1f MiB before the %d, %.1f MiB after, %.1f MiB at most\n",
                static_cast<double>(startKb) / 1024, kForecasts, static_cast<double>(endKb) / 1024,
                static_cast<double>(highestKb) / 1024);

    reportRow(ratioRow(QStringLiteral("voicing a forecast (of 1,000; pipe on every 10th)"),
                       milliseconds(perOursSampled * 1000),
                       QStringLiteral("espeak-ng → lame ") + milliseconds(perPipe * 1000) +
                           QStringLiteral(" (-q 7: ") + milliseconds(perPipeFast * 1000) +
                           QLatin1Char(')'),
                       ratio, kTarget, highestKb));
    std::printf("  composing a range's text    %7.1f µs (mean)\n", composing * 1e6);
    reportRow({QStringLiteral("composing a forecast range's text"),
               QStringLiteral("%1 µs").arg(composing * 1e6, 0, 'f', 1), QStringLiteral("-"),
               QStringLiteral("-"), QStringLiteral("< 1 ms"), -1, composing < kComposing,
               QStringLiteral("%1 ms").arg(composing * 1000, 0, 'f', 2)});
    reportRow(memoryRow(QStringLiteral("voicing 1,000 forecasts: resident memory"), voicing));
    return voiceInRhvoice(texts, perOurs) ? 0 : 1;
}
