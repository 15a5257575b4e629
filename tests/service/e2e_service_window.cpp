// SPDX-License-Identifier: GPL-3.0-or-later
// The real main window playing the forecast service's addresses: a playlist whose first line is
// the service's 0.mp3 gives, on Enter, today's and tomorrow's forecast, and on Ctrl+1 ... Ctrl+5
// the later ranges. Each is heard on the null sink's monitor, and the text the service logged
// for that very request is the forecast of the right days of the fake Open-Meteo's answer. A
// weather server that never answers is explained by the service, in time for the window.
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
#include "support/type_ahead.h"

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
        const int hour = placeHour(kMoscowOffset);
        const auto asked = giveForecastCommand(*form_, *monitor_, number);
        QVERIFY(asked);
        QVERIFY2(watcher_->texts().isEmpty(), qPrintable(watcher_->texts().join(u'\n')));
        QVERIFY2(heardSince(*monitor_, *asked),
                 qPrintable(QStringLiteral("no forecast heard; the service: ") +
                            service_.log().right(600)));

        const QString path = QStringLiteral("/55.7558,37.6173/%1.mp3").arg(number);
        QCOMPARE(service_.loggedDays(path), days);
        QCOMPARE(withoutHeadings(service_.composedText(path)), spokenRange(number, hour));
    }

    // The service gives up on a weather server that never answers before the window gives up
    // on the service: the listener hears why, not the window's time-out.
    void hangingWeatherIsExplained() {
        ForecastService hanging;
        QVERIFY2(hanging.start({QStringLiteral("--weather-address"),
                                QString::fromStdString(fake_.base(QStringLiteral("hang")))}),
                 qPrintable(hanging.errorString()));
        const QString path = QStringLiteral("/56.8587,35.9176/0.mp3");
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Тверь"),
                                     hanging.url(path.mid(1)).toUtf8() + "\r\n"));
        form_->ListBox1Click();
        typeNewSearch(form_->ListBox2, QStringLiteral("тв"));
        QCOMPARE(form_->ListBox2->itemIndex(), 1);
        QTest::keyClick(form_->ListBox2, Qt::Key_F2);
        QVERIFY2(monitor_->waitForSilence(400ms, 10s), "the forecast before never stopped");
        const auto asked = MonitorRecorder::Clock::now();
        QTest::keyClick(form_->ListBox2, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(!form_->player().isOpening(), 15000);
        QVERIFY2(form_->player().currentStream() != 0, qPrintable(form_->statusText()));
        QVERIFY2(monitor_->firstLoudAfter(asked, 15s).has_value(), "no explanation heard");
        QCOMPARE(hanging.composedText(path),
                 QStringLiteral("Служба погоды не ответила вовремя. Проверьте соединение с "
                                "интернетом или попробуйте позже."));
        QCOMPARE(form_->statusText(), QStringLiteral("Тверь, сегодня и завтра"));
        QVERIFY2(watcher_->texts().isEmpty(), qPrintable(watcher_->texts().join(u'\n')));
    }
};

QTEST_MAIN(TestServiceWindow)
#include "e2e_service_window.moc"
