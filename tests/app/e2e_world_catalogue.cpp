// SPDX-License-Identifier: GPL-3.0-or-later
// The world catalogue made from the system's location database, its playlists pointing at the
// forecast service of this build, whose weather comes from a fake Open-Meteo: Enter on Россия,
// Москва plays that place's forecast for today and tomorrow, and Ctrl+1 the next range, by the
// address rule. Each is heard on the null sink's monitor, with the days the service logged.
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTest>
#include <chrono>

#include "app/unit1.h"
#include "support/forecast_service.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"
#include "support/type_ahead.h"
#include "widgets/sorted_list_box.h"
#include "world/catalogue_making.h"

using namespace std::chrono_literals;

namespace {

constexpr int kMoscowOffset = 10800;

// The selected item's text, or "" when nothing is selected.
QString selectedText(const SortedListBox* list) {
    const int row = list->itemIndex();
    return row < 0 ? QString() : QString::fromStdString(list->name(row));
}

}  // namespace

class TestWorldCatalogue final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void enterPlaysThePlacesForecast() {
        if (!QFileInfo::exists(QString::fromUtf8(world::kLocationsFile))) {
            QSKIP("libgweather-4-common is not installed");
        }
        OpenMeteoFake fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorString()));
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(kMoscowOffset).date();
        QVERIFY(fake.setAnswer(QStringLiteral("v1/forecast"),
                               answerBytes(openMeteoForecast(today, 16, kMoscowOffset))));
        ForecastService service;
        QVERIFY2(service.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake.base())}),
                 qPrintable(service.errorString()));
        MonitorRecorder monitor;
        QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));

        ProgramFolder folder;
        QVERIFY(folder.isValid());
        world::MakeOptions options;
        options.catalogue = QFile::encodeName(folder.dataPath()).toStdString();
        options.port = service.port();
        const world::MakeReport report = world::makeCatalogue(options);
        QVERIFY2(report.ok, qPrintable(report.error));

        // The place's folder at the service: "/<latitude>,<longitude>/", today and the next range.
        const QByteArray address =
            folder.readFile(QStringLiteral("data/Россия/Москва.m3u")).trimmed();
        const QString prefix = service.url(QString());
        QVERIFY2(address.startsWith(prefix.toUtf8()) && address.endsWith("/0.mp3"),
                 address.constData());
        const QString place = QString::fromUtf8(address.mid(prefix.toUtf8().size()).chopped(6));

        ModalWatcher watcher;
        TForm1 form(DesktopServices::ofThisSession());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        watcher.clear();
        QVERIFY(form.ListBox1->count() > 200);
        form.ListBox1->setFocus();
        typeText(form.ListBox1, QStringLiteral("Россия"));
        QTRY_COMPARE(selectedText(form.ListBox1), QStringLiteral("Россия"));
        QVERIFY(form.ListBox2->count() > 50);
        typeNewSearch(form.ListBox2, QStringLiteral("Москва"));
        QTRY_COMPARE(selectedText(form.ListBox2), QStringLiteral("Москва"));

        const struct {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            const char* file;
            const char* days;
        } commands[] = {{Qt::Key_Return, Qt::NoModifier, "0.mp3", "1-2"},
                        {Qt::Key_1, Qt::ControlModifier, "1.mp3", "3-5"}};
        for (const auto& command : commands) {
            const QString path =
                QLatin1Char('/') + place + QLatin1Char('/') + QLatin1String(command.file);
            // The forecast before has stopped, so what is heard now is this one.
            QTest::keyClick(form.ListBox2, Qt::Key_F2);
            QVERIFY2(monitor.waitForSilence(400ms, 10s), "the forecast before never stopped");
            const auto asked = MonitorRecorder::Clock::now();
            QTest::keyClick(form.ListBox2, command.key, command.modifiers);
            // The event loop runs meanwhile, as the player needs it.
            bool heard = false;
            for (int i = 0; i < 30 && !heard; ++i) {
                QTest::qWait(500);
                heard = monitor.soundBetween(asked, MonitorRecorder::Clock::now());
            }
            QVERIFY2(heard, qPrintable(path + QStringLiteral(" not heard; the service: ") +
                                       service.log().right(600)));
            QCOMPARE(service.loggedDays(path), QLatin1String(command.days));
            QVERIFY(!service.composedText(path).isEmpty());
        }
        QVERIFY(watcher.texts().isEmpty());
    }
};

QTEST_MAIN(TestWorldCatalogue)
#include "e2e_world_catalogue.moc"
