// SPDX-License-Identifier: GPL-3.0-or-later
// The world catalogue made from the system's location database, its playlists pointing at a
// loopback server that stands where the forecast service answers: Enter on Россия, Москва plays
// that place's forecast, and Ctrl+1 the next range, by the address rule.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/sorted_list_box.h"
#include "app/unit1.h"
#include "catalogue_maker/catalogue_files.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/typing.h"

class TestWorldCatalogue final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void enterPlaysThePlacesForecast() {
        if (!QFileInfo::exists(QString::fromUtf8(catalogue_maker::kLocationsFile))) {
            QSKIP("libgweather-4-common is not installed");
        }
        QTemporaryDir served;
        QVERIFY(served.isValid());
        ForecastServer server(served.path());
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        ProgramFolder folder;
        QVERIFY(folder.isValid());
        catalogue_maker::MakeOptions options;
        options.catalogue = QFile::encodeName(folder.dataPath()).toStdString();
        options.port = server.port();
        const catalogue_maker::MakeReport report = catalogue_maker::makeCatalogue(options);
        QVERIFY2(report.ok, qPrintable(report.error));

        // The place's folder at the service: "/<latitude>,<longitude>/", today and the next range.
        const QByteArray address =
            folder.readFile(QStringLiteral("data/Россия/Москва.m3u")).trimmed();
        const QByteArray prefix = "http://127.0.0.1:" + QByteArray::number(server.port()) + '/';
        QVERIFY2(address.startsWith(prefix) && address.endsWith("/0.mp3"), address.constData());
        const QString place = QString::fromUtf8(address.mid(prefix.size()).chopped(6));
        const QString speech = forecastMp3(QStringLiteral("В Москве сегодня облачно."));
        QVERIFY(!speech.isEmpty());
        QVERIFY(QDir(served.path()).mkpath(place));
        for (const char* day : {"0.mp3", "1.mp3"}) {
            QVERIFY(QFile::copy(speech,
                                served.filePath(place + QLatin1Char('/') + QLatin1String(day))));
        }

        ModalWatcher watcher;
        TForm1 form(DesktopServices::ofThisSession());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        watcher.clear();
        QVERIFY(form.ListBox1->count() > 200);
        form.ListBox1->setFocus();
        typeText(form.ListBox1, QStringLiteral("Россия"));
        QTRY_COMPARE(form.ListBox1->currentItem()->text(), QStringLiteral("Россия"));
        QVERIFY(form.ListBox2->count() > 50);
        form.ListBox2->setFocus();
        QTest::qWait(600);
        typeText(form.ListBox2, QStringLiteral("Москва"));
        QTRY_COMPARE(form.ListBox2->currentItem()->text(), QStringLiteral("Москва"));
        const int mark = server.lastConnection();
        QTest::keyClick(form.ListBox2, Qt::Key_Return);
        QTRY_VERIFY(form.player().output().isPlaying(form.player().currentStream()));
        QCOMPARE(server.requestsAfter(mark),
                 QStringList{QLatin1Char('/') + place + QStringLiteral("/0.mp3")});

        const int before = server.lastConnection();
        QTest::keyClick(form.ListBox2, Qt::Key_1, Qt::ControlModifier);
        QTRY_COMPARE(server.requestsAfter(before),
                     QStringList{QLatin1Char('/') + place + QStringLiteral("/1.mp3")});
        QTRY_VERIFY(form.player().output().isPlaying(form.player().currentStream()));
        QVERIFY(watcher.texts().isEmpty());
    }
};

QTEST_MAIN(TestWorldCatalogue)
#include "e2e_world_catalogue.moc"
