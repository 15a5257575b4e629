// SPDX-License-Identifier: GPL-3.0-or-later
#include "playback/forecast_player.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/monitor_recorder.h"
#include "support/player_state.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Long enough to be still sounding when a test pauses, releases or replaces it a moment after it
// was first heard.
const QString kLongText = QStringLiteral(
    "Прогноз погоды на сегодня. Днём переменная облачность, ветер северо-западный, пять метров в "
    "секунду. Температура воздуха плюс восемнадцать градусов.");
// Short enough for tests to wait for its natural end.
const QString kShortText = QStringLiteral("Ясно, без осадков.");
// Spoken first, then a long silence: a stream resumed where it was paused would stay silent.
const QString kOpeningText = QStringLiteral("Прогноз погоды.");
// Must reach well past the pause in requestAfterPauseStartsFromTheBeginning(), which comes at
// least 2.5 s after the first sound.
constexpr auto kOpeningSilence = 3500ms;

// The longest that settled() should have to wait for a server that never answers.
constexpr auto kOpenTimeout = 5000ms;
constexpr auto kSoundLag = 300ms;

// Returns the first event of that kind, or nothing if there is none. The event is copied, so
// callers may pass the temporary list that connectionOf() returns.
std::optional<ForecastServer::Event> find(const QList<ForecastServer::Event>& events,
                                          const QString& kind) {
    for (const ForecastServer::Event& event : events) {
        if (event.kind == kind) {
            return event;
        }
    }
    return std::nullopt;
}

}  // namespace

// End-to-end checks of ForecastPlayer, which opens streams beside the caller's thread and hands
// results over through the event loop. A test therefore asks for a forecast, waits with settled()
// until the open has ended, and only then judges the state. The server and the recorder are
// shared, so their logs and recordings span all tests, while the player is new for each. What is
// heard comes from the recorder, and what was downloaded, and in which order, from the server's
// log.
class ForecastPlayerTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void firstRequestPlays();
    void newRequestSilencesTheOldOneFirst_data();
    void newRequestSilencesTheOldOneFirst();
    void requestAfterPauseStartsFromTheBeginning();
    void pausingTwiceChangesNothing();
    void endedForecastStaysAllocatedUntilTheNextRequest();
    void releasingTheDeviceSilencesTheForecast();
    // Supplies the rows for the slot of the same name without _data, which runs once per row.
    void statusFollowsTheStream_data();
    void statusFollowsTheStream();
    void openRunsBesideTheCallersThread();
    void pauseGivesUpAnOpen();
    void newRequestReplacesTheOneOpening();
    void releasingTheDeviceGivesUpAnOpen();
    void startWaitsForItsTime_data();
    void startWaitsForItsTime();
    void waitingForecastGivesWay_data();
    void waitingForecastGivesWay();
    void speedHoldsForEveryLaterForecast();
    void continueAndSeekWaitForTheirStart_data();
    void continueAndSeekWaitForTheirStart();
    void pausedOnItsWayContinuesFromItsStart();

  private:
    // Plays path and waits for its sound.
    bool playAndHear(const QString& path);
    // Waits until the open has ended, its result handed over.
    bool settled() { return playerSettled(*player_); }

    // Destroyed last, after the server that reads from it.
    QTemporaryDir site_;
    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<MonitorRecorder> monitor_;
    // Rebuilt by init(), so listeners, speed and status don't carry over from one test to the
    // next.
    std::unique_ptr<playback::ForecastPlayer> player_;
};

void ForecastPlayerTest::initTestCase() {
    QVERIFY(site_.isValid());
    // Pairs of the name under which the server offers a file and the path where the helper made
    // it.
    const QList<std::pair<QString, QString>> fixtures = {
        {QStringLiteral("long.mp3"), forecastMp3(kLongText)},
        {QStringLiteral("short.mp3"), forecastMp3(kShortText)},
        {QStringLiteral("opening.mp3"), forecastMp3(kOpeningText, kOpeningSilence)},
        {QStringLiteral("tone.mp3"), toneMp3({600, 600})},
    };
    for (const auto& [name, path] : fixtures) {
        // An empty path means the helper made no file. The message names the one concerned.
        QVERIFY2(!path.isEmpty(), qPrintable(name));
        QVERIFY(QFile::copy(path, site_.filePath(name)));
    }
    server_ = std::make_unique<ForecastServer>(site_.path());
    QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    monitor_ = std::make_unique<MonitorRecorder>();
    QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));
}

void ForecastPlayerTest::init() {
    player_ = std::make_unique<playback::ForecastPlayer>();
    QVERIFY(player_->OpenAudioDevice());
    // Set for each new player, because the time-out belongs to the player's own output.
    player_->output().setOpenTimeout(kOpenTimeout);
    // The recorder runs on across tests, so what the previous player left sounding has to fade
    // before a window is judged.
    QVERIFY(monitor_->waitForSilence(500ms, 10s));
}

void ForecastPlayerTest::cleanup() {
    if (player_) {
        player_->ReleaseAudioDevice();
    }
    player_.reset();
}

// The 3 s for the first sound count from the request, not from the end of the open, so a slow open
// uses up part of them. False can mean an open that never settled, one that failed, or silence.
bool ForecastPlayerTest::playAndHear(const QString& path) {
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(path));
    // The order matters: the stream handle is handed over only when the open ends, so it is read
    // after settled().
    return settled() && player_->currentStream() != 0 &&
           monitor_->firstLoudAfter(asked, 3s).has_value();
}

void ForecastPlayerTest::firstRequestPlays() {
    QCOMPARE(player_->currentStream(), playback::StreamHandle{0});
    QVERIFY2(playAndHear(QStringLiteral("long.mp3")), "no sound");
    QCOMPARE(player_->output().streamCount(), 1);
    QVERIFY(playerPlaying(*player_));
}

// A new request has to silence the old forecast whether it succeeds, fails at once or hangs until
// the time-out.
void ForecastPlayerTest::newRequestSilencesTheOldOneFirst_data() {
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("opens");
    QTest::newRow("another forecast") << QStringLiteral("short.mp3?next") << true;
    QTest::newRow("not found") << QStringLiteral("404/short.mp3?next") << false;
    QTest::newRow("never answers") << QStringLiteral("hang/short.mp3?next") << false;
}

void ForecastPlayerTest::newRequestSilencesTheOldOneFirst() {
    QFETCH(QString, next);
    QFETCH(bool, opens);
    // Makes a path of its own for each row, such as long.mp3?another-forecast, since the log keeps
    // the connections of earlier rows. The blanks go because they would reach the server encoded
    // and no longer match.
    const QString old =
        QStringLiteral("long.mp3?") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    QVERIFY2(playAndHear(old), "the first forecast made no sound");
    const playback::StreamHandle oldStream = player_->currentStream();

    player_->PlayStream(server_->url(next));
    QVERIFY(settled());
    // Taken after the open has ended. For the server that never answers this is about 5 s after
    // the request.
    const Clock::time_point returned = Clock::now();

    // Both times come from the server's own log, so they can be compared directly.
    const auto oldClosed = find(server_->connectionOf(old), QStringLiteral("close"));
    const auto nextAsked = find(server_->connectionOf(next), QStringLiteral("request"));
    QVERIFY2(oldClosed.has_value(), "the old download was not ended");
    QVERIFY(nextAsked.has_value());
    // Equal time stamps pass, since the two events may fall on the same tick.
    QVERIFY2(oldClosed->time <= nextAsked->time, "the new address was contacted first");
    QCOMPARE(player_->output().streamCount(), opens ? 1 : 0);
    if (opens) {
        QVERIFY(player_->currentStream() != 0);
        // The new stream must not take over the old handle, or a caller holding the old one would
        // control the new forecast.
        QVERIFY(player_->currentStream() != oldStream);
        QVERIFY(monitor_->firstLoudAfter(returned, 3s));
    } else {
        QCOMPARE(player_->currentStream(), playback::StreamHandle{0});
        // Begins at the new request and not at its failure, so for the hanging row it covers the
        // whole wait of about 5 s.
        QVERIFY2(!monitor_->soundBetween(nextAsked->time + kSoundLag, returned + 1s),
                 "sound after the new request");
    }
}

void ForecastPlayerTest::requestAfterPauseStartsFromTheBeginning() {
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(QStringLiteral("opening.mp3")));
    QVERIFY(settled());
    const auto heard = monitor_->firstLoudAfter(asked, 3s);
    QVERIFY(heard);
    // Pause in the silence after the words.
    QVERIFY(!monitor_->soundBetween(*heard + 2000ms, *heard + 2500ms));
    player_->PauseStream();

    const Clock::time_point again = Clock::now();
    player_->PlayStream(server_->url(QStringLiteral("opening.mp3")));
    QVERIFY(settled());
    // A stream resumed at the pause would have only silence left, so sound within 1.5 s can only
    // come from a new start.
    QVERIFY2(monitor_->firstLoudAfter(again, 1500ms), "the words were not heard again");
}

void ForecastPlayerTest::pausingTwiceChangesNothing() {
    QVERIFY(playAndHear(QStringLiteral("long.mp3")));
    const playback::StreamHandle stream = player_->currentStream();
    const Clock::time_point paused = Clock::now();
    player_->PauseStream();
    player_->PauseStream();
    QVERIFY(!monitor_->soundBetween(paused + kSoundLag, paused + 1500ms));
    // Same handle, same count: the second pause neither frees the stream nor starts it again.
    QCOMPARE(player_->currentStream(), stream);
    QCOMPARE(player_->output().streamCount(), 1);
    QVERIFY(!player_->output().isPlaying(stream));

    // The stream is intact: it still plays on from where it stopped.
    const Clock::time_point resumed = Clock::now();
    // Goes straight to the output, past the player, to show that the stream itself survived both
    // pauses.
    player_->output().play(stream);
    QVERIFY(monitor_->firstLoudAfter(resumed, 2s));
}

void ForecastPlayerTest::endedForecastStaysAllocatedUntilTheNextRequest() {
    QVERIFY(playAndHear(QStringLiteral("short.mp3")));
    const playback::StreamHandle ended = player_->currentStream();
    // Up to 200 rounds of 50 ms, so about 10 s for the short text to play out.
    for (int i = 0; i < 200 && player_->output().isPlaying(ended); ++i) {
        QTest::qWait(50);
    }
    QVERIFY2(!player_->output().isPlaying(ended), "the short forecast never ended");
    QVERIFY(monitor_->waitForSilence(500ms, 5s));
    // The player keeps the ended stream and its handle. Nothing is freed until the next request or
    // a release.
    QCOMPARE(player_->output().streamCount(), 1);
    QCOMPARE(player_->currentStream(), ended);

    const Clock::time_point paused = Clock::now();
    // Pausing what has already ended must neither start it again nor free it.
    player_->PauseStream();
    QVERIFY(!monitor_->soundBetween(paused, paused + 1s));
    QCOMPARE(player_->output().streamCount(), 1);

    QVERIFY(playAndHear(QStringLiteral("short.mp3")));
    // The next request frees the ended stream and opens another: the handle changes while the
    // count stays at 1.
    QVERIFY(player_->currentStream() != ended);
    QCOMPARE(player_->output().streamCount(), 1);
}

void ForecastPlayerTest::releasingTheDeviceSilencesTheForecast() {
    QVERIFY(playAndHear(QStringLiteral("long.mp3")));
    const Clock::time_point released = Clock::now();
    player_->ReleaseAudioDevice();
    QVERIFY(!monitor_->soundBetween(released + kSoundLag, released + 1500ms));
    QCOMPARE(player_->output().streamCount(), 0);

    const Clock::time_point asked = Clock::now();
    // Without a device the request still settles, but with no stream. PlayStream() does not open
    // the device again.
    player_->PlayStream(server_->url(QStringLiteral("long.mp3")));
    QVERIFY(settled());
    QCOMPARE(player_->currentStream(), playback::StreamHandle{0});
    QVERIFY(!monitor_->soundBetween(asked, Clock::now() + 1s));
}

void ForecastPlayerTest::statusFollowsTheStream_data() {
    using Status = playback::ForecastPlayer::Status;
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("pause");
    // An end is told once, whether the forecast ran out or its download broke off. A pause is no
    // end, and neither is a failed open.
    QTest::addColumn<int>("told");  // how often the end listener hears of it
    QTest::addColumn<Status>("status");
    QTest::newRow("playing") << "long.mp3" << false << 0 << Status::Playing;
    QTest::newRow("paused") << "long.mp3" << true << 0 << Status::Paused;
    QTest::newRow("played to its end") << "short.mp3" << false << 1 << Status::Stopped;
    QTest::newRow("broken off") << "break/long.mp3" << false << 1 << Status::Stopped;
    QTest::newRow("not opened") << "404/short.mp3" << false << 0 << Status::Stopped;
}

void ForecastPlayerTest::statusFollowsTheStream() {
    using Status = playback::ForecastPlayer::Status;
    QFETCH(QString, path);
    QFETCH(bool, pause);
    QFETCH(int, told);
    QFETCH(Status, status);

    QCOMPARE(player_->status(), Status::Stopped);
    // Shared with the listener, which keeps its own reference, so the counter lives for as long as
    // either needs it. Being atomic, it can be raised from another thread.
    auto ends = std::make_shared<std::atomic<int>>(0);
    player_->setEndListener([ends] { ++*ends; });
    player_->PlayStream(server_->url(path));
    QVERIFY(settled());
    if (pause) {
        player_->PauseStream();
    }
    if (told > 0) {
        // Allows 30 s because the recording has to play out first, but goes on as soon as the
        // count is right.
        QTRY_COMPARE_WITH_TIMEOUT(ends->load(), told, 30000);
    } else {
        // Nothing is expected in these rows, so there is nothing to wait for: a fixed second gives
        // a wrong call time to show up.
        QTest::qWait(1000);
    }
    QCOMPARE(ends->load(), told);
    QCOMPARE(player_->status(), status);
    // Freeing the stream is no end of its own.
    player_->ReleaseAudioDevice();
    // The release drops the stream and turns the status to Stopped without a further call to the
    // end listener.
    QCOMPARE(ends->load(), told);
    QCOMPARE(player_->status(), Status::Stopped);
}

// The caller's thread is free while a server keeps the open waiting; the result comes to the
// listener on that thread, with its reason.
void ForecastPlayerTest::openRunsBesideTheCallersThread() {
    QList<playback::ForecastPlayer::OpenResult> told;
    // Shorter than the one from init(), since this test waits it out in full.
    player_->output().setOpenTimeout(1500ms);
    player_->setOpenListener([&](const playback::ForecastPlayer::OpenResult& result) {
        // A failed QCOMPARE leaves only the lambda. The result is then not appended, so the size
        // check further down fails too.
        QCOMPARE(QThread::currentThread(), thread());
        told.append(result);
    });
    player_->PlayStream(server_->url(QStringLiteral("hang/long.mp3?beside")));
    // Checked before the event loop runs again: the open is under way, but its result can't have
    // been delivered yet, so the list is still empty.
    QVERIFY(player_->isOpening());
    // A forecast that is opening for the first time doesn't count as playing.
    QCOMPARE(player_->status(), playback::ForecastPlayer::Status::Stopped);
    QVERIFY(told.isEmpty());
    QVERIFY(settled());
    QCOMPARE(told.size(), 1);
    QCOMPARE(told[0].stream, playback::StreamHandle{0});
    QCOMPARE(told[0].failure, playback::OpenFailure::TimedOut);

    player_->PlayStream(server_->url(QStringLiteral("long.mp3?beside")));
    QVERIFY(settled());
    QCOMPARE(told.size(), 2);
    // The listener gets the same handle that the player keeps as its current stream.
    QCOMPARE(told[1].stream, player_->currentStream());
    QCOMPARE(told[1].failure, playback::OpenFailure::None);
    QCOMPARE(player_->status(), playback::ForecastPlayer::Status::Playing);
}

// Stop while a forecast opens: the open ends, its connection with it, and nothing sounds later,
// also when the server answers after all.
void ForecastPlayerTest::pauseGivesUpAnOpen() {
    int told = 0;
    player_->setOpenListener([&](const playback::ForecastPlayer::OpenResult&) { ++told; });
    // The server holds its answer back for 1.5 s, which leaves time to stop the open while it
    // waits.
    const QString path = QStringLiteral("slow/long.mp3?delay=1.5");
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(path));
    // Makes sure that the pause meets an open already waiting for the server, not one that hasn't
    // connected yet.
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("request")), 5000);
    player_->PauseStream();
    // True as soon as the pause returns, without a turn of the event loop. The connection may
    // close a little later, hence the wait below.
    QVERIFY(!player_->isOpening());
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("close")), 5000);
    // Runs to 2.5 s from now, well past the moment when the delayed answer would have come.
    QVERIFY2(!monitor_->soundBetween(asked, Clock::now() + 2500ms), "sound after the stop");
    // An open given up on purpose is not reported, not even as a failure.
    QCOMPARE(told, 0);
    QCOMPARE(player_->currentStream(), playback::StreamHandle{0});
    QCOMPARE(player_->output().streamCount(), 0);
}

// Two requests in a row while the first still opens: only the second is heard and told.
void ForecastPlayerTest::newRequestReplacesTheOneOpening() {
    QList<playback::ForecastPlayer::OpenResult> told;
    player_->setOpenListener(
        [&](const playback::ForecastPlayer::OpenResult& result) { told.append(result); });
    const QString first = QStringLiteral("slow/long.mp3?delay=1.5&first");
    player_->PlayStream(server_->url(first));
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(first), QStringLiteral("request")), 5000);
    // Asked for while the first open still waits. It has to be heard in the usual time and not
    // queue behind that open.
    QVERIFY(playAndHear(QStringLiteral("short.mp3?second")));
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(first), QStringLiteral("close")), 5000);
    QCOMPARE(told.size(), 1);
    // The one result told belongs to the second request. The first is dropped without a word.
    QCOMPARE(told[0].stream, player_->currentStream());
    QTest::qWait(2500);  // the first server's answer, had the open gone on
    QCOMPARE(told.size(), 1);
    QCOMPARE(player_->output().streamCount(), 1);
}

// The program ends while a server keeps a forecast waiting: the device is released at once, the
// open given up with its connection, and nothing is told afterwards.
void ForecastPlayerTest::releasingTheDeviceGivesUpAnOpen() {
    int told = 0;
    player_->setOpenListener([&](const playback::ForecastPlayer::OpenResult&) { ++told; });
    const QString path = QStringLiteral("hang/long.mp3?released");
    player_->PlayStream(server_->url(path));
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("request")), 5000);
    player_->ReleaseAudioDevice();
    // Read straight after the release, before events are handled, so the open must be given up
    // within the call itself.
    QVERIFY(!player_->isOpening());
    QCOMPARE(player_->output().streamCount(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("close")), 5000);
    QTest::qWait(200);  // a result already on its way would come now
    QCOMPARE(told, 0);
}

// A start time (a screen reader speaks until then): the forecast opens at once and is heard from
// then on, its result told as it starts. Moved later while it waits, it waits longer; a time
// gone by is no wait.
void ForecastPlayerTest::startWaitsForItsTime_data() {
    // Both times are counted from the request. A negative wait gives a start time that already
    // lies in the past.
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("movedToMs");  // 0: not moved
    QTest::newRow("1.5 s") << 1500 << 0;
    QTest::newRow("moved on to 2.5 s") << 1500 << 2500;
    QTest::newRow("a time gone by") << -1000 << 0;
}

void ForecastPlayerTest::startWaitsForItsTime() {
    QFETCH(int, waitMs);
    QFETCH(int, movedToMs);
    int told = 0;
    player_->setOpenListener([&](const playback::ForecastPlayer::OpenResult&) { ++told; });
    // Gives each row its own path, such as long.mp3?moved-on-to-2.5-s, so that find() doesn't hit
    // the request of an earlier row.
    const QString path =
        QStringLiteral("long.mp3?") +
        QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(path), asked + std::chrono::milliseconds{waitMs});
    if (movedToMs > 0) {
        // The move is made only once the request has arrived, so it meets a forecast that is
        // already on its way.
        QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("request")),
                                 5000);
        // The new time is absolute: 2500 ms after the request, not 2500 ms on top of the first
        // 1500.
        player_->delayStart(asked + std::chrono::milliseconds{movedToMs});
    }
    // The later of the two times, but never before the request: 1500 and 0 give 1500, 1500 and
    // 2500 give 2500, and -1000 gives 0.
    const Clock::time_point due =
        asked + std::chrono::milliseconds{std::max({waitMs, movedToMs, 0})};
    QVERIFY(settled());
    QCOMPARE(told, 1);
    QVERIFY(player_->output().isPlaying(player_->currentStream()));
    // The search begins at the request and not at the due time, so that sound coming too early is
    // found and fails the check below.
    const auto heard = monitor_->firstLoudAfter(asked, due - asked + 3s);
    QVERIFY2(heard.has_value(), "not heard");
    QVERIFY2(*heard >= due, "heard before its time");
}

// While it waits for its start, the forecast is given up by a stop and by a new request: it is
// never heard nor told.
void ForecastPlayerTest::waitingForecastGivesWay_data() {
    QTest::addColumn<bool>("byStop");
    QTest::newRow("stopped") << true;
    QTest::newRow("another forecast asked for") << false;
}

void ForecastPlayerTest::waitingForecastGivesWay() {
    QFETCH(bool, byStop);
    QList<playback::ForecastPlayer::OpenResult> told;
    player_->setOpenListener(
        [&](const playback::ForecastPlayer::OpenResult& result) { told.append(result); });
    // The flag becomes 1 or 0 in the query, which keeps the two rows apart in the log.
    const QString waiting = QStringLiteral("long.mp3?waiting-") + QString::number(byStop);
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(waiting), asked + 2500ms);
    // Opened on the loopback server long before its start.
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(waiting), QStringLiteral("request")), 5000);
    QTest::qWait(500);
    // A forecast that is ready but waiting for its start still counts as opening.
    QVERIFY(player_->isOpening());
    if (byStop) {
        player_->PauseStream();
        QVERIFY(!player_->isOpening());
        // The window reaches 1 s past the planned start, where a start that was not cancelled
        // would be heard.
        QVERIFY2(!monitor_->soundBetween(asked, asked + 3500ms), "heard after the stop");
        QCOMPARE(player_->output().streamCount(), 0);
        QVERIFY(told.isEmpty());
    } else {
        QVERIFY(playAndHear(QStringLiteral("short.mp3?instead")));
        QCOMPARE(told.size(), 1);
        QCOMPARE(told[0].stream, player_->currentStream());
        QTest::qWait(2500);  // past the first one's start
        // Past the first start time the count is unchanged, so its timer told nothing and started
        // nothing.
        QCOMPARE(told.size(), 1);
        QCOMPARE(player_->output().streamCount(), 1);
    }
}

// The sound's length shows the speed: a 2 s tone at twice its speed sounds for about 1 s, the
// forecast that played when the speed was set and the next one alike.
void ForecastPlayerTest::speedHoldsForEveryLaterForecast() {
    // Adds up the loud windows and so measures sound, not the time between first and last: 20 loud
    // windows of 50 ms make 1.0 s. Returns 0 if nothing is heard or the sound doesn't stop, which
    // then fails the range checks.
    const auto soundedFor = [this](Clock::time_point from) {
        const auto heard = monitor_->firstLoudAfter(from, 3s);
        if (!heard || !monitor_->waitForSilence(300ms, 10s)) {
            return 0.0;
        }
        // The last 300 ms are the silence just waited for, so they are left out.
        const QList<MonitorRecorder::Window> windows =
            monitor_->windows(*heard, Clock::now() - 300ms);
        return std::chrono::duration<double>(MonitorRecorder::kWindow).count() *
               static_cast<double>(std::count_if(
                   windows.begin(), windows.end(),
                   [](const auto& window) { return window.rms >= MonitorRecorder::kLoudRms; }));
    };
    Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(QStringLiteral("tone.mp3?first")));
    QVERIFY(settled());
    // Set when the first tone may already be sounding. If 0.1 s went by at normal speed, the other
    // 1.9 s take 0.95 s, 1.05 s in all. This is why the first range reaches to 1.3 and the second
    // only to 1.2.
    player_->setSpeed(2.0);
    const double first = soundedFor(asked);
    QVERIFY2(first > 0.8 && first < 1.3, qPrintable(QString::number(first)));
    asked = Clock::now();
    // The speed isn't set again: it has to hold for a stream opened after the call.
    player_->PlayStream(server_->url(QStringLiteral("tone.mp3?second")));
    QVERIFY(settled());
    const double second = soundedFor(asked);
    QVERIFY2(second > 0.8 && second < 1.2, qPrintable(QString::number(second)));
    QCOMPARE(player_->speed(), 2.0);
}

// A screen reader may speak until the start: the forecast stays silent until then, and plays
// from there.
void ForecastPlayerTest::continueAndSeekWaitForTheirStart_data() {
    QTest::addColumn<bool>("seek");
    QTest::newRow("continue") << false;
    QTest::newRow("seek") << true;
}

void ForecastPlayerTest::continueAndSeekWaitForTheirStart() {
    QFETCH(bool, seek);
    QVERIFY(playAndHear(QStringLiteral("long.mp3")));
    // Only the continue needs a paused stream. The seek is made while the forecast sounds, so it
    // has to silence it by itself until the start.
    if (!seek) {
        player_->PauseStream();
    }
    QTest::qWait(400);
    const Clock::time_point asked = Clock::now();
    const auto startAt = asked + 1500ms;
    if (seek) {
        player_->SeekStream(1000ms, startAt);
        // The position is the target at once, although nothing sounds from there yet.
        QCOMPARE(player_->position(), 1000ms);
    } else {
        player_->ResumeStream(startAt);
    }
    // Waiting for the start already counts as playing, after a continue and after a seek.
    QCOMPARE(player_->status(), playback::ForecastPlayer::Status::Playing);
    QTest::qWait(1600);  // the start comes through the event loop
    // The monitor dates sound on a 50 ms grid.
    QVERIFY2(!monitor_->soundBetween(asked + kSoundLag, startAt - 100ms),
             "sounds before its start");
    QVERIFY2(monitor_->firstLoudAfter(startAt, 2s), "silent after its start");
}

// Paused while it waits for its start, nothing of it was heard: a continue asks for it again and
// it is heard from its start, not before the continue's own start.
void ForecastPlayerTest::pausedOnItsWayContinuesFromItsStart() {
    QList<playback::ForecastPlayer::OpenResult> told;
    player_->setOpenListener(
        [&](const playback::ForecastPlayer::OpenResult& result) { told.append(result); });
    const QString path = QStringLiteral("long.mp3?paused-on-its-way");
    const Clock::time_point asked = Clock::now();
    player_->PlayStream(server_->url(path), asked + 2500ms);
    QTRY_VERIFY_WITH_TIMEOUT(find(server_->connectionOf(path), QStringLiteral("request")), 5000);
    player_->PauseStream();
    QVERIFY(!player_->isOpening());
    // The open is given up, yet the status is Paused and not Stopped: the player remembers the
    // forecast so that it can be continued.
    QCOMPARE(player_->status(), playback::ForecastPlayer::Status::Paused);
    QTest::qWait(300);
    const Clock::time_point continued = Clock::now();
    const Clock::time_point startAt = continued + 1000ms;
    player_->ResumeStream(startAt);
    // There is no stream to resume, so the continue starts a new open, visible as soon as the call
    // returns.
    QVERIFY(player_->isOpening());
    QVERIFY(settled());
    // Only the open made by the continue is told. The one given up by the pause stays silent.
    QCOMPARE(told.size(), 1);
    QVERIFY(told[0].stream != 0);
    QCOMPARE(player_->status(), playback::ForecastPlayer::Status::Playing);
    // Reaches back to the first request without allowing for any lag, because nothing at all has
    // sounded yet.
    QVERIFY2(!monitor_->soundBetween(asked, startAt - 100ms), "heard before its start");
    QVERIFY2(monitor_->firstLoudAfter(startAt, 3s), "not heard after the continue");
}

QTEST_GUILESS_MAIN(ForecastPlayerTest)
#include "e2e_forecast_player.moc"
