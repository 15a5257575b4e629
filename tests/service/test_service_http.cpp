// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-forecasts as a player meets it, against a fake Open-Meteo on 127.0.0.1: every range
// plays as audio (GStreamer's HTTP source) and says the range's days, streamed the first time and
// whole from then on; an old forecast and a failure are voiced too; bad requests get their error
// at once while other clients are served; two requests for one place make one weather request;
// socket activation, the settings file and the idle exit.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QThread>
#include <QTimeZone>
#include <memory>
#include <vector>

#include "support/forecast_sentences.h"
#include "support/forecast_service.h"
#include "support/open_meteo_fake.h"
#include "support/process_tree.h"

namespace {

constexpr int kMoscowOffset = 10800;
const QString kForecast = QStringLiteral("v1/forecast");

// An HTTP answer as it came over the connection.
struct Answer {
    int status = 0;  // 0: the connection closed without one
    QByteArray head;
    QByteArray body;  // de-chunked
    bool chunked = false;
    qint64 contentLength = -1;
    bool closed = false;  // the server closed the connection
};

QByteArray header(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower()) {
            return line.mid(colon + 1).trimmed();
        }
    }
    return {};
}

QByteArray dechunk(const QByteArray& body) {
    QByteArray out;
    qsizetype at = 0;
    for (;;) {
        const qsizetype end = body.indexOf("\r\n", at);
        if (end < 0) {
            return out;
        }
        bool ok = false;
        const qsizetype size = body.mid(at, end - at).split(';').front().toLongLong(&ok, 16);
        if (!ok || size == 0) {
            return out;
        }
        out += body.mid(end + 2, size);
        at = end + 2 + size + 2;
    }
}

// A client connection to 127.0.0.1 of plain sockets, with bounded waits.
class Client final {
  public:
    explicit Client(quint16 port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ =
            fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool isConnected() const { return connected_; }
    bool write(const QByteArray& bytes) {
        qsizetype at = 0;
        while (at < bytes.size()) {
            const ssize_t sent = ::send(fd_, bytes.constData() + at,
                                        static_cast<std::size_t>(bytes.size() - at), MSG_NOSIGNAL);
            if (sent <= 0) {
                return false;  // the server closed it, as it may after an error
            }
            at += sent;
        }
        return true;
    }
    // Reads until the server closes the connection, at most within; false on a time-out.
    bool readAll(QByteArray& data, int within) {
        const QDeadlineTimer deadline(within);
        for (;;) {
            pollfd wait{fd_, POLLIN, 0};
            const int remaining = static_cast<int>(deadline.remainingTime());
            if (remaining <= 0 || ::poll(&wait, 1, remaining) <= 0) {
                return false;
            }
            char buffer[65536];
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) {
                return true;
            }
            data.append(buffer, got);
        }
    }

  private:
    int fd_;
    bool connected_ = false;
};

std::unique_ptr<Client> connectTo(quint16 port) {
    auto client = std::make_unique<Client>(port);
    return client->isConnected() ? std::move(client) : nullptr;
}

// Reads the answer until the server closes the connection, at most within.
Answer readAnswer(Client& client, int within = 30000) {
    QByteArray data;
    Answer answer;
    answer.closed = client.readAll(data, within);
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0) {
        return answer;
    }
    answer.head = data.left(end);
    const QList<QByteArray> status = answer.head.split('\n').front().split(' ');
    answer.status = status.size() > 1 ? status.at(1).toInt() : 0;
    answer.chunked = header(answer.head, "Transfer-Encoding").toLower() == "chunked";
    bool ok = false;
    answer.contentLength = header(answer.head, "Content-Length").toLongLong(&ok);
    if (!ok) {
        answer.contentLength = -1;
    }
    answer.body = data.mid(end + 4);
    if (answer.chunked) {
        answer.body = dechunk(answer.body);
    }
    return answer;
}

QByteArray getRequest(const QByteArray& path, const QByteArray& method = "GET") {
    return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
}

Answer exchange(quint16 port, const QByteArray& request, int within = 30000) {
    const auto client = connectTo(port);
    if (!client) {
        return {};
    }
    client->write(request);
    return readAnswer(*client, within);
}

// What GStreamer's HTTP source and decoder make of an address: seconds of audio, its loudest
// sample, and where the first loud one is (as the benchmarks hear it: 300 or more); none when the
// stream failed.
struct Decoded {
    bool ok = false;
    QString error;
    double seconds = 0;
    int peak = 0;
    qint64 samples = 0;
    qint64 firstLoud = -1;
};

void countSamples(GstElement* /*sink*/, GstBuffer* buffer, GstPad* /*pad*/, gpointer data) {
    auto* decoded = static_cast<Decoded*>(data);
    GstMapInfo map;
    if (gst_buffer_map(buffer, &map, GST_MAP_READ)) {
        const auto* samples = reinterpret_cast<const qint16*>(map.data);
        const std::size_t count = map.size / 2;
        for (std::size_t i = 0; i < count; ++i) {
            decoded->peak = std::max(decoded->peak, std::abs(int{samples[i]}));
            if (decoded->firstLoud < 0 && std::abs(int{samples[i]}) >= 300) {
                decoded->firstLoud = decoded->samples + static_cast<qint64>(i);
            }
        }
        decoded->samples += static_cast<qint64>(count);
        decoded->seconds += static_cast<double>(count) / 22050;
        gst_buffer_unmap(buffer, &map);
    }
}

Decoded decode(const QString& url) {
    Decoded decoded;
    const QByteArray description =
        "souphttpsrc name=source timeout=10 retries=0 ! decodebin ! audioconvert ! "
        "audioresample ! audio/x-raw,format=S16LE,channels=1,rate=22050 ! "
        "fakesink name=sink sync=false signal-handoffs=true";
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.constData(), &error);
    if (pipeline == nullptr) {
        decoded.error = QString::fromUtf8(error != nullptr ? error->message : "no pipeline");
        g_clear_error(&error);
        return decoded;
    }
    GstElement* source = gst_bin_get_by_name(GST_BIN(pipeline), "source");
    g_object_set(source, "location", url.toUtf8().constData(), nullptr);
    gst_object_unref(source);
    GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "sink");
    g_signal_connect(sink, "handoff", G_CALLBACK(countSamples), &decoded);
    gst_object_unref(sink);
    gst_element_set_state(pipeline, GST_STATE_PLAYING);
    GstBus* bus = gst_element_get_bus(pipeline);
    GstMessage* message = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
    if (message == nullptr) {
        decoded.error = QStringLiteral("no end within 60 s");
    } else if (GST_MESSAGE_TYPE(message) == GST_MESSAGE_ERROR) {
        GError* failure = nullptr;
        gst_message_parse_error(message, &failure, nullptr);
        decoded.error = QString::fromUtf8(failure->message);
        g_clear_error(&failure);
    } else {
        decoded.ok = true;
    }
    if (message != nullptr) {
        gst_message_unref(message);
    }
    gst_object_unref(bus);
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return decoded;
}

// Whether the process runs, a zombie counted as ended; waits a few seconds for it to end.
bool endsSoon(qint64 pid) {
    const QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        const QList<QByteArray> fields = statFields(pid);
        if (fields.isEmpty() || fields.front() == "Z") {
            return true;
        }
        QThread::msleep(20);
    }
    return false;
}

// Moscow's today, as the service counts it.
QDate moscowToday() {
    return QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
}

}  // namespace

class TestServiceHttp final : public QObject {
    Q_OBJECT

  private:
    OpenMeteoFake fake_;
    QByteArray answer_;
    ForecastService service_;
    // Clients held open while the bad requests come: one idle, one dribbling, one being served.
    std::unique_ptr<Client> idle_;
    std::unique_ptr<Client> dribbling_;
    std::unique_ptr<Client> served_;

  private Q_SLOTS:
    void initTestCase() {
        gst_init(nullptr, nullptr);
        QVERIFY2(fake_.isRunning(), qPrintable(fake_.errorString()));
        answer_ = answerBytes(openMeteoForecast(moscowToday(), 16, kMoscowOffset));
        QVERIFY(fake_.setAnswer(kForecast, answer_));
        QVERIFY2(service_.start({QStringLiteral("--weather-address"),
                                 QString::fromStdString(fake_.base()),
                                 QStringLiteral("--connection-timeout"), QStringLiteral("2")}),
                 qPrintable(service_.errorString()));
    }

    // Played by GStreamer as the main window plays it: audio of the range's days.
    void everyRange_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("days");
        const QStringList days{QStringLiteral("1-2"),   QStringLiteral("3-5"),
                               QStringLiteral("6-7"),   QStringLiteral("8-10"),
                               QStringLiteral("10-12"), QStringLiteral("13-14")};
        for (int number = 0; number <= 5; ++number) {
            QTest::addRow("%d.mp3", number) << number << days.at(number);
        }
    }
    void everyRange() {
        QFETCH(int, number);
        QFETCH(QString, days);
        const QString path = QStringLiteral("/55.7558,37.6173/%1.mp3").arg(number);
        const Decoded decoded = decode(service_.url(path.mid(1)));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY2(decoded.seconds > 1.0, qPrintable(QString::number(decoded.seconds)));
        QVERIFY2(decoded.peak > 1000, "the audio is silent");
        QCOMPARE(service_.loggedDays(path), days);
        QCOMPARE(withoutHeadings(service_.composedText(path)), spokenRange(number));
    }

    // A forecast sounds within 10 ms of its first decoded sample, streamed as it is spoken and
    // whole from memory alike: no leading silence of the speech engine, and the encoder's delay
    // skipped as the Info frame at the start says.
    void startsAtTheFirstSound_data() {
        QTest::addColumn<int>("request");
        QTest::newRow("streamed") << 1;
        QTest::newRow("whole") << 2;
    }
    void startsAtTheFirstSound() {
        QFETCH(int, request);
        const QString path = QStringLiteral("60.1699,24.9384/0.mp3");
        if (request == 2 && service_.composedText(QLatin1Char('/') + path).isEmpty()) {
            QVERIFY(decode(service_.url(path)).ok);
        }
        const Decoded decoded = decode(service_.url(path));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY(decoded.seconds > 1.0);
        QVERIFY2(decoded.firstLoud >= 0 && decoded.firstLoud <= 22050 / 100,
                 qPrintable(QString::number(decoded.firstLoud)));
        QVERIFY(!service_.composedText(QLatin1Char('/') + path, request).isEmpty());
    }

    // The first answer streams as it is spoken (no length known); the same one again is whole,
    // the same bytes but for its Info frame, which now gives the exact length.
    void streamedThenWhole() {
        const QByteArray path = "/59.9386,30.3141/1.mp3";
        const Answer first = exchange(service_.port(), getRequest(path));
        QCOMPARE(first.status, 200);
        QCOMPARE(header(first.head, "Content-Type"), QByteArray("audio/mpeg"));
        QVERIFY(first.chunked);
        QCOMPARE(first.contentLength, -1);
        QVERIFY(first.body.size() > 4000);
        QCOMPARE(static_cast<unsigned char>(first.body.at(0)), 0xFF);  // an MPEG frame's sync
        const Answer second = exchange(service_.port(), getRequest(path));
        QCOMPARE(second.status, 200);
        QVERIFY(!second.chunked);
        QCOMPARE(second.contentLength, second.body.size());
        constexpr qsizetype kInfoFrame = 208;  // 64 kbit/s at 22.05 kHz, no padding slot
        QCOMPARE(first.body.mid(4 + 9, 4), QByteArray("Info"));
        QCOMPARE(second.body.mid(4 + 9, 4), QByteArray("Info"));
        QCOMPARE(second.body.size(), first.body.size());
        QVERIFY(second.body.mid(kInfoFrame) == first.body.mid(kInfoFrame));
        QVERIFY(second.body.left(kInfoFrame) != first.body.left(kInfoFrame));
        const Answer head = exchange(service_.port(), getRequest(path, "HEAD"));
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength, first.body.size());
        QVERIFY(head.body.isEmpty());
    }

    // Each bad request is answered at once, while an idle client, a client that sends its
    // request a byte at a time, and a client whose forecast is being spoken are still there.
    void badRequests_data() {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("status");
        const QByteArray huge(20000, 'a');
        QTest::newRow("latitude past the pole") << getRequest("/90.5,37/0.mp3") << 400;
        QTest::newRow("longitude past 180") << getRequest("/55,-181/0.mp3") << 400;
        QTest::newRow("no numbers") << getRequest("/moscow,russia/0.mp3") << 400;
        QTest::newRow("three numbers") << getRequest("/1,2,3/0.mp3") << 400;
        QTest::newRow("encoded comma and dots") << getRequest("/%2e%2e%2C1/0.mp3") << 400;
        QTest::newRow("number 6") << getRequest("/55.7558,37.6173/6.mp3") << 404;
        QTest::newRow("extra part") << getRequest("/55.7558,37.6173/0.mp3/x") << 404;
        QTest::newRow("dot dot") << getRequest("/../55.7558,37.6173/0.mp3") << 404;
        QTest::newRow("encoded dot dot") << getRequest("/%2e%2e/55.7558,37.6173/0.mp3") << 404;
        QTest::newRow("root") << getRequest("/") << 404;
        QTest::newRow("POST") << getRequest("/55.7558,37.6173/0.mp3", "POST") << 405;
        QTest::newRow("DELETE") << getRequest("/55.7558,37.6173/0.mp3", "DELETE") << 405;
        QTest::newRow("OPTIONS") << getRequest("/55.7558,37.6173/0.mp3", "OPTIONS") << 405;
        QTest::newRow("huge request line") << getRequest("/" + huge) << 414;
        QTest::newRow("huge header")
            << QByteArray("GET /55.7558,37.6173/0.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " +
                          huge + "\r\n\r\n")
            << 431;
        QTest::newRow("no Host in HTTP/1.1")
            << QByteArray("GET /55.7558,37.6173/0.mp3 HTTP/1.1\r\n\r\n") << 400;
        // Status 0: closed at once without an answer, as bytes that are no HTTP request are.
        QTest::newRow("no request line") << QByteArray("hello\r\n\r\n") << 0;
        QTest::newRow("TLS") << QByteArray("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11) << 0;
    }
    void badRequests() {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        if (!idle_) {
            idle_ = connectTo(service_.port());
            dribbling_ = connectTo(service_.port());
            served_ = connectTo(service_.port());
            QVERIFY(idle_ && dribbling_ && served_);
            QVERIFY(served_->write(getRequest("/43.2567,76.9286/3.mp3")));
        }
        QVERIFY(dribbling_->write("G"));
        const Answer answer = exchange(service_.port(), request, 10000);
        QCOMPARE(answer.status, status);
        if (status == 405) {
            QCOMPARE(header(answer.head, "Allow"), QByteArray("GET, HEAD"));
        }
    }
    // The client being served gets its whole forecast; the idle one is let go.
    void otherClientsServed() {
        QVERIFY(served_);
        const Answer answer = readAnswer(*served_);
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() > 4000);
        QByteArray nothing;
        QVERIFY2(idle_->readAll(nothing, 15000), "the idle client was never let go");
        dribbling_.reset();
        idle_.reset();
        served_.reset();
    }

    // A line break the client encoded into its path makes no log line of its own, so no one can
    // forge the text logged for a request.
    void requestStaysOnItsLogLine() {
        const Answer answer = exchange(
            service_.port(),
            getRequest("/%0Abrisolt.service:%20GET%20/1,2/0.mp3:%20days%201-2:%20forged/0.mp3"));
        QCOMPARE(answer.status, 404);
        const QString log = service_.log();
        QVERIFY(log.contains(QStringLiteral("?brisolt.service: GET /1,2/0.mp3: days 1-2: forged")));
        QVERIFY(!log.contains(QStringLiteral("\nbrisolt.service: GET /1,2/0.mp3")));
    }

    // The speech engines are processes of the service's own: one killed from outside is
    // replaced, and none outlives the service.
    void enginesEndWithTheService() {
        ForecastService service;
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(fake_.base()),
                                QStringLiteral("--mp3-memory"), QStringLiteral("0")}),
                 qPrintable(service.errorString()));
        // Several at once, so that several engines start.
        std::vector<std::unique_ptr<Client>> clients;
        for (int number = 0; number < 4; ++number) {
            clients.push_back(connectTo(service.port()));
            QVERIFY(clients.back());
            QVERIFY(clients.back()->write(
                getRequest("/55.7558,37.6173/" + QByteArray::number(number) + ".mp3")));
        }
        for (const auto& client : clients) {
            QCOMPARE(readAnswer(*client).status, 200);
        }
        const QList<qint64> killed = childrenOf(service.pid());
        QVERIFY(!killed.isEmpty());
        for (const qint64 engine : killed) {
            kill(static_cast<pid_t>(engine), SIGKILL);
        }
        const Answer answer = exchange(service.port(), getRequest("/55.7558,37.6173/5.mp3"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() > 4000);
        QVERIFY(answer.body.contains("LAME"));
        const QList<qint64> engines = childrenOf(service.pid());
        QVERIFY(!engines.isEmpty());
        QVERIFY(service.stop());
        for (const qint64 engine : engines) {
            QVERIFY2(endsSoon(engine), qPrintable(QString::number(engine)));
        }
    }

    void twoRequestsOneFetch() {
        OpenMeteoFake slow;
        QVERIFY(slow.setAnswer(kForecast, answer_));
        ForecastService service;
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(slow.base(QStringLiteral("delay=0.5")))}),
                 qPrintable(service.errorString()));
        const auto first = connectTo(service.port());
        const auto second = connectTo(service.port());
        QVERIFY(first && second);
        QVERIFY(first->write(getRequest("/55.7558,37.6173/0.mp3")));
        QVERIFY(second->write(getRequest("/55.7558,37.6173/1.mp3")));
        QCOMPARE(readAnswer(*first).status, 200);
        QCOMPARE(readAnswer(*second).status, 200);
        QCOMPARE(slow.requests(kForecast), 1);
    }

    // Nothing listens at the weather address and nothing is kept: the answer is still audio,
    // saying what failed, and the log says why.
    void failureVoiced() {
        ForecastService service;
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(closedBaseAddress())}),
                 qPrintable(service.errorString()));
        const Decoded decoded = decode(service.url(QStringLiteral("55.7558,37.6173/2.mp3")));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY(decoded.seconds > 1.0);
        QVERIFY(decoded.peak > 1000);
        QCOMPARE(service.composedText(QStringLiteral("/55.7558,37.6173/2.mp3")),
                 QStringLiteral("Не удалось связаться со службой погоды. Проверьте подключение к "
                                "интернету."));
        QVERIFY2(service.log().contains(QStringLiteral("weather for 55.7558,37.6173: ")) &&
                     service.log().contains(QStringLiteral("no forecast to read")),
                 qPrintable(service.log()));
    }

    // A forecast kept long ago, and the weather service gone: that forecast, after its age.
    void oldForecastVoiced() {
        ForecastService service;
        QVERIFY2(service.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service.errorString()));
        QCOMPARE(exchange(service.port(), getRequest("/55.7558,37.6173/0.mp3")).status, 200);
        QVERIFY(service.stop());
        // The cache's one file: "brisolt-forecast 1 FETCHED", then the answer.
        const QDir folder(service.cacheHome() + QStringLiteral("/brisolt/forecasts"));
        const QStringList files = folder.entryList(QDir::Files);
        QCOMPARE(files.size(), 1);
        QFile file(folder.filePath(files.front()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray kept = file.readAll();
        file.close();
        const qsizetype lineEnd = kept.indexOf('\n');
        const qint64 fetchedAt = 1735723800;  // 1 January 2025, 12:30 in Moscow
        kept = "brisolt-forecast 1 " + QByteArray::number(fetchedAt) + kept.mid(lineEnd);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(file.write(kept), kept.size());
        file.close();

        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(closedBaseAddress())}),
                 qPrintable(service.errorString()));
        const Decoded decoded = decode(service.url(QStringLiteral("55.7558,37.6173/0.mp3")));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY(decoded.peak > 1000);
        QCOMPARE(withoutHeadings(service.composedText(QStringLiteral("/55.7558,37.6173/0.mp3"), 2)),
                 QStringLiteral("Прогноз от первого января, двенадцати часов тридцати минут. "
                                "Обновить его не удалось. ") +
                     spokenRange(0));
        QVERIFY(service.log().contains(QStringLiteral("an older forecast is read")));
    }

    // As the user unit starts it: the socket handed over, the weather address from the settings
    // file, and an exit of its own once idle.
    void socketActivation() {
        ForecastService paths;  // its folders and environment; not started
        QFile settings(paths.settingsFile());
        QVERIFY(settings.open(QIODevice::WriteOnly));
        settings.write("[weather]\r\naddress=" + QByteArray::fromStdString(fake_.base()) + "\r\n");
        settings.close();
        const QString free = QString::fromStdString(closedBaseAddress());
        const quint16 port = free.section(QLatin1Char(':'), -1).toUShort();
        QProcess activator;
        activator.setProcessEnvironment(paths.environment());
        activator.setProcessChannelMode(QProcess::MergedChannels);
        activator.start(
            QStringLiteral("systemd-socket-activate"),
            {QStringLiteral("-l"), QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("-E"),
             QStringLiteral("XDG_CONFIG_HOME"), QStringLiteral("-E"),
             QStringLiteral("XDG_CACHE_HOME"), QStringLiteral("-E"),
             QStringLiteral("QT_LOGGING_RULES"), ForecastService::program(),
             QStringLiteral("--idle-exit"), QStringLiteral("2")});
        QVERIFY2(activator.waitForStarted(5000), qPrintable(activator.errorString()));
        QByteArray output;
        const QDeadlineTimer listening(10000);
        while (!output.contains("Listening on") && !listening.hasExpired()) {
            activator.waitForReadyRead(100);
            output += activator.readAll();
        }
        QVERIFY2(output.contains("Listening on"), output.constData());
        const Answer answer = exchange(port, getRequest("/55.7558,37.6173/4.mp3"));
        QCOMPARE(answer.status, 200);
        QVERIFY(answer.body.size() > 4000);
        QVERIFY2(activator.waitForFinished(20000), "it never exited by itself");
        output += activator.readAll();
        QCOMPARE(activator.exitStatus(), QProcess::NormalExit);
        QCOMPARE(activator.exitCode(), 0);
        QVERIFY2(output.contains("weather from " + QByteArray::fromStdString(fake_.base())),
                 output.constData());
        QVERIFY2(output.contains("GET /55.7558,37.6173/4.mp3: days 10-12: "), output.constData());
        QVERIFY2(output.contains("exiting"), output.constData());
    }

    // A port that another program holds is told as such, and the service ends with a failure.
    void portInUse() {
        const int other = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QVERIFY(other >= 0 &&
                bind(other, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                listen(other, 1) == 0 &&
                getsockname(other, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        const auto closeOther = qScopeGuard([other] { close(other); });
        ForecastService paths;  // its folders and environment; not started
        QProcess service;
        service.setProcessEnvironment(paths.environment());
        service.start(ForecastService::program(),
                      {QStringLiteral("--port"), QString::number(ntohs(address.sin_port))});
        QVERIFY2(service.waitForFinished(20000), "it did not end");
        QCOMPARE(service.exitStatus(), QProcess::NormalExit);
        QVERIFY(service.exitCode() != 0);
        const QString said = QString::fromUtf8(service.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("порт занят другой программой")), qPrintable(said));
    }
};

QTEST_GUILESS_MAIN(TestServiceHttp)
#include "test_service_http.moc"
