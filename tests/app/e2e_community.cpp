// SPDX-License-Identifier: GPL-3.0-or-later
// A community's forecasts as the listeners get them: a catalogue rendered by
// brisolt-forecasts render (weather from the fake Open-Meteo) and served by the system's nginx
// with the configuration that docs/community-nginx.conf ships. The real main window, given the
// listeners' catalogue that the render wrote, plays today's forecast on Enter and days 3-5 on
// Ctrl+1 from nginx, each heard on the null sink's monitor; and the live service behind nginx's
// cache answers a second listener from the cache, with one voicing for both.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/unit1.h"
#include "support/fixture_files.h"
#include "support/forecast_render.h"
#include "support/forecast_sentences.h"
#include "support/forecast_service.h"
#include "support/loopback_get.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/nginx_server.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"

namespace {

constexpr int kMoscowOffset = 10800;
const QString kPlace = QStringLiteral("55.7558,37.6173");

}  // namespace

class TestCommunity final : public QObject {
    Q_OBJECT

  private:
    OpenMeteoFake fake_;
    ForecastService service_;
    QTemporaryDir work_;
    std::unique_ptr<NginxServer> nginx_;
    std::unique_ptr<MonitorRecorder> monitor_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    std::unique_ptr<TForm1> form_;

    QString out() const { return work_.filePath(QStringLiteral("out")); }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fake_.isRunning(), qPrintable(fake_.errorString()));
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
        QVERIFY(fake_.setAnswer(QStringLiteral("v1/forecast"),
                                answerBytes(openMeteoForecast(today, 16, kMoscowOffset))));
        QVERIFY2(service_.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service_.errorString()));
        QVERIFY(work_.isValid());
        QVERIFY(QDir().mkpath(out()));
        nginx_ = std::make_unique<NginxServer>(communitySite(out(), service_.port()));
        if (!nginx_->isRunning()) {
            QSKIP(qPrintable(QStringLiteral("no nginx to serve the forecasts: ") +
                             nginx_->errorString()));
        }

        // The community's catalogue, rendered for the address nginx serves it at.
        const QString catalogue = work_.filePath(QStringLiteral("data"));
        QVERIFY(writeFixtureFile(catalogue + QStringLiteral("/Россия/Москва.m3u"),
                                 "http://127.0.0.1:47380/" + kPlace.toUtf8() + "/0.mp3\n"));
        const RenderRun run =
            runRender({QStringLiteral("--catalogue"), catalogue, QStringLiteral("--out"), out(),
                       QStringLiteral("--base-address"), nginx_->url(),
                       QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())});
        QVERIFY2(run.exitCode == 0, qPrintable(run.output + run.errors));

        monitor_ = std::make_unique<MonitorRecorder>();
        QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        const QByteArray playlist = contentOf(out() + QStringLiteral("/data/Россия/Москва.m3u"));
        QCOMPARE(playlist, nginx_->url(u'/' + kPlace + QStringLiteral("/0.mp3")).toUtf8() + '\n');
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"), playlist));
        watcher_ = std::make_unique<ModalWatcher>();
        form_ = showChoosing(*watcher_, QStringLiteral("ро"), QStringLiteral("мо"));
        QVERIFY(form_);
    }

    void cleanupTestCase() {
        form_.reset();
        watcher_.reset();
        folder_.reset();
    }

    void playedFromNginx_data() {
        QTest::addColumn<int>("number");  // 0: Enter; else Ctrl+number
        QTest::newRow("Enter: today and tomorrow") << 0;
        QTest::newRow("Ctrl+1: days 3-5") << 1;
    }
    void playedFromNginx() {
        QFETCH(int, number);
        const auto asked = giveForecastCommand(*form_, *monitor_, number);
        QVERIFY(asked);
        QVERIFY2(watcher_->texts().isEmpty(), qPrintable(watcher_->texts().join(u'\n')));
        QVERIFY2(heardSince(*monitor_, *asked),
                 qPrintable(QStringLiteral("no forecast heard; nginx: ") +
                            nginx_->accessLog().right(600)));
        // From nginx's files, as the render wrote them.
        const QString request = QStringLiteral("GET /%1/%2.mp3 HTTP/1.1 ").arg(kPlace).arg(number);
        QVERIFY2(QRegularExpression(QRegularExpression::escape(request) + QStringLiteral("20[06] "))
                     .match(nginx_->accessLog())
                     .hasMatch(),
                 qPrintable(nginx_->accessLog()));
        const QString text = QString::fromUtf8(
            contentOf(out() + QStringLiteral("/%1/%2.txt").arg(kPlace).arg(number)));
        QCOMPARE(withoutHeadings(text.chopped(1)), spokenRange(number, placeHour(kMoscowOffset)));
    }

    // Two listeners of a place that the render does not hold: the first is voiced by the live
    // service, the second served from nginx's cache, the same bytes and no second voicing.
    void secondListenerFromTheCache() {
        const QByteArray path = "/live/59.9386,30.3141/2.mp3";
        const LoopbackAnswer first = loopbackGet(nginx_->port(), path);
        QCOMPARE(first.status, 200);
        QCOMPARE(first.header("X-Cache-Status"), QByteArray("MISS"));
        QCOMPARE(first.header("Content-Type"), QByteArray("audio/mpeg"));
        QVERIFY(first.body.size() > 4000);
        const LoopbackAnswer second = loopbackGet(nginx_->port(), path);
        QCOMPARE(second.status, 200);
        QCOMPARE(second.header("X-Cache-Status"), QByteArray("HIT"));
        QVERIFY(second.body == first.body);
        QCOMPARE(service_.log().count(QStringLiteral("GET /59.9386,30.3141/2.mp3: days")), 1);
        QCOMPARE(withoutHeadings(service_.composedText(QStringLiteral("/59.9386,30.3141/2.mp3"))),
                 spokenRange(2, placeHour(kMoscowOffset)));
    }
};

QTEST_MAIN(TestCommunity)
#include "e2e_community.moc"
