// SPDX-License-Identifier: GPL-3.0-or-later
// Voicing forecasts: 1,000 distinct forecast texts spoken and encoded to MP3 as the forecast
// service does it, by speech engines in processes of their own, one a core (SpeechEngines), against
// the pipe a user would script for each text,
// `espeak-ng -v ru -s 150 --stdout TEXT | lame -t -b 64 -m m - -`, on the same two cores. Every
// tenth text goes through both, side by side, for the ratio: the two engines speak it and the next
// text at once, which is what two cores give the service, and the pipe's two programs run at once
// on the same two cores. One text alone on one engine is reported too. Resident memory, this
// process's and the engines', is read before and after the 1,000, and should not grow with them.
#include <sched.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/process_tree.h"
#include "table_rows.h"
#include "voice/forecast_text.h"
#include "voice/speech.h"
#include "voice/speech_engines.h"

// Draws a repeatable set of random forecasts, turns them into texts and times how long each way of
// voicing them takes. main pins itself to a few cores first, because the threads and child
// processes made later inherit that choice, then warms both paths up untimed. A sampled comparison
// follows, and after it a full pass through speakOurs alone, which also yields the memory figures.
// speakOurs and speakPipe share one contract: they return the number of MP3 bytes, and 0 means
// failure, on which main stops with status 1. The medians and memory readings end up in two report
// rows.
extern char** environ;

namespace {

constexpr int kForecasts = 1000;
constexpr int kPeerEvery = 10;  // the pipe takes every tenth text
constexpr int kCores = 2;       // the pipe's two programs, and our two engines
// Our median time over the pipe's: 0.5 asks for at most half the pipe's time.
constexpr double kTarget = 0.5;
constexpr qint64 kFlatKb = 2048;  // "flat": less than this more at the end than at the start

// The ranges' lengths in days: 2, 3, 2, 3, 3, 2.
std::vector<weather::DayForecast> randomDays(std::mt19937& random) {
    static const std::vector<int> codes = {0,  1,  2,  3,  45, 48, 51, 53, 55, 56, 57, 61, 63, 65,
                                           66, 67, 71, 73, 75, 77, 80, 81, 82, 85, 86, 95, 96, 99};
    std::uniform_int_distribution<int> month(1, 12);
    // The day stops at 26 because up to two days are added to it below without any carry into the
    // next month: 26 + 2 = 28 exists even in February.
    std::uniform_int_distribution<int> dayOfMonth(1, 26);
    std::uniform_int_distribution<int> code(0, static_cast<int>(codes.size()) - 1);
    std::uniform_real_distribution<double> temperature(-30, 30);
    std::uniform_real_distribution<double> precipitation(0, 12);
    std::uniform_int_distribution<int> percent(0, 100);
    std::uniform_real_distribution<double> wind(0, 15);
    std::uniform_int_distribution<int> direction(0, 359);
    const int count = 2 + static_cast<int>(random() % 2);
    // Braced initialisers are evaluated left to right, so the month is drawn before the day; the
    // order of draws decides which texts a seed gives.
    const weather::Date first{2026, month(random), dayOfMonth(random)};
    std::vector<weather::DayForecast> days;
    const double base = temperature(random);
    for (int i = 0; i < count; ++i) {
        weather::DayForecast day;
        day.date = {first.year, first.month, first.day + i};
        day.weatherCode = codes[static_cast<std::size_t>(code(random))];
        day.temperatureMin = base + i - 3;
        // The draw divided by 6 lies between -5 and 5, so the maximum is never below base + i and
        // stays at least 3 degrees above the minimum. With base 10, i = 1 and a draw of -30, the
        // minimum is 8 and the maximum 10 + 1 - 5 + 5 = 11.
        day.temperatureMax = base + i + temperature(random) / 6 + 5;
        // About half of the days are dry; the amount is drawn only for the others, so the two
        // cases use up different numbers of random values.
        day.precipitationSum = random() % 2 == 0 ? 0 : precipitation(random);
        day.precipitationProbability = percent(random);
        day.windSpeedMax = wind(random);
        day.windDirection = direction(random);
        days.push_back(day);
    }
    return days;
}

std::vector<std::string> distinctTexts() {
    // A fixed seed gives the same texts in every run of one build, so that runs can be compared.
    std::mt19937 random(20261219);
    std::set<std::string> seen;
    std::vector<std::string> texts;
    while (static_cast<int>(texts.size()) < kForecasts) {
        std::string text = voice::forecastText(randomDays(random));
        // A repeated text is dropped and another drawn, so the loop ends only once kForecasts
        // different ones exist. The set keeps its own copy, which leaves text free to be moved
        // afterwards.
        if (seen.insert(text).second) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

double elapsedSeconds(const QElapsedTimer& clock) {
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

constexpr const char* kEngineArgument = "--speech-engine";

// Ours: the MP3's size, 0 when speech failed.
std::size_t speakOurs(voice::SpeechEngines& engines, const std::string& text) {
    std::size_t bytes = 0;
    const bool spoken = engines.speakMp3(text, [&](const unsigned char*, std::size_t size) {
        bytes += size;
        return true;
    });
    return spoken ? bytes : 0;
}

// Two texts at once, one on each engine; the bytes of both, 0 when either failed.
std::size_t speakTwo(voice::SpeechEngines& engines, const std::string& first,
                     const std::string& second) {
    std::size_t other = 0;
    std::thread beside([&] { other = speakOurs(engines, second); });
    const std::size_t bytes = speakOurs(engines, first);
    beside.join();
    return bytes > 0 && other > 0 ? bytes + other : 0;
}

// This process's resident memory and its engines'.
qint64 residentKb(qint64 self) {
    qint64 kb = rssKb(self);
    for (const qint64 engine : childrenOf(self)) {
        kb += std::max<qint64>(0, rssKb(engine));
    }
    return kb;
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
    // The two dashes are lame's input and output, standard input and standard output; extra
    // options have to come before them.
    lameArguments.emplace_back("-");
    lameArguments.emplace_back("-");
    // The pointers refer to the strings' own storage, so the argument vectors must stay alive and
    // unchanged until both programs are spawned. The closing null pointer marks the end of the
    // list for posix_spawnp.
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
    // Without this lame would itself hold a write end of the pipe it reads from and would never
    // see the end of its input.
    posix_spawn_file_actions_addclose(&lameActions, speech[1]);
    posix_spawn_file_actions_addclose(&lameActions, mp3[0]);
    pid_t espeak = 0;
    pid_t lame = 0;
    // If espeak-ng cannot be started, lame is not tried and its pid stays 0, which the waiting
    // loop below skips.
    const bool started =
        posix_spawnp(&espeak, espeakArgv[0], &espeakActions, nullptr, espeakArgv.data(), environ) ==
            0 &&
        posix_spawnp(&lame, lameArgv[0], &lameActions, nullptr, lameArgv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&espeakActions);
    posix_spawn_file_actions_destroy(&lameActions);
    // The parent must drop its copies before reading: an open mp3[1] here would keep the read loop
    // from ever reaching the end of the file, and an open speech[1] would do the same to lame.
    close(speech[0]);
    close(speech[1]);
    close(mp3[1]);
    std::size_t bytes = 0;
    char buffer[65536];
    ssize_t count = 0;
    // Reading comes before waiting, since lame would block on a full pipe if nobody emptied it
    // while the parent sat in waitpid.
    while ((count = read(mp3[0], buffer, sizeof buffer)) > 0) {
        bytes += static_cast<std::size_t>(count);
    }
    close(mp3[0]);
    int status = 0;
    bool exited = started;
    for (const pid_t child : {espeak, lame}) {
        if (child > 0) {
            // waitpid stands first and exited last, so that each started child is reaped even when
            // an earlier one has already failed. One failure makes the whole result 0, whatever
            // bytes arrived.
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
    // Takes the lowest-numbered allowed cores: with 4 to 7 allowed the result is "cores 4,5". If
    // only one is allowed, the run goes on with that one and the returned name shows it.
    for (int cpu = 0; cpu < CPU_SETSIZE && names.size() < kCores; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            names.append(QString::number(cpu));
        }
    }
    // Pid 0 means the calling thread; threads and children created later inherit the mask, so this
    // has to run before any speech starts.
    if (sched_setaffinity(0, sizeof chosen, &chosen) != 0) {
        return QStringLiteral("all cores");
    }
    return QStringLiteral("cores ") + names.join(QLatin1Char(','));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], kEngineArgument) == 0) {
        return voice::serveSpeech(3);
    }
    QCoreApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");     // plain decimal points in the figures
    const QString cores = pinToCores();  // the engines started below inherit it
    const std::vector<std::string> texts = distinctTexts();
    const qint64 self = QCoreApplication::applicationPid();
    voice::SpeechEngines engines({"/proc/self/exe", kEngineArgument}, kCores);

    // Both engines, the voice's files and both programs in the caches before anything is timed.
    if (speakTwo(engines, texts.back(), texts.front()) == 0 || speakPipe(texts.back(), {}) == 0) {
        std::fprintf(stderr, "speech failed: espeak-ng and lame must be installed\n");
        return 1;
    }

    // Side by side, the order rotating: every tenth text by the pipe (lame's default quality,
    // and the fast quality that the engines use), by the two engines with the next text beside
    // it (the time of the two, halved), and alone on one engine.
    std::vector<double> oursSampled;
    std::vector<double> oursAlone;
    std::vector<double> pipe;
    std::vector<double> pipeFast;
    int sampled = 0;
    for (int i = 0; i < kForecasts; i += kPeerEvery) {
        const std::string& text = texts[static_cast<std::size_t>(i)];
        const std::string& next = texts[static_cast<std::size_t>(i + 1)];
        for (int turn = 0; turn < 4; ++turn) {
            QElapsedTimer clock;
            clock.start();
            std::size_t bytes = 0;
            const int which = (turn + sampled) % 4;
            if (which == 0) {
                bytes = speakTwo(engines, text, next);
                oursSampled.push_back(elapsedSeconds(clock) / 2);
            } else if (which == 3) {
                bytes = speakOurs(engines, text);
                oursAlone.push_back(elapsedSeconds(clock));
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

    // All 1,000 by the two engines, two at a time, memory read before and after.
    const qint64 startKb = residentKb(self);
    qint64 highestKb = startKb;
    std::size_t totalBytes = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < kForecasts; i += 2) {
        const std::size_t bytes = speakTwo(engines, texts[static_cast<std::size_t>(i)],
                                           texts[static_cast<std::size_t>(i + 1)]);
        if (bytes == 0) {
            std::fprintf(stderr, "text %d or %d was not voiced\n", i, i + 1);
            return 1;
        }
        totalBytes += bytes;
        if (i % 100 == 98) {
            highestKb = std::max(highestKb, residentKb(self));
        }
    }
    const double all = elapsedSeconds(clock);
    const qint64 endKb = residentKb(self);

    const double perOurs = all / kForecasts;
    const double perOursSampled = median(oursSampled);
    const double perOursAlone = median(oursAlone);
    const double perPipe = median(pipe);
    const double perPipeFast = median(pipeFast);
    const double ratio = perOursSampled / perPipe;
    const double audioSeconds = static_cast<double>(totalBytes) * 8 / 64000;
    std::printf("voicing %d distinct forecasts on %s (%.0f s of speech, %.1f s each)\n", kForecasts,
                qPrintable(cores), audioSeconds, audioSeconds / kForecasts);
    std::printf("  two engines, all %d        %7.1f ms a forecast (mean)\n", kForecasts,
                perOurs * 1000);
    std::printf("  two engines, the %d sampled %7.1f ms a forecast (median)\n", sampled,
                perOursSampled * 1000);
    std::printf("  one engine, one text alone %7.1f ms a forecast (median)\n", perOursAlone * 1000);
    std::printf(
        "  espeak-ng | lame            %7.1f ms a forecast (median)  ratio %.2f (target <= %.2f)\n",
        perPipe * 1000, ratio, kTarget);
    std::printf(
        "  espeak-ng | lame -q 7       %7.1f ms a forecast (median)  ratio %.2f (same encoder "
        "quality)\n",
        perPipeFast * 1000, perOursSampled / perPipeFast);
    std::printf(
        "  resident memory, with the engines': %.1f MiB before the %d, %.1f MiB after, %.1f "
        "MiB at most\n",
        static_cast<double>(startKb) / 1024, kForecasts, static_cast<double>(endKb) / 1024,
        static_cast<double>(highestKb) / 1024);

    reportRow(ratioRow(QStringLiteral("voicing a forecast on two cores, two engines (of 1,000; "
                                      "pipe on every 10th)"),
                       milliseconds(perOursSampled * 1000),
                       QStringLiteral("espeak-ng → lame ") + milliseconds(perPipe * 1000) +
                           QStringLiteral(" (-q 7: ") + milliseconds(perPipeFast * 1000) +
                           QLatin1Char(')'),
                       ratio, kTarget, highestKb));
    reportRow(reportedRow(QStringLiteral("voicing one forecast alone, one engine"),
                          milliseconds(perOursAlone * 1000),
                          QStringLiteral("espeak-ng → lame ") + milliseconds(perPipe * 1000),
                          perOursAlone / perPipe, highestKb));
    const qint64 growthKb = endKb - startKb;
    reportRow({QStringLiteral("voicing 1,000 forecasts: resident memory, with the engines'"),
               QStringLiteral("%1 → %2 MiB")
                   .arg(static_cast<double>(startKb) / 1024, 0, 'f', 1)
                   .arg(static_cast<double>(endKb) / 1024, 0, 'f', 1),
               QStringLiteral("-"),
               QStringLiteral("%1%2 MiB")
                   .arg(growthKb >= 0 ? QStringLiteral("+") : QString())
                   .arg(static_cast<double>(growthKb) / 1024, 0, 'f', 1),
               QStringLiteral("flat (< +2 MiB)"), highestKb, growthKb < kFlatKb,
               QStringLiteral("grew by %1 KiB").arg(growthKb)});
    return 0;
}
