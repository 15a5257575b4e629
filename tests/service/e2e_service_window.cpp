// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window playing the forecast service's addresses: a playlist whose first line is
// the service's 0.mp3 gives, on Enter, today's and tomorrow's forecast, and on Ctrl+1 ... Ctrl+5
// the later ranges. Each is heard on the null sink's monitor, and the text the service logged
// for that very request is the forecast of the right days of the fake Open-Meteo's answer.
#include <QApplication>
#include <QDateTime>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/unit1.h"
#include "support/forecast_sentences.h"
#include "support/forecast_service.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"

using namespace std::chrono_literals;

namespace {

constexpr int kMoscowOffset = 10800;

}  // namespace

class TestServiceWindow final : public QObject {
    Q_OBJECT

  private:
    OpenMeteoFake fake_;
    ForecastService service_;
    std::unique_ptr<MonitorRecorder> monitor_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    std::unique_ptr<TForm1> form_;

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY2(fake_.isRunning(), qPrintable(fake_.errorString()));
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
        QVERIFY(fake_.setAnswer(QStringLiteral("v1/forecast"),
                                answerBytes(openMeteoForecast(today, 16, kMoscowOffset))));
        QVERIFY2(service_.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service_.errorString()));
        monitor_ = std::make_unique<MonitorRecorder>();
        QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));

        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        QVERIFY(folder_->addPlaylist(
            QStringLiteral("Россия"), QStringLiteral("Москва"),
            service_.url(QStringLiteral("55.7558,37.6173/0.mp3")).toUtf8() + "\r\n"));
        watcher_ = std::make_unique<ModalWatcher>();
        form_ = showChoosing(*watcher_, QStringLiteral("ро"), QStringLiteral("мо"));
        QVERIFY(form_);
    }

    void cleanupTestCase() {
        form_.reset();
        watcher_.reset();
        folder_.reset();
    }

    void commands_data() {
        QTest::addColumn<int>("number");  // 0: Enter; else Ctrl+number
        QTest::addColumn<QString>("days");
        QTest::newRow("Enter: today and tomorrow") << 0 << "1-2";
        QTest::newRow("Ctrl+1: days 3-5") << 1 << "3-5";
        QTest::newRow("Ctrl+2: days 6-7") << 2 << "6-7";
        QTest::newRow("Ctrl+3: days 8-10") << 3 << "8-10";
        QTest::newRow("Ctrl+4: days 10-12") << 4 << "10-12";
        QTest::newRow("Ctrl+5: days 13-14") << 5 << "13-14";
    }
    void commands() {
        QFETCH(int, number);
        QFETCH(QString, days);
        // The forecast before has stopped, so what is heard now is this one.
        const auto asked = giveForecastCommand(*form_, *monitor_, number);
        QVERIFY(asked);
        QVERIFY2(watcher_->texts().isEmpty(), qPrintable(watcher_->texts().join(u'\n')));
        QVERIFY2(heardSince(*monitor_, *asked),
                 qPrintable(QStringLiteral("no forecast heard; the service: ") +
                            service_.log().right(600)));

        const QString path = QStringLiteral("/55.7558,37.6173/%1.mp3").arg(number);
        QCOMPARE(service_.loggedDays(path), days);
        QCOMPARE(withoutHeadings(service_.composedText(path)), spokenRange(number));
    }
};

QTEST_MAIN(TestServiceWindow)
#include "e2e_service_window.moc"
