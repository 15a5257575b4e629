// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-forecasts: voiced weather forecasts on 127.0.0.1 for the playlists' addresses.
#include <systemd/sd-daemon.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QLoggingCategory>
#include <QTranslator>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <thread>

#include "brisolt_version.h"
#include "service/http_service.h"
#include "service/log.h"
#include "service/render_command.h"
#include "service/service_settings.h"
#include "service/voice_requests.h"
#include "voice/speech_engines.h"
#include "voice/voices.h"
#include "weather/forecast_source.h"

namespace {

constexpr int kStopMilliseconds = 800;
// An engine process of this program's own (voice/speech_engines.h) is started with this as its
// first argument, the private RHVoice data folder as its second (empty: none).
constexpr const char* kEngineArgument = "--speech-engine";
// One engine starts with the service; the others when texts find every engine busy. Those
// beyond the first end after this long without a text; once no request has come for
// this long, the memory of the finished MP3s and what the heap holds free go back too.
constexpr auto kEngineIdle = std::chrono::seconds{30};
constexpr unsigned kEnginesKept = 1;
constexpr auto kMemoryIdle = std::chrono::seconds{30};
// The connections' threads each get a heap arena of their own otherwise, up to eight a core,
// and glibc gives little of them back. One for all: a request allocates a few kilobytes while its
// engine speaks for tens of milliseconds, so they hardly ever wait for it (150 forecasts/s with
// 32 clients on 6 cores either way); once idle, 2.8 MiB stay against 3.7 MiB with two.
constexpr int kHeapArenas = 1;

// A socket handed over by systemd, or -1 with none; exits when it is not one to answer on.
int activatedSocket() {
    // The argument 1 removes systemd's variables from the environment, so child processes don't
    // take the socket for theirs.
    const int count = sd_listen_fds(1);
    if (count <= 0) {
        return -1;
    }
    const int fd = SD_LISTEN_FDS_START;
    sockaddr_storage address{};
    socklen_t size = sizeof address;
    bool loopback = false;
    // Needs exactly one stream socket that is already listening; the last argument of sd_is_socket
    // asks for that.
    if (count == 1 && sd_is_socket(fd, AF_UNSPEC, SOCK_STREAM, 1) > 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
        if (address.ss_family == AF_INET) {
            const auto* in = reinterpret_cast<const sockaddr_in*>(&address);
            loopback = (ntohl(in->sin_addr.s_addr) >> 24) == 127;
        } else if (address.ss_family == AF_INET6) {
            const auto* in6 = reinterpret_cast<const sockaddr_in6*>(&address);
            loopback = IN6_IS_ADDR_LOOPBACK(&in6->sin6_addr) != 0;
        }
    }
    if (!loopback) {
        std::fprintf(stderr,
                     "brisolt-forecasts: переданный сокет не один ожидающий соединений сокет на "
                     "адресе 127.0.0.1\n");
        std::exit(1);
    }
    return fd;
}

// Reads a whole unsigned number up to and including max; empty text, a negative number or trailing
// letters give nothing.
std::optional<unsigned> number(const QString& text, unsigned max) {
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (!ok || value > max) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], kEngineArgument) == 0) {
        const voice::Voices voices(argv[2]);
        return voice::serveSpeech(3, voices);
    }
    mallopt(M_ARENA_MAX, kHeapArenas);
    // SIGINT and SIGTERM are taken by the main thread's wait below; every thread started later
    // inherits the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    QCoreApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("brisolt-forecasts"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(brisolt::kVersion));
    // Russian texts for the command line's own options (--help, --version).
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::Russian), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&qtTexts);
    }
    qSetMessagePattern(QStringLiteral("%{if-category}%{category}: %{endif}%{message}"));

    if (application.arguments().value(1) == QLatin1String("render")) {
        // A render ends on a signal as any command does: its files are replaced whole.
        pthread_sigmask(SIG_UNBLOCK, &stopSignals, nullptr);
        return service::renderCommand(application.arguments());
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Озвученные прогнозы погоды на 127.0.0.1: GET /<широта>,<долгота>/<N>.mp3, "
                       "N от 0 до 5; их текст: GET /<широта>,<долгота>/<N>.txt.\nПрогнозы всего "
                       "каталога в файлы для веб-сервера: brisolt-forecasts render --help."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption portOption(
        QStringLiteral("port"),
        QStringLiteral(
            "Работать на 127.0.0.1:ПОРТ, не в фоне (0: свободный порт, он будет выведен)."),
        QStringLiteral("ПОРТ"));
    const QCommandLineOption weatherOption(
        QStringLiteral("weather-address"),
        QStringLiteral("Адрес сервера Open-Meteo (по умолчанию из файла настроек, иначе "
                       "https://api.open-meteo.com)."),
        QStringLiteral("URL"));
    const QCommandLineOption idleOption(
        QStringLiteral("idle-exit"),
        QStringLiteral("Завершаться, если столько СЕКУНД не было запросов (0: никогда; по "
                       "умолчанию 600 при запуске от сокета systemd, иначе 0)."),
        QStringLiteral("СЕКУНДЫ"));
    const QCommandLineOption timeoutOption(
        QStringLiteral("connection-timeout"),
        QStringLiteral("Закрывать соединение, молчащее столько СЕКУНД или не приславшее за "
                       "столько секунд запрос целиком (по умолчанию 15)."),
        QStringLiteral("СЕКУНДЫ"), QStringLiteral("15"));
    const QCommandLineOption memoryOption(
        QStringLiteral("mp3-memory"),
        QStringLiteral("Хранить в памяти до стольких МЕГАБАЙТ готовых прогнозов (по умолчанию "
                       "32; 0: озвучивать каждый запрос заново)."),
        QStringLiteral("МЕГАБАЙТЫ"), QStringLiteral("32"));
    const QCommandLineOption verboseOption(
        QStringLiteral("verbose"),
        QStringLiteral("Записывать в журнал каждый запрос и произнесённый текст."));
    parser.addOptions(
        {portOption, weatherOption, idleOption, timeoutOption, memoryOption, verboseOption});
    parser.process(application);

    const auto fail = [](const QString& message) {
        std::fprintf(stderr, "brisolt-forecasts: %s\n", qUtf8Printable(message));
        return 2;
    };
    if (parser.isSet(verboseOption)) {
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.*.info=true"));
    }
    service::ServiceOptions options;
    int idleSeconds = 0;
    if (parser.isSet(portOption)) {
        const auto port = number(parser.value(portOption), 65535);
        if (!port) {
            return fail(QStringLiteral("--port: нужен номер порта от 0 до 65535"));
        }
        options.port = static_cast<std::uint16_t>(*port);
    } else {
        options.listenSocket = activatedSocket();
        if (options.listenSocket >= 0) {
            idleSeconds = brisolt::kForecastIdleSeconds;
        } else {
            options.port = static_cast<std::uint16_t>(brisolt::kForecastPort);
        }
    }
    if (parser.isSet(idleOption)) {
        const auto seconds = number(parser.value(idleOption), 365U * 24 * 3600);
        if (!seconds) {
            return fail(QStringLiteral("--idle-exit: нужно число секунд"));
        }
        idleSeconds = static_cast<int>(*seconds);
    }
    const auto timeout = number(parser.value(timeoutOption), 3600);
    if (!timeout || *timeout == 0) {
        return fail(QStringLiteral("--connection-timeout: нужно число секунд от 1 до 3600"));
    }
    options.connectionTimeout = *timeout;
    const auto memory = number(parser.value(memoryOption), 4096);
    if (!memory) {
        return fail(QStringLiteral("--mp3-memory: нужно число мегабайт от 0 до 4096"));
    }

    const std::string address = parser.isSet(weatherOption)
                                    ? parser.value(weatherOption).toStdString()
                                    : service::weatherAddress(service::settingsFile());
    weather::SourceOptions sourceOptions;
    sourceOptions.newPlacesPerHour = service::newPlacesPerHour(service::settingsFile());
    weather::ForecastSource source(address, service::cacheFolder(), sourceOptions);
    const std::filesystem::path settings = service::settingsFile();
    const std::filesystem::path rhvoiceData = service::rhvoiceData(settings);
    const voice::Voices voices(rhvoiceData);
    if (!voices.rhvoiceProblem().empty()) {
        qCInfo(service::lcService, "RHVoice: %s", voices.rhvoiceProblem().c_str());
    }
    service::VoiceChoice choice(voices, settings);
    qCInfo(service::lcService, "%zu voices, speaking in %s", voices.list().size(),
           choice.current().c_str());
    // This very program, whichever file it was started from, even one replaced since.
    voice::SpeechEngines engines({"/proc/self/exe", kEngineArgument, rhvoiceData.string()},
                                 voice::SpeechEngines::coreCount());
    // The first engine and its voice's data are made ready while the service starts, not on the
    // first request.
    std::thread warmUp([&engines, &choice] {
        engines.prepare(kEnginesKept);
        engines.speak(choice.current(), "Да.",
                      [](const unsigned char*, std::size_t) { return true; });
    });
    service::HttpService http(source, choice, engines, std::size_t{*memory} * 1024 * 1024);
    if (!http.start(options)) {
        warmUp.join();
        return fail(QString::fromStdString(http.errorString()));
    }
    qCInfo(service::lcService, "answering on 127.0.0.1:%u, weather from %s",
           static_cast<unsigned>(http.port()), address.c_str());
    if (options.listenSocket < 0) {
        std::printf("http://127.0.0.1:%u/\n", static_cast<unsigned>(http.port()));
        std::fflush(stdout);
    }
    sd_notify(0, "READY=1");

    const timespec tick{1, 0};
    bool memoryGivenBack = false;
    for (;;) {
        const int signal = sigtimedwait(&stopSignals, nullptr, &tick);
        if (signal == SIGINT || signal == SIGTERM) {
            break;
        }
        engines.endIdle(kEngineIdle, kEnginesKept);
        if (!http.idleFor(kMemoryIdle)) {
            memoryGivenBack = false;
        } else if (!memoryGivenBack) {
            http.forgetSpoken();
            malloc_trim(0);
            memoryGivenBack = true;
        }
        if (idleSeconds > 0 && http.idleFor(std::chrono::seconds(idleSeconds))) {
            qCInfo(service::lcService, "no request for %d s: exiting", idleSeconds);
            break;
        }
    }
    sd_notify(0, "STOPPING=1");
    // A request still waiting for the weather service may take seconds: the service ends within
    // a second all the same. Nothing is lost: files are replaced whole, and what a writer left
    // half-done goes at the next start.
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(kStopMilliseconds));
        qCInfo(service::lcService, "requests still being answered: ended");
        std::_Exit(0);
    }).detach();
    http.stop();
    warmUp.join();
    return 0;
}
