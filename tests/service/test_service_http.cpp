// SPDX-License-Identifier: GPL-3.0-or-later
// brisolt-forecasts as a player meets it, against a fake Open-Meteo on 127.0.0.1: every range
// plays as audio (GStreamer's HTTP source) and says the range's days, streamed the first time and
// whole from then on, its text beside it the same; an old forecast and a failure are voiced too;
// bad requests get their error at once while other clients are served; requests on one
// connection answered in order; only the loopback's Host served; slow clients at the limit hold
// up no one; two requests for one place make one weather request; socket activation, the
// settings file, the idle exit and the stop.
#include <arpa/inet.h>
#include <gst/gst.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <QDate>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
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
    // Whether the server has sent something or closed the connection; waits for nothing.
    bool hasAnswer() {
        pollfd wait{fd_, POLLIN, 0};
        return ::poll(&wait, 1, 0) > 0;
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

// Where a chunked body that starts at at ends; -1 when it does not within data.
qsizetype chunkedEnd(const QByteArray& data, qsizetype at) {
    for (;;) {
        const qsizetype line = data.indexOf("\r\n", at);
        bool ok = false;
        const qsizetype size =
            line < 0 ? 0 : data.mid(at, line - at).split(';').front().toLongLong(&ok, 16);
        if (!ok) {
            return -1;
        }
        at = line + 2 + size + 2;
        if (at > data.size()) {
            return -1;
        }
        if (size == 0) {
            return at;
        }
    }
}

// The answers to requests sent on one connection, one for each method given, as far as they came
// before the server closed it or within ran out. closed tells whether it was closed after them.
QList<Answer> readAnswers(Client& client, const QByteArrayList& methods, int within = 30000) {
    QByteArray data;
    const bool closed = client.readAll(data, within);
    QList<Answer> answers;
    qsizetype at = 0;
    for (const QByteArray& method : methods) {
        const qsizetype end = data.indexOf("\r\n\r\n", at);
        if (end < 0) {
            break;
        }
        Answer answer;
        answer.head = data.mid(at, end - at);
        const QList<QByteArray> status = answer.head.split('\n').front().split(' ');
        answer.status = status.size() > 1 ? status.at(1).toInt() : 0;
        answer.chunked = header(answer.head, "Transfer-Encoding").toLower() == "chunked";
        bool ok = false;
        answer.contentLength = header(answer.head, "Content-Length").toLongLong(&ok);
        if (!ok) {
            answer.contentLength = -1;
        }
        at = end + 4;
        if (method == "HEAD") {
            // No body, whatever the length says: what follows the last one is kept to be seen.
            answer.body = &method == &methods.back() ? data.mid(at) : QByteArray();
        } else if (answer.chunked) {
            const qsizetype stop = chunkedEnd(data, at);
            answer.body = dechunk(data.mid(at, stop < 0 ? data.size() - at : stop - at));
            at = stop < 0 ? data.size() : stop;
        } else if (ok) {
            answer.body = data.mid(at, answer.contentLength);
            at += answer.contentLength;
        } else {
            answer.body = data.mid(at);  // up to the end of the connection
            at = data.size();
        }
        answers.append(answer);
    }
    if (!answers.isEmpty()) {
        answers.last().closed = closed;
    }
    return answers;
}

// The one answer of a request, read until the server closes the connection, at most within.
Answer readAnswer(Client& client, int within = 30000) {
    const QList<Answer> answers = readAnswers(client, {"GET"}, within);
    return answers.isEmpty() ? Answer{} : answers.front();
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
        const int hour = placeHour(kMoscowOffset);
        const Decoded decoded = decode(service_.url(path.mid(1)));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY2(decoded.seconds > 1.0, qPrintable(QString::number(decoded.seconds)));
        QVERIFY2(decoded.peak > 1000, "the audio is silent");
        QCOMPARE(service_.loggedDays(path), days);
        QCOMPARE(withoutHeadings(service_.composedText(path)), spokenRange(number, hour));
    }

    // The text beside the sound: N.txt is what N.mp3 says, as plain text, and the MP3 lasts as
    // long as espeak-ng speaking that text at the service's rate (within 2 %).
    void textBesideSound_data() {
        QTest::addColumn<int>("number");
        QTest::newRow("today") << 0;
        QTest::newRow("days 3-5") << 1;
    }
    void textBesideSound() {
        QFETCH(int, number);
        // A place of its own, so that its sound is made for this request.
        const QString place = QStringLiteral("/56.8389,60.6057/%1").arg(number);
        const Answer text = exchange(service_.port(), getRequest((place + ".txt").toUtf8()));
        QCOMPARE(text.status, 200);
        QCOMPARE(header(text.head, "Content-Type"), QByteArray("text/plain; charset=utf-8"));
        QCOMPARE(text.contentLength, text.body.size());
        const QString said = QString::fromUtf8(text.body);
        QCOMPARE(said, service_.composedText(place + ".txt"));
        const Decoded decoded = decode(service_.url(place.mid(1) + ".mp3"));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QCOMPARE(service_.composedText(place + ".mp3"), said);

        QTemporaryDir folder;
        const QString wav = folder.filePath(QStringLiteral("said.wav"));
        QProcess espeak;
        espeak.start(QStringLiteral("espeak-ng"),
                     {QStringLiteral("-v"), QStringLiteral("ru"), QStringLiteral("-s"),
                      QStringLiteral("150"), QStringLiteral("-w"), wav, said});
        QVERIFY(espeak.waitForFinished(60000) && espeak.exitCode() == 0);
        // 22,050 samples of 16 bits a second after a header of 44 bytes.
        const double seconds = static_cast<double>(QFileInfo(wav).size() - 44) / (22050 * 2);
        QVERIFY2(
            std::abs(decoded.seconds - seconds) <= 0.02 * seconds,
            qPrintable(
                QStringLiteral("the MP3 %1 s, espeak-ng %2 s").arg(decoded.seconds).arg(seconds)));

        const Answer head =
            exchange(service_.port(), getRequest((place + ".txt").toUtf8(), "HEAD"));
        QCOMPARE(head.status, 200);
        QCOMPARE(head.contentLength, text.body.size());
        QVERIFY(head.body.isEmpty());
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

    // Every forecast says how long a cache may keep it, and by what it is known again: the same
    // tag and date on the streamed answer and the whole one.
    void cachingHeaders() {
        const QByteArray path = "/48.8566,2.3522/2.mp3";
        const Answer first = exchange(service_.port(), getRequest(path));
        QCOMPARE(first.status, 200);
        QVERIFY(first.chunked);
        const Answer second = exchange(service_.port(), getRequest(path));
        QCOMPARE(second.status, 200);
        QVERIFY(!second.chunked);
        for (const Answer* answer : {&first, &second}) {
            QCOMPARE(header(answer->head, "ETag"), header(second.head, "ETag"));
            QCOMPARE(header(answer->head, "Last-Modified"), header(second.head, "Last-Modified"));
            // Fresh until the service asks for the weather again: within the hour.
            const QRegularExpressionMatch age =
                QRegularExpression(QStringLiteral("^max-age=(\\d+)$"))
                    .match(QString::fromLatin1(header(answer->head, "Cache-Control")));
            QVERIFY2(age.hasMatch(), answer->head.constData());
            QVERIFY(age.captured(1).toInt() > 3000 && age.captured(1).toInt() <= 3600);
        }
        QVERIFY(QRegularExpression(QStringLiteral("^W/\"[0-9a-f]{24}\"$"))
                    .match(QString::fromLatin1(header(second.head, "ETag")))
                    .hasMatch());
        const QDateTime modified = QDateTime::fromString(
            QString::fromLatin1(header(second.head, "Last-Modified")), Qt::RFC2822Date);
        QVERIFY(qAbs(modified.secsTo(QDateTime::currentDateTimeUtc())) < 300);
        QCOMPARE(header(second.head, "Accept-Ranges"), QByteArray("bytes"));
    }

    // A cache asks again with the validators it holds and gets 304, nothing spoken; a player
    // that seeks gets the part of a finished forecast it asks for. "TAG" and "DATE" stand for
    // the forecast's own ETag and Last-Modified, "STRONG" for its ETag less "W/".
    void conditionalRequests_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("contentRange");  // "SIZE" for the whole's size
        QTest::addColumn<QString>("body");          // "whole", "A-B", "-N" (the last N), "none"
        QTest::newRow("the same tag")
            << QByteArray("GET") << QByteArray("If-None-Match: TAG") << 304 << ""
            << "none";
        QTest::newRow("another tag")
            << QByteArray("GET") << QByteArray("If-None-Match: \"x\"") << 200 << ""
            << "whole";
        QTest::newRow("any tag") << QByteArray("GET") << QByteArray("If-None-Match: *") << 304 << ""
                                 << "none";
        QTest::newRow("the tag without its weakness mark")
            << QByteArray("GET") << QByteArray("If-None-Match: STRONG") << 304 << ""
            << "none";
        QTest::newRow("the tag among others")
            << QByteArray("GET") << QByteArray("If-None-Match: \"a\", TAG") << 304 << ""
            << "none";
        QTest::newRow("not modified since")
            << QByteArray("GET") << QByteArray("If-Modified-Since: DATE") << 304 << ""
            << "none";
        QTest::newRow("modified since")
            << QByteArray("GET") << QByteArray("If-Modified-Since: Thu, 01 Jan 1970 00:00:00 GMT")
            << 200 << ""
            << "whole";
        QTest::newRow("the tag counts before the date")
            << QByteArray("GET") << QByteArray("If-None-Match: \"x\"\r\nIf-Modified-Since: DATE")
            << 200 << ""
            << "whole";
        QTest::newRow("HEAD with the same tag")
            << QByteArray("HEAD") << QByteArray("If-None-Match: TAG") << 304 << ""
            << "none";
        QTest::newRow("a range") << QByteArray("GET") << QByteArray("Range: bytes=100-199") << 206
                                 << "bytes 100-199/SIZE"
                                 << "100-199";
        QTest::newRow("from a byte on")
            << QByteArray("GET") << QByteArray("Range: bytes=4000-") << 206 << ""
            << "-SIZE-4000";
        QTest::newRow("the last bytes")
            << QByteArray("GET") << QByteArray("Range: bytes=-10") << 206 << ""
            << "-10";
        QTest::newRow("past the end")
            << QByteArray("GET") << QByteArray("Range: bytes=99999999-") << 416 << "bytes */SIZE"
            << "none";
        QTest::newRow("several ranges: the whole")
            << QByteArray("GET") << QByteArray("Range: bytes=0-9,20-29") << 200 << ""
            << "whole";
        QTest::newRow("a range of another copy")
            << QByteArray("GET") << QByteArray("Range: bytes=0-9\r\nIf-Range: \"x\"") << 200 << ""
            << "whole";
        // The tag is weak: another voicing of the same text is not the same bytes.
        QTest::newRow("a range of the same copy: the whole")
            << QByteArray("GET") << QByteArray("Range: bytes=0-9\r\nIf-Range: TAG") << 200 << ""
            << "whole";
        QTest::newRow("HEAD of a range")
            << QByteArray("HEAD") << QByteArray("Range: bytes=0-9") << 206 << "bytes 0-9/SIZE"
            << "none";
    }
    void conditionalRequests() {
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        QFETCH(QString, contentRange);
        QFETCH(QString, body);
        const QByteArray path = "/52.5200,13.4050/1.mp3";
        exchange(service_.port(), getRequest(path));  // spoken whole, and kept
        const Answer whole = exchange(service_.port(), getRequest(path));
        QCOMPARE(whole.status, 200);
        QVERIFY(!whole.chunked);
        const QByteArray size = QByteArray::number(whole.body.size());
        headers.replace("STRONG", header(whole.head, "ETag").mid(2))
            .replace("TAG", header(whole.head, "ETag"))
            .replace("DATE", header(whole.head, "Last-Modified"));
        const Answer answer =
            exchange(service_.port(), method + ' ' + path +
                                          " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                          headers + "\r\n\r\n");
        QCOMPARE(answer.status, status);
        QCOMPARE(header(answer.head, "ETag"), header(whole.head, "ETag"));
        QCOMPARE(header(answer.head, "Cache-Control").left(8), QByteArray("max-age="));
        if (!contentRange.isEmpty()) {
            QCOMPARE(header(answer.head, "Content-Range"),
                     contentRange.toLatin1().replace("SIZE", size));
        }
        QByteArray expected;
        if (body == QStringLiteral("whole")) {
            expected = whole.body;
        } else if (body.startsWith(u'-')) {
            const QStringList parts = body.mid(1).split(u'-');
            const qsizetype count =
                parts.size() == 2 ? whole.body.size() - parts.at(1).toInt() : parts.at(0).toInt();
            expected = whole.body.right(count);
        } else if (body != QStringLiteral("none")) {
            const QStringList parts = body.split(u'-');
            expected =
                whole.body.mid(parts.at(0).toInt(), parts.at(1).toInt() - parts.at(0).toInt() + 1);
        }
        QVERIFY(answer.body == expected);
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
        QTest::newRow("text: latitude past the pole") << getRequest("/90.5,37/0.txt") << 400;
        QTest::newRow("text: number 6") << getRequest("/55.7558,37.6173/6.txt") << 404;
        QTest::newRow("text: upper case") << getRequest("/55.7558,37.6173/0.TXT") << 404;
        QTest::newRow("text: POST") << getRequest("/55.7558,37.6173/0.txt", "POST") << 405;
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

    // Requests on one connection, sent at once, are answered one at a time and in order; the
    // connection stays open between them (no "Connection: close") until one asks to close it.
    void oneConnection_data() {
        QTest::addColumn<QByteArray>("requests");
        QTest::addColumn<QByteArrayList>("methods");
        QTest::addColumn<QList<int>>("statuses");
        const QByteArray moscow = "/55.7558,37.6173/";
        const auto keep = [](const QByteArray& method, const QByteArray& path) {
            return method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        };
        QTest::newRow("three, the last one closing")
            << keep("HEAD", moscow + "0.mp3") + keep("GET", "/1,2/9.mp3") +
                   getRequest(moscow + "1.mp3", "HEAD")
            << QByteArrayList{"HEAD", "GET", "HEAD"} << QList<int>{200, 404, 200};
        QTest::newRow("a forecast, then another")
            << keep("GET", moscow + "2.mp3") + getRequest(moscow + "3.mp3")
            << QByteArrayList{"GET", "GET"} << QList<int>{200, 200};
        QTest::newRow("another method, then a forecast")
            << keep("DELETE", moscow + "0.mp3") + getRequest(moscow + "0.mp3", "HEAD")
            << QByteArrayList{"DELETE", "HEAD"} << QList<int>{405, 200};
        QTest::newRow("another host, then a forecast")
            << QByteArray("HEAD /1,2/0.mp3 HTTP/1.1\r\nHost: evil.example\r\n\r\n") +
                   getRequest("/1,2/9.mp3")
            << QByteArrayList{"HEAD", "GET"} << QList<int>{421, 404};
        QTest::newRow("the head of a forecast not spoken yet, and nothing after it")
            << keep("HEAD", "/61.5,25.5/0.mp3") << QByteArrayList{"HEAD"} << QList<int>{200};
        QTest::newRow("HTTP/1.0 ends after its answer")
            << QByteArray("GET /1,2/9.mp3 HTTP/1.0\r\n\r\n") + getRequest("/1,2/9.mp3")
            << QByteArrayList{"GET"} << QList<int>{404};
    }
    void oneConnection() {
        QFETCH(QByteArray, requests);
        QFETCH(QByteArrayList, methods);
        QFETCH(QList<int>, statuses);
        const auto client = connectTo(service_.port());
        QVERIFY(client);
        QVERIFY(client->write(requests));
        const QList<Answer> answers = readAnswers(*client, methods);
        QList<int> seen;
        for (const Answer& answer : answers) {
            seen.append(answer.status);
        }
        QCOMPARE(seen, statuses);
        QVERIFY2(answers.last().closed, "the connection was not closed after the last answer");
        for (qsizetype i = 0; i + 1 < answers.size(); ++i) {
            QCOMPARE(header(answers[i].head, "Connection"), QByteArray());
        }
        for (qsizetype i = 0; i < answers.size(); ++i) {
            if (methods[i] == "HEAD") {
                QCOMPARE(answers[i].body, QByteArray());
            }
        }
        if (methods.front() == "GET" && statuses.front() == 200) {
            QVERIFY(answers.front().body.size() > 4000);
            QCOMPARE(static_cast<unsigned char>(answers.front().body.at(0)), 0xFF);
        }
    }

    // Only the loopback's names are served, so that no web page reaches the service by giving
    // its own name 127.0.0.1 (DNS rebinding); a cache in front names 127.0.0.1 and its port.
    void hostHeader_data() {
        QTest::addColumn<QByteArray>("host");
        QTest::addColumn<int>("status");
        QTest::newRow("127.0.0.1") << QByteArray("127.0.0.1") << 404;
        QTest::newRow("127.0.0.1 with the port") << QByteArray("127.0.0.1:47380") << 404;
        QTest::newRow("localhost") << QByteArray("localhost") << 404;
        QTest::newRow("LOCALHOST with a port") << QByteArray("LOCALHOST:8080") << 404;
        QTest::newRow("IPv6 loopback") << QByteArray("[::1]:47380") << 404;
        QTest::newRow("another name") << QByteArray("evil.example") << 421;
        QTest::newRow("another name, our port") << QByteArray("evil.example:47380") << 421;
        QTest::newRow("loopback as a subdomain") << QByteArray("127.0.0.1.evil.example") << 421;
        QTest::newRow("localhost as a subdomain") << QByteArray("localhost.evil.example") << 421;
        QTest::newRow("another loopback address") << QByteArray("127.0.0.2") << 421;
        QTest::newRow("empty port") << QByteArray("127.0.0.1:") << 421;
        QTest::newRow("port out of range") << QByteArray("127.0.0.1:65536") << 421;
        QTest::newRow("name then a port of letters") << QByteArray("localhost:http") << 421;
        QTest::newRow("user part") << QByteArray("evil@127.0.0.1") << 421;
    }
    void hostHeader() {
        QFETCH(QByteArray, host);
        QFETCH(int, status);
        const Answer answer = exchange(service_.port(), "GET /1,2/9.mp3 HTTP/1.1\r\nHost: " + host +
                                                            "\r\nConnection: close\r\n\r\n");
        QCOMPARE(answer.status, status);
        if (status == 421) {
            QCOMPARE(QString::fromUtf8(answer.body),
                     QStringLiteral("Прогнозы отдаются только по адресам 127.0.0.1 и localhost "
                                    "этого компьютера.\n"));
        }
    }

    // Clients that send their request a byte at a time, more than the service takes at once:
    // those beyond its 64 and every other client meanwhile get 503 at once, with the time to
    // wait; each dripping client is let go once its time for a request is over, although it
    // never stops sending; then others are served again.
    void slowClientsHoldNoOne() {
        ForecastService service;
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(fake_.base()),
                                QStringLiteral("--connection-timeout"), QStringLiteral("4")}),
                 qPrintable(service.errorString()));
        std::vector<std::unique_ptr<Client>> dripping;
        for (int i = 0; i < 70; ++i) {
            dripping.push_back(connectTo(service.port()));
            QVERIFY(dripping.back() && dripping.back()->write("G"));
        }
        QTest::qWait(300);
        for (int i = 0; i < 20; ++i) {
            const Answer answer = exchange(service.port(), getRequest("/1,2/9.mp3"), 5000);
            QCOMPARE(answer.status, 503);
            QCOMPARE(header(answer.head, "Retry-After"), QByteArray("5"));
        }
        const QByteArray rest = "ET /1,2/9.mp3 HTTP/1.1\r\n";
        std::vector<bool> open(dripping.size(), true);
        const QDeadlineTimer bound(12000);
        for (qsizetype sent = 0;
             std::find(open.begin(), open.end(), true) != open.end() && !bound.hasExpired();
             ++sent) {
            for (std::size_t i = 0; i < dripping.size(); ++i) {
                // A 503, or the end: the server let it go.
                open[i] = open[i] && dripping[i]->write(rest.mid(sent % rest.size(), 1)) &&
                          !dripping[i]->hasAnswer();
            }
            QTest::qWait(200);
        }
        QCOMPARE(std::count(open.begin(), open.end(), true), 0);
        QCOMPARE(exchange(service.port(), getRequest("/1,2/9.mp3")).status, 404);
        QVERIFY2(service.log().contains(QStringLiteral("no whole request within 4 s")),
                 qPrintable(service.log()));
    }

    // A client that keeps sending bytes and never a request keeps the service from exiting no
    // more than an idle one would.
    void idleExitCountsAnsweredRequests() {
        ForecastService service;
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(fake_.base()), QStringLiteral("--idle-exit"),
                                QStringLiteral("2"), QStringLiteral("--connection-timeout"),
                                QStringLiteral("60")}),
                 qPrintable(service.errorString()));
        QCOMPARE(exchange(service.port(), getRequest("/1,2/9.mp3")).status, 404);
        const auto dripping = connectTo(service.port());
        QVERIFY(dripping);
        const QDeadlineTimer bound(15000);
        while (!service.waitForExit(300) && !bound.hasExpired()) {
            dripping->write("X-");
        }
        QVERIFY2(service.waitForExit(0), "it never exited");
        QVERIFY(service.log().contains(QStringLiteral("exiting")));
    }

    // SIGTERM ends the service within a second, also while a request waits for a weather server
    // that never answers; a FIFO in the cache holds no request.
    void stopsWithinASecond_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("fifo");
        QTest::newRow("a weather server that never answers") << "hang" << false;
        QTest::newRow("a FIFO in the cache") << "" << true;
    }
    void stopsWithinASecond() {
        QFETCH(QString, fault);
        QFETCH(bool, fifo);
        ForecastService service;
        if (fifo) {
            const QString folder = service.cacheHome() + QStringLiteral("/brisolt/forecasts");
            QVERIFY(QDir().mkpath(folder));
            QCOMPARE(mkfifo(QFile::encodeName(folder + QStringLiteral("/47.0000,30.0000.forecast"))
                                .constData(),
                            0644),
                     0);
        }
        QVERIFY2(service.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(fake_.base(fault))}),
                 qPrintable(service.errorString()));
        const auto client = connectTo(service.port());
        QVERIFY(client && client->write(getRequest("/47,30/0.mp3", "HEAD")));
        if (fifo) {
            QCOMPARE(readAnswer(*client, 10000).status, 200);
        } else {
            QTest::qWait(500);  // the request waits for the weather
        }
        QVERIFY2(service.stop(1500), "SIGTERM did not end it within the bound");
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
        // Said anew each time: no cache keeps it.
        const Answer answer = exchange(service.port(), getRequest("/55.7558,37.6173/2.mp3"));
        QCOMPARE(header(answer.head, "Cache-Control"), QByteArray("no-store"));
        QCOMPARE(header(answer.head, "ETag"), QByteArray());
        QVERIFY(decoded.seconds > 1.0);
        QVERIFY(decoded.peak > 1000);
        QCOMPARE(service.composedText(QStringLiteral("/55.7558,37.6173/2.mp3")),
                 QStringLiteral("Не удалось связаться со службой погоды. Проверьте соединение с "
                                "интернетом."));
        // Its text, as the sound says it.
        const Answer text = exchange(service.port(), getRequest("/55.7558,37.6173/2.txt"));
        QCOMPARE(text.status, 200);
        QCOMPARE(QString::fromUtf8(text.body),
                 QStringLiteral("Не удалось связаться со службой погоды. Проверьте соединение с "
                                "интернетом."));
        QVERIFY2(service.log().contains(QStringLiteral(
                     "brisolt.service: 55.7558,37.6173, дни 6-7: прогноз погоды не получен: нет "
                     "соединения с сервером погоды ")) &&
                     service.log().contains(QStringLiteral(". Озвучено, что прогноза нет.")),
                 qPrintable(service.log()));
    }

    // At the service's own log level, the journal's: one line for the forecast that could not be
    // had, with what to do, and one for each voiced request; no text of a forecast.
    void defaultLogSaysWhatWasVoiced() {
        const QString closed = QString::fromStdString(closedBaseAddress());
        ForecastService service;
        service.setLogRules({});
        QVERIFY2(service.start({QStringLiteral("--weather-address"), closed}),
                 qPrintable(service.errorString()));
        QVERIFY(decode(service.url(QStringLiteral("55.7558,37.6173/2.mp3"))).ok);
        QVERIFY(service.stop());
        QVERIFY2(service.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service.errorString()));
        QVERIFY(decode(service.url(QStringLiteral("55.7558,37.6173/0.mp3"))).ok);
        QVERIFY(decode(service.url(QStringLiteral("55.7558,37.6173/0.mp3"))).ok);  // kept whole
        QVERIFY(service.stop());
        const QStringList lines = service.log().split(u'\n', Qt::SkipEmptyParts);
        const QString failed = QStringLiteral(
            "brisolt.service: 55.7558,37.6173, дни 6-7: прогноз погоды не получен: нет соединения "
            "с "
            "сервером погоды %1 (");
        const QString advice = QStringLiteral(
            "); проверьте подключение к интернету или адрес сервера ([weather] address= в %1). "
            "Озвучено, что прогноза нет.");
        const QRegularExpression voiced(QStringLiteral(
            "^brisolt\\.service\\.requests: 55\\.7558,37\\.6173, дни (6-7|1-2): озвучено \\d+ с$"));
        QCOMPARE(lines.size(), 4);
        QVERIFY2(lines[0].startsWith(failed.arg(closed)) &&
                     lines[0].endsWith(advice.arg(service.settingsFile())),
                 qPrintable(lines[0]));
        for (const QString& line : lines.mid(1)) {
            QVERIFY2(voiced.match(line).hasMatch(), qPrintable(line));
        }
        QVERIFY(lines[1].contains(QStringLiteral("дни 6-7")) &&
                lines[3].contains(QStringLiteral("дни 1-2")));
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
        const int hour = placeHour(kMoscowOffset);
        const Decoded decoded = decode(service.url(QStringLiteral("55.7558,37.6173/0.mp3")));
        QVERIFY2(decoded.ok, qPrintable(decoded.error));
        QVERIFY(decoded.peak > 1000);
        // The weather now is not the old forecast's.
        QCOMPARE(withoutHeadings(service.composedText(QStringLiteral("/55.7558,37.6173/0.mp3"), 2)),
                 QStringLiteral("Прогноз от первого января, двенадцати часов тридцати минут. "
                                "Обновить его не удалось. ") +
                     spokenRange(0, hour, false));
        QVERIFY(service.log().contains(QStringLiteral(". Озвучен прежний прогноз.")));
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
