// SPDX-License-Identifier: GPL-3.0-or-later
// «Сервис → Голос прогноза…» in the real main window, by keys, against brisolt-forecasts with
// Debian's RHVoice fetched for the tests (support/rhvoice_data.h): the dialog lists the service's
// voices by their Russian names with the current one selected; Enter chooses one at the service
// at once and its sample is heard on the null sink's monitor. A locality whose forecasts come
// from another server says that the voice is that server's.
#include <QApplication>
#include <QDateTime>
#include <QListWidget>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <memory>

#include "app/forecast_voices.h"
#include "app/unit1.h"
#include "app/voice_dialog.h"
#include "support/forecast_service.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"
#include "support/rhvoice_data.h"
#include "support/type_ahead.h"

using namespace std::chrono_literals;

// Drives the dialog in the main window by keys and checks the outcome in three places: the dialog,
// the service's answers and log, and the recorded sound. One service, recorder, program folder and
// window are built in initTestCase and shared by the tests, which run in the order declared.
// chosenByKeys leaves Anna as the service's current voice, and reopenedOnTheChoice depends on
// that. The locality selected before the menu item is triggered decides whether the dialog or a
// box appears.
class TestVoiceDialog final : public QObject {
    Q_OBJECT

  private:
    RhvoiceData data_ = fetchedRhvoice();
    QTemporaryDir noSystemVoices_;
    OpenMeteoFake fake_;
    ForecastService service_;
    std::unique_ptr<MonitorRecorder> monitor_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    std::unique_ptr<TForm1> form_;

    std::string server() const { return "http://127.0.0.1:" + std::to_string(service_.port()); }

    // The country goes first, since the second list holds the localities of the selected country.
    // A prefix is enough: "ро" and "мо" select Россия and Москва.
    void choose(const QString& country, const QString& locality) {
        typeNewSearch(form_->ListBox1, country);
        typeNewSearch(form_->ListBox2, locality);
    }

  private Q_SLOTS:
    void initTestCase() {
        REQUIRE_RHVOICE(data_);
        // Set before the service starts, so that its process inherits an empty voice folder. The
        // list compared below then depends on the fetched data and not on what the machine has
        // installed.
        qputenv("RHVOICE_DATA_PATH", noSystemVoices_.path().toLocal8Bit());
        // The date at UTC+3, as 10800 seconds are three hours: at 22:30 UTC it is already tomorrow
        // there. The 16 forecast days start from it with the same offset.
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
        QVERIFY(fake_.setAnswer(QStringLiteral("v1/forecast"),
                                answerBytes(openMeteoForecast(today, 16, 10800))));
        QVERIFY(writeVoiceSettings(service_.settingsFile(), data_));
        QVERIFY2(service_.start(
                     {QStringLiteral("--weather-address"), QString::fromStdString(fake_.base())}),
                 qPrintable(service_.errorString()));
        monitor_ = std::make_unique<MonitorRecorder>();
        QVERIFY2(monitor_->isRecording(), qPrintable(monitor_->errorString()));

        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        // Each playlist's address tells whose voice speaks for the locality. Москва points at the
        // service started above, Прага at a documentation address that is not this service.
        QVERIFY(folder_->addPlaylist(
            QStringLiteral("Россия"), QStringLiteral("Москва"),
            service_.url(QStringLiteral("55.7558,37.6173/0.mp3")).toUtf8() + "\r\n"));
        QVERIFY(folder_->addPlaylist(QStringLiteral("Чехия"), QStringLiteral("Прага"),
                                     "http://192.0.2.1:8080/50.0880,14.4208/0.mp3\r\n"));
        watcher_ = std::make_unique<ModalWatcher>();
        form_ = std::make_unique<TForm1>(DesktopServices::ofThisSession());
        form_->show();
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    void cleanupTestCase() {
        // The window goes first, while the watcher and the folder it works in still exist.
        form_.reset();
        watcher_.reset();
        folder_.reset();
    }

    void itemInTheServiceMenu() {
        QVERIFY(form_->N3->actions().contains(form_->N10));
        QCOMPARE(form_->N10->text(), QStringLiteral("Голос прогноза…"));
    }

    // Down, Down, Enter: Anna chosen at the service and her sample heard; Esc closes.
    void chosenByKeys() {
        choose(QStringLiteral("ро"), QStringLiteral("мо"));
        // Sound still playing from before would be taken for the sample.
        QVERIFY(monitor_->waitForSilence(300ms, 10s));
        // These are filled inside the lambda and compared after the dialog has closed. A failing
        // QVERIFY in the lambda would only leave the lambda, with the dialog still open and
        // trigger() still waiting.
        QStringList shown;
        QString selected;
        bool activated = false;
        bool focused = false;
        bool heard = false;
        QString chosen;
        // Queued before trigger(), which returns only when the dialog closes; the dialog's own
        // event loop runs the lambda.
        QTimer::singleShot(0, this, [&] {
            auto* dialog = qobject_cast<VoiceDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr) {
                return;
            }
            // The window manager gives the dialog the focus a moment after it is shown.
            activated =
                QTest::qWaitFor([dialog] { return QApplication::activeWindow() == dialog; }, 5000);
            QListWidget* list = dialog->voiceList();
            focused = list->hasFocus();
            for (int row = 0; row < list->count(); ++row) {
                shown.append(list->item(row)->text());
            }
            selected = list->currentItem() != nullptr ? list->currentItem()->text() : QString();
            // From Александр in row 0, two presses lead to row 2, Анна.
            QTest::keyClick(list, Qt::Key_Down);
            QTest::keyClick(list, Qt::Key_Down);
            // Taken before Enter, so that a sample starting at once still falls inside the
            // interval.
            const auto asked = MonitorRecorder::Clock::now();
            QTest::keyClick(list, Qt::Key_Return);
            // Asks the service itself, while the dialog is still open: the choice must not wait
            // for closing.
            chosen = QString::fromStdString(askVoices(server()).current);
            // At most 20 waits of 500 ms, ten seconds in all, ending at the first sound. qWait
            // keeps events running, which playback needs.
            for (int i = 0; i < 20 && !heard; ++i) {
                QTest::qWait(500);
                heard = monitor_->soundBetween(asked, MonitorRecorder::Clock::now());
            }
            QTest::keyClick(list, Qt::Key_Escape);
        });
        form_->N10->trigger();
        QVERIFY(QApplication::activeModalWidget() == nullptr);
        QVERIFY2(watcher_->texts().isEmpty(), qPrintable(watcher_->texts().join(u'\n')));
        QCOMPARE(shown.size(), 15);
        QCOMPARE(shown.first(), QStringLiteral("Александр"));
        QCOMPARE(shown.at(8), QStringLiteral("Елена"));
        QCOMPARE(shown.last(), QStringLiteral("eSpeak"));
        QCOMPARE(selected, QStringLiteral("Александр"));
        QVERIFY(activated);
        QVERIFY(focused);
        QCOMPARE(chosen, QStringLiteral("Anna"));
        QVERIFY2(heard, qPrintable(QStringLiteral("no sample heard; the service: ") +
                                   service_.log().right(600)));
        // Ties the sound heard to Anna's sample; the monitor alone can't tell voices apart.
        QVERIFY(service_.log().contains(QStringLiteral("GET /voices/Anna.mp3")));
    }

    // Opened again, the dialog stands on the voice chosen.
    void reopenedOnTheChoice() {
        QString selected;
        QTimer::singleShot(0, this, [&] {
            if (auto* dialog = qobject_cast<VoiceDialog*>(QApplication::activeModalWidget())) {
                selected = dialog->voiceList()->currentItem()->text();
                // Ends the dialog's event loop without another choice, so that trigger() returns.
                dialog->reject();
            }
        });
        form_->N10->trigger();
        QCOMPARE(selected, QStringLiteral("Анна"));
    }

    // Another server's forecasts: its voice, said in a box; no dialog.
    void anotherServersVoice() {
        choose(QStringLiteral("че"), QStringLiteral("пр"));
        watcher_->clear();
        // No timer is needed here: the box's text is with the watcher by the time trigger()
        // returns.
        form_->N10->trigger();
        QCOMPARE(watcher_->texts(),
                 QStringList({"Прогнозы населённого пункта «Прага» приходят с сервера "
                              "192.0.2.1:8080: голос прогноза выбирает этот сервер."}));
    }
};

QTEST_MAIN(TestVoiceDialog)
#include "e2e_voice_dialog.moc"
