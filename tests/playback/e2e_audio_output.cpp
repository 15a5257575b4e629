// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/audio_output.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <glib.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>

#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "support/test_ca.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Source of long.mp3. It has to last longer than the play, pause and resume steps of a test,
// because silence after a pause or a free proves something only while the recording still has
// speech left.
const QString kLongText = QStringLiteral(
    "Прогноз погоды на сегодня. Днём переменная облачность, ветер северо-западный, пять метров в "
    "секунду. Температура воздуха плюс восемнадцать градусов.");

// Each failure row that hangs waits this out in full, so it sets most of the table's running time.
constexpr auto kShortOpenTimeout = 2000ms;
// Time for sound to reach the monitor, or to leave it, after a call.
constexpr auto kSoundLag = 300ms;
// Slack above the time-out in force for a failed open: a row with the 2000 ms time-out has to be
// back in under 5 s.
constexpr auto kMargin = 3s;

// A loopback port that nobody listens on: bound, then closed.
quint16 closedPort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so sin_port is 0 and bind() lets the kernel pick a free port.
    // getsockname() then writes the chosen number back into the same struct.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // In and out: getsockname() reads the size of the buffer here and stores the size of the
    // address it wrote.
    socklen_t length = sizeof address;
    // Stays 0 when bind() or getsockname() fails, and 0 is then what the caller gets.
    quint16 port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
        // The struct holds the port in network byte order, while the address rows print it as a
        // plain number.
        port = ntohs(address.sin_port);
    }
    // listen() was never called on this socket, so nothing can be queued on it, and a connect to
    // the number is refused.
    close(fd);
    return port;
}

}  // namespace

// End-to-end checks of AudioOutput against a loopback server and a recording of what really
// sounds. The site, the server, the recorder and output_ are shared by all tests. init() opens the
// device and waits for quiet, and cleanup() releases it, so a test starts without streams and
// without the sound of the one before. Most tests follow one pattern: note the time, make a call,
// then ask the recorder about a window after that time and the server's log about the connection.
class AudioOutputTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    // Qt Test runs the private slots in the order of their declaration, with initTestCase() ahead
    // of them and init() and cleanup() around each one.
    void initTestCase();
    void init();
    void cleanup();

    void playPauseResumeFree();
    void handlesStayDistinctAndUnknownOnesAreIgnored();
    void brokenDownloadPlaysWhatArrivedAndEnds();
    void releaseDeviceSilencesEveryStream();
    void addressBytesReachTheServerUnchanged();
    void blanksInAnAddressReachTheServerEncoded();
    void openingLoadsNoHttpClient();
    void infoFramePlaysWithoutWarnings();
    // Paired with failuresReturnNoStream() by the _data suffix alone, so the slot declared between
    // the two does no harm.
    void failuresReturnNoStream_data();
    void givingUpEndsAHangingOpen();
    void failuresReturnNoStream();
    void httpsServers_data();
    void httpsServers();
    void openDeviceFailsWithoutSoundServer();

  private:
    // Waits (bounded) until the server has logged the close of the connection that asked for path.
    bool connectionClosed(const QString& path);

    // Members are destroyed in reverse order: the output goes first, then the recorder and the
    // server, and the directory that the server reads from goes last.
    QTemporaryDir site_;
    QString longPath_;
    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<MonitorRecorder> monitor_;
    playback::AudioOutput output_;
};

// If a check here fails, Qt Test runs none of the test functions. That is why they use server_ and
// monitor_ without testing for null.
void AudioOutputTest::initTestCase() {
    QVERIFY(site_.isValid());
    // The helper returns the path of an MP3 file, empty if there is none. The copy below puts it
    // under a fixed name in the directory that the server serves.
    longPath_ = forecastMp3(kLongText);
    QVERIFY(!longPath_.isEmpty());
    QVERIFY(QFile::copy(longPath_, site_.filePath(QStringLiteral("long.mp3"))));
    // Two files that the server delivers properly but that hold no sound, for the NoAudio rows.
    QVERIFY(QFile::copy(pngFile(), site_.filePath(QStringLiteral("image.png"))));
    QVERIFY(QFile::copy(htmlFile(), site_.filePath(QStringLiteral("page.html"))));
    server_ = std::make_unique<ForecastServer>(site_.path());
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    monitor_ = std::make_unique<MonitorRecorder>();
    QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));
    // init() opens the device again before the first test, without a release in between, so
    // openDevice() also has to succeed when the device is already open.
    QVERIFY(output_.openDevice());
}

void AudioOutputTest::init() {
    // Opens that succeed keep the default time-out: a slow machine (or a sanitizer build) may
    // need more than the short one that the failure rows use.
    QVERIFY(output_.openDevice());
    // Sound left over from the test before would count in this test's windows. Half a second of
    // quiet is asked for, with at most 10 s to get it.
    QVERIFY(monitor_->waitForSilence(500ms, 10s));
}

void AudioOutputTest::cleanup() {
    // Runs after a failed check too, so tests may return early or leave streams behind, as the one
    // about handles does with two of them.
    output_.releaseDevice();
}

// Polls the log 100 times, 50 ms apart, so for about 5 s. Only a close as the last event counts. A
// path that was never asked for has no events and ends in false, just like a connection that stays
// open.
bool AudioOutputTest::connectionClosed(const QString& path) {
    for (int i = 0; i < 100; ++i) {
        const QList<ForecastServer::Event> events = server_->connectionOf(path);
        if (!events.isEmpty() && events.last().kind == QLatin1String("close")) {
            return true;
        }
        // qWait() keeps the event loop running between two looks at the log, which a plain sleep
        // would not.
        QTest::qWait(50);
    }
    return false;
}

// The body is paced, so the download is still going on when the stream is freed.
void AudioOutputTest::playPauseResumeFree() {
    const QString path = QStringLiteral("slow/long.mp3");
    // Taken before the open, so that the check for silence below covers the open itself.
    const Clock::time_point opening = Clock::now();
    const playback::StreamHandle stream = output_.openUrl(server_->url(path));
    QVERIFY(stream != 0);
    QCOMPARE(output_.streamCount(), 1);
    // openUrl() only prepares the stream: it counts as open, but nothing may be heard until play()
    // is called.
    QVERIFY(!output_.isPlaying(stream));
    // The window ends 300 ms from now, so that sound already on its way to the monitor is caught
    // as well.
    QVERIFY2(!monitor_->soundBetween(opening, Clock::now() + kSoundLag), "sounds before play");

    const Clock::time_point playing = Clock::now();
    output_.play(stream);
    QVERIFY(output_.isPlaying(stream));
    QVERIFY2(monitor_->firstLoudAfter(playing, 3s), "no sound after play");

    // Lets the stream run for a while, so that the pause meets steady playback and not its start.
    QTest::qWait(500);
    const Clock::time_point pausing = Clock::now();
    output_.pause(stream);
    QVERIFY(!output_.isPlaying(stream));
    // From 300 ms to 1500 ms after the pause, so 1.2 s of silence. The first 300 ms are left out
    // because sound already handed on may still come through.
    QVERIFY2(!monitor_->soundBetween(pausing + kSoundLag, pausing + 1500ms), "sounds when paused");
    QCOMPARE(output_.streamCount(), 1);

    const Clock::time_point resuming = Clock::now();
    output_.play(stream);
    QVERIFY2(monitor_->firstLoudAfter(resuming, 2s), "no sound after resuming");
    const QList<ForecastServer::Event> download = server_->connectionOf(path);
    QVERIFY(!download.isEmpty());
    // A precondition of the check at the end: if the download were over by now, its close after
    // free() would prove nothing.
    QVERIFY(download.last().kind != QLatin1String("close"));

    const Clock::time_point freeing = Clock::now();
    output_.free(stream);
    // free() may not wait for the rest of the paced body.
    QVERIFY(Clock::now() - freeing < 2s);
    QCOMPARE(output_.streamCount(), 0);
    // The handle is stale now. Asking about it has to give a plain false.
    QVERIFY(!output_.isPlaying(stream));
    QVERIFY2(!monitor_->soundBetween(freeing + kSoundLag, freeing + 1500ms), "sounds when freed");
    QVERIFY2(connectionClosed(path), "the download went on after free");
}

void AudioOutputTest::handlesStayDistinctAndUnknownOnesAreIgnored() {
    const playback::StreamHandle first = output_.openUrl(server_->url(QStringLiteral("long.mp3")));
    // The same address twice: each open has to give a stream of its own, with its own handle.
    const playback::StreamHandle second = output_.openUrl(server_->url(QStringLiteral("long.mp3")));
    QVERIFY(first != 0);
    QVERIFY(second != 0);
    QVERIFY(first != second);
    output_.free(first);
    // Opened after a free, when a careless numbering, such as one taken from the stream count,
    // could hand out the handle of the second stream again.
    const playback::StreamHandle third = output_.openUrl(server_->url(QStringLiteral("long.mp3")));
    QVERIFY(third != 0);
    QVERIFY(third != second);

    const Clock::time_point playing = Clock::now();
    output_.play(second);
    QVERIFY(monitor_->firstLoudAfter(playing, 3s));
    // With handles 1, 2 and 3 this is 1006, which none of the three opens returned.
    const playback::StreamHandle unknown = first + second + third + 1000;
    // Three kinds of useless handle: the value of a failed open, one already freed and one never
    // given out.
    for (const playback::StreamHandle handle : {playback::StreamHandle{0}, first, unknown}) {
        output_.play(handle);
        output_.pause(handle);
        output_.free(handle);
        QVERIFY(!output_.isPlaying(handle));
    }
    // Also shows that the third stream did not get the first one's number: free(first) in the loop
    // would then have removed it and left a count of 1.
    QCOMPARE(output_.streamCount(), 2);
    // The pause and free calls on useless handles must not have hit the one stream that plays.
    QVERIFY(output_.isPlaying(second));
    QVERIFY(!output_.isPlaying(third));
}

// The server closes the connection halfway through the body: the stream plays what came, then
// ends by itself, and stays there to be freed.
void AudioOutputTest::brokenDownloadPlaysWhatArrivedAndEnds() {
    const playback::StreamHandle stream =
        output_.openUrl(server_->url(QStringLiteral("break/long.mp3")));
    QVERIFY(stream != 0);
    const Clock::time_point playing = Clock::now();
    output_.play(stream);
    QVERIFY(monitor_->firstLoudAfter(playing, 3s));
    // 300 rounds of 50 ms are the 15 s of the message below. The loop ends as soon as the stream
    // reports its end.
    for (int i = 0; i < 300 && output_.isPlaying(stream); ++i) {
        QTest::qWait(50);
    }
    QVERIFY2(!output_.isPlaying(stream), "still playing 15 s after the download broke off");
    // The stream may report its end a little before the last sound has passed through the monitor.
    QVERIFY(monitor_->waitForSilence(500ms, 5s));
    // An ended stream still counts until its owner frees it, and its handle stays valid for that
    // long.
    QCOMPARE(output_.streamCount(), 1);
    output_.free(stream);
    QCOMPARE(output_.streamCount(), 0);
}

void AudioOutputTest::releaseDeviceSilencesEveryStream() {
    // Both requests fetch the same recording. The query strings only tell their connections apart
    // in the server's log.
    const QString first = QStringLiteral("long.mp3?first");
    const QString second = QStringLiteral("slow/long.mp3?second");
    const playback::StreamHandle a = output_.openUrl(server_->url(first));
    // This one is paced, so that the release meets a download still under way.
    const playback::StreamHandle b = output_.openUrl(server_->url(second));
    QVERIFY(a != 0 && b != 0);
    const Clock::time_point playing = Clock::now();
    output_.play(a);
    output_.play(b);
    QVERIFY(monitor_->firstLoudAfter(playing, 3s));

    const Clock::time_point releasing = Clock::now();
    output_.releaseDevice();
    QCOMPARE(output_.streamCount(), 0);
    QVERIFY(!monitor_->soundBetween(releasing + kSoundLag, releasing + 1500ms));
    QVERIFY(connectionClosed(first));
    QVERIFY(connectionClosed(second));
    // openUrl() does not open a released device again by itself. It fails until openDevice() is
    // called.
    QCOMPARE(output_.openUrl(server_->url(QStringLiteral("long.mp3"))), playback::StreamHandle{0});
    output_.releaseDevice();  // twice is harmless
}

// "Москва.mp3" in the Windows code page, as a playlist written there holds it.
void AudioOutputTest::addressBytesReachTheServerUnchanged() {
    // A hex escape runs on for as long as hex digits follow. The dot ends the last one here; a
    // name going on with a digit or a letter from a to f would have to be split into two literals.
    const std::string name = "\xcc\xee\xf1\xea\xe2\xe0.mp3";
    std::error_code error;
    // Copied through std::filesystem because a QString can't carry these bytes unchanged. The
    // error_code overload reports a failure instead of throwing.
    std::filesystem::copy_file(QFile::encodeName(longPath_).toStdString(),
                               QFile::encodeName(site_.path()).toStdString() + '/' + name, error);
    QVERIFY2(!error, error.message().c_str());
    // The name is appended as raw bytes to the server's base address, past any conversion by
    // QString.
    const std::string url = server_->url(QString()) + name;
    const playback::StreamHandle stream = output_.openUrl(url);
    // QTemporaryDir can't remove a name that isn't UTF-8.
    std::filesystem::remove(QFile::encodeName(site_.path()).toStdString() + '/' + name, error);
    // Checked only after the file is removed, since a failed QVERIFY leaves the function at once.
    QVERIFY(stream != 0);
    // Each byte above ASCII shows as one escape, \xcc as %CC. Had the name been converted to UTF-8
    // on its way, the first letter would show as %D0%9C.
    QVERIFY(!server_->connectionOf(QStringLiteral("%CC%EE%F1%EA%E2%E0.mp3")).isEmpty());
}

// A playlist's blanks inside the address and after it: GStreamer sends the inner one encoded and
// leaves out the last, as it always has.
void AudioOutputTest::blanksInAnAddressReachTheServerEncoded() {
    QVERIFY(QFile::copy(longPath_, site_.filePath(QStringLiteral("long blank.mp3"))));
    // The blanks are added to the finished address, so they arrive at openUrl() as they would from
    // a playlist line.
    const playback::StreamHandle stream =
        output_.openUrl(server_->url(QStringLiteral("long blank.mp3")) + " \t");
    QVERIFY(stream != 0);
    // The lookup names a path that ends in .mp3, so trailing blanks sent along in encoded form
    // would not match it.
    QVERIFY(!server_->connectionOf(QStringLiteral("long%20blank.mp3")).isEmpty());
}

// The first forecast costs no loading of libcurl (20-35 ms): the address check is plain text.
void AudioOutputTest::openingLoadsNoHttpClient() {
    const playback::StreamHandle stream = output_.openUrl(server_->url(QStringLiteral("long.mp3")));
    QVERIFY(stream != 0);
    // Lists every file mapped into the process. A library loaded by an earlier test or by a helper
    // would show here as well, so nothing in this program may pull in libcurl before this point.
    QFile maps(QStringLiteral("/proc/self/maps"));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    QVERIFY2(!maps.readAll().contains("libcurl"), "opening a stream loaded libcurl");
}

void AudioOutputTest::failuresReturnNoStream_data() {
    QTest::addColumn<QByteArray>("address");  // "PORT" stands for the server's port
    QTest::addColumn<int>("timeoutMs");       // 0: the default
    QTest::addColumn<bool>("deviceOpen");
    QTest::addColumn<playback::OpenFailure>("reason");

    // The column is declared as int, and Qt Test compares types at run time, so the count is cast
    // before it is streamed into a row.
    const int brief = static_cast<int>(kShortOpenTimeout.count());
    const QByteArray server = "http://127.0.0.1:PORT/";
    // The queries ?a and ?b keep the two hanging rows apart in the log, so that each one checks
    // its own connection.
    QTest::newRow("never answers")
        << server + "hang/long.mp3?a" << brief << true << playback::OpenFailure::TimedOut;
    QTest::newRow("never answers, default time-out")
        << server + "hang/long.mp3?b" << 0 << true << playback::OpenFailure::TimedOut;
    QTest::newRow("stalls after the headers")
        << server + "stall/long.mp3" << brief << true << playback::OpenFailure::TimedOut;
    QTest::newRow("stalls within the first frame")
        << server + "stall/long.mp3?after=300" << brief << true << playback::OpenFailure::TimedOut;
    QTest::newRow("not found") << server + "404/long.mp3" << brief << true
                               << playback::OpenFailure::NotFound;
    QTest::newRow("missing file") << server + "none.mp3" << brief << true
                                  << playback::OpenFailure::NotFound;
    QTest::newRow("PNG image") << server + "image.png" << brief << true
                               << playback::OpenFailure::NoAudio;
    QTest::newRow("HTML page") << server + "page.html" << brief << true
                               << playback::OpenFailure::NoAudio;
    // This address doesn't begin with the test server's, so the check for a closed connection is
    // skipped for it.
    QTest::newRow("refused connection")
        << "http://127.0.0.1:" + QByteArray::number(closedPort()) + "/long.mp3" << brief << true
        << playback::OpenFailure::NoConnection;
    QTest::newRow("empty") << QByteArray() << brief << true << playback::OpenFailure::NotWebAddress;
    QTest::newRow("blanks only") << QByteArray("   ") << brief << true
                                 << playback::OpenFailure::NotWebAddress;
    // The port and the file do exist. Only the missing scheme can be the reason for the refusal,
    // and likewise only the wrong scheme in the ftp row.
    QTest::newRow("no scheme") << QByteArray("127.0.0.1:PORT/long.mp3") << brief << true
                               << playback::OpenFailure::NotWebAddress;
    QTest::newRow("no host") << QByteArray("http:///long.mp3") << brief << true
                             << playback::OpenFailure::NotWebAddress;
    QTest::newRow("scheme only") << QByteArray("http://") << brief << true
                                 << playback::OpenFailure::NotWebAddress;
    // Ports end at 65535.
    QTest::newRow("port out of range") << QByteArray("http://127.0.0.1:99999999/long.mp3") << brief
                                       << true << playback::OpenFailure::NotWebAddress;
    QTest::newRow("other scheme") << QByteArray("ftp://127.0.0.1:PORT/long.mp3") << brief << true
                                  << playback::OpenFailure::NotWebAddress;
    // The file is there and holds playable sound, so this row and the next show that local files
    // are refused as such.
    QTest::newRow("local file URL") << "file://" + QFile::encodeName(longPath_) << brief << true
                                    << playback::OpenFailure::NotWebAddress;
    QTest::newRow("local path") << QFile::encodeName(longPath_) << brief << true
                                << playback::OpenFailure::NotWebAddress;
    // The address would play. The failure comes only from the output, on which openDevice() was
    // never called.
    QTest::newRow("device not opened")
        << server + "long.mp3" << brief << false << playback::OpenFailure::NoOutput;
}

void AudioOutputTest::failuresReturnNoStream() {
    QFETCH(QByteArray, address);
    QFETCH(int, timeoutMs);
    QFETCH(bool, deviceOpen);
    QFETCH(playback::OpenFailure, reason);

    playback::AudioOutput unopened;
    playback::AudioOutput& output = deviceOpen ? output_ : unopened;
    // output_ lives on from row to row, so each row sets the time-out anew. A row with 0 takes the
    // default from a fresh AudioOutput.
    output.setOpenTimeout(timeoutMs > 0 ? std::chrono::milliseconds{timeoutMs}
                                        : playback::AudioOutput().openTimeout());
    const auto bound = output.openTimeout();
    // Holds the default to a limit as well: without it, the default row would accept a wait of any
    // length.
    QVERIFY(bound <= 10s);
    address.replace("PORT", QByteArray::number(server_->port()));

    const Clock::time_point start = Clock::now();
    QElapsedTimer elapsed;
    elapsed.start();
    // None is expected by no row, so an open that fails without giving a reason is caught below.
    playback::OpenFailure failure = playback::OpenFailure::None;
    const playback::StreamHandle stream = output.openUrl(address.toStdString(), &failure);
    const auto took = std::chrono::milliseconds{elapsed.elapsed()};
    QCOMPARE(stream, playback::StreamHandle{0});
    QCOMPARE(failure, reason);
    QVERIFY2(took < bound + kMargin, qPrintable(QStringLiteral("took %1 ms").arg(took.count())));
    QCOMPARE(output.streamCount(), 0);
    // Playing the handle of a failed open has to do nothing. The window below runs from before the
    // open to 1 s after this call.
    output.play(stream);
    QVERIFY(!monitor_->soundBetween(start, Clock::now() + 1s));

    const QByteArray ours = "http://127.0.0.1:" + QByteArray::number(server_->port()) + '/';
    // Cuts the server's address off the front, which leaves the path as the log knows it, such as
    // hang/long.mp3?a.
    const QString path = QString::fromUtf8(address.mid(ours.size()));
    // Only addresses that reached this server have a connection to look at. Those refused by the
    // address check never get that far.
    if (address.startsWith(ours) && !server_->connectionOf(path).isEmpty()) {
        QVERIFY2(connectionClosed(path), "a failed open left its connection open");
    }
}

// The fixtures start with an Info frame that tells the decoder to skip the encoder's delay, as
// LAME's files and the forecast service's MP3s do; GStreamer's audio library has no critical
// warning about the frame clipped whole.
void AudioOutputTest::infoFramePlaysWithoutWarnings() {
    int criticals = 0;
    // The callback is passed as a C function pointer, so the lambda can't capture anything, and
    // the counter travels through the user data pointer. Messages of other log domains are not
    // touched.
    const guint handler = g_log_set_handler(
        "GStreamer-Audio", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING),
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer count) {
            qWarning("%s", message);
            ++*static_cast<int*>(count);
        },
        &criticals);
    // Also runs when a check returns early. The handler holds the address of a local variable and
    // must not stay registered beyond this function.
    const auto removeHandler =
        qScopeGuard([handler] { g_log_remove_handler("GStreamer-Audio", handler); });
    const Clock::time_point asked = Clock::now();
    const playback::StreamHandle stream = output_.openUrl(server_->url(QStringLiteral("long.mp3")));
    QVERIFY(stream != 0);
    output_.play(stream);
    QVERIFY(monitor_->firstLoudAfter(asked, 10s).has_value());
    // Freed before the count is read, so that warnings raised while the stream is taken down count
    // too.
    output_.free(stream);
    QCOMPARE(criticals, 0);
}

// An open on a worker, given up by the caller while the server keeps it waiting: it ends at once
// and takes its connection with it.
void AudioOutputTest::givingUpEndsAHangingOpen() {
    const QString path = QStringLiteral("hang/long.mp3?given-up");
    std::atomic<bool> giveUp{false};
    playback::OpenFailure failure = playback::OpenFailure::None;
    // The worker uses path, failure and giveUp by reference. They outlive it because the future is
    // declared last: it is destroyed first, and the destructor of a future from std::async waits
    // for the worker, also when a check below returns early.
    auto open = std::async(std::launch::async,
                           [&] { return output_.openUrl(server_->url(path), &failure, &giveUp); });
    // Giving up before the request has arrived would test an open that had hardly begun, not one
    // kept waiting by the server.
    QTRY_VERIFY_WITH_TIMEOUT(!server_->connectionOf(path).isEmpty(), 5000);
    giveUp = true;
    QVERIFY(open.wait_for(2s) == std::future_status::ready);
    // get() joins the worker's result, so failure can be read afterwards without a lock.
    QCOMPARE(open.get(), playback::StreamHandle{0});
    QCOMPARE(failure, playback::OpenFailure::GaveUp);
    QCOMPARE(output_.streamCount(), 0);
    QVERIFY2(connectionClosed(path), "a given-up open left its connection open");
}

// Only a certificate that the system's trust store vouches for, valid and for the host asked,
// opens a stream; any other fails as a failed open does, with the reason in the log.
void AudioOutputTest::httpsServers_data() {
    // The argument names the column of the expected outcome and has to match the QFETCH of plays
    // in httpsServers().
    addCertificateRows("plays");
}

void AudioOutputTest::httpsServers() {
    QFETCH(QString, certificate);
    QFETCH(bool, plays);
    // A non-empty reason means the test authority can't be used here, so the row is skipped with
    // that reason.
    if (const QString reason = testCaMissingReason(); !reason.isEmpty()) {
        QSKIP(qPrintable(reason));
    }
    // A server for this row alone, with the row's certificate but the shared files. It is separate
    // from server_, whose log the other tests read.
    const ForecastServer server(site_.path(), testCertificate(certificate));
    QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
    // The failure is logged at info level. Without this rule a machine that filters such messages
    // would never emit the line expected below.
    QLoggingCategory::setFilterRules(QStringLiteral("brisolt.playback.info=true"));
    const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
    if (!plays) {
        // More than muting: Qt Test fails the row if the announced message doesn't come, so this
        // checks that the log names TLS as the reason.
        QTest::ignoreMessage(QtInfoMsg,
                             QRegularExpression(QStringLiteral("^stream not opened: .*TLS")));
    }

    const Clock::time_point start = Clock::now();
    const playback::StreamHandle stream = output_.openUrl(server.url(QStringLiteral("long.mp3")));
    // One comparison for both outcomes: a stream where the certificate is good, 0 where it isn't.
    QCOMPARE(stream != 0, plays);
    output_.play(stream);
    if (plays) {
        QVERIFY2(monitor_->firstLoudAfter(start, 3s), "no sound from the trusted server");
        return;
    }
    QCOMPARE(output_.streamCount(), 0);
    QVERIFY(!monitor_->soundBetween(start, Clock::now() + 1s));
    // It was reached, and told nothing: no request goes out over a connection not trusted.
    QVERIFY(server.lastConnection() > 0);
    QCOMPARE(server.requestsAfter(0), QStringList());
}

// With no sound server there is no device, even where autoaudiosink would pick a fake sink.
void AudioOutputTest::openDeviceFailsWithoutSoundServer() {
    if (QDir(QStringLiteral("/dev/snd")).exists()) {
        QSKIP("this machine has sound hardware that ALSA could open");
    }
    output_.releaseDevice();
    // qgetenv() gives a null array for an unset variable and an empty one for a variable set to
    // nothing. isNull() below tells them apart, so the old state comes back exactly.
    const QByteArray previous = qgetenv("PULSE_SERVER");
    qputenv("PULSE_SERVER", "unix:/nonexistent/brisolt/pulse");
    playback::AudioOutput output;
    const bool opened = output.openDevice();
    // Tried although the open of the device failed: the output has to refuse and not play into
    // nowhere.
    const playback::StreamHandle stream = output.openUrl(server_->url(QStringLiteral("long.mp3")));
    // The environment is put back before any check, since a failed check returns at once and would
    // leave the wrong server set.
    if (previous.isNull()) {
        qunsetenv("PULSE_SERVER");
    } else {
        qputenv("PULSE_SERVER", previous);
    }
    QVERIFY(!opened);
    QCOMPARE(stream, playback::StreamHandle{0});
    // The shared output opens again, so the failure above came from the variable and leaves
    // nothing behind.
    QVERIFY(output_.openDevice());
}

QTEST_GUILESS_MAIN(AudioOutputTest)
#include "e2e_audio_output.moc"
