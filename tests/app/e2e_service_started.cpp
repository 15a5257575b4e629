// SPDX-License-Identifier: GPL-3.0-or-later
// The local forecast service where no systemd starts it, as in a container or a session started
// by hand: the program finds nothing on the service's port and starts brisolt-forecasts itself,
// and the first Enter is heard; where it can't, the status line says why. Each case runs in a
// network and process namespace of its own, so that the service's fixed port is the test's alone
// and the service started ends with the case.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <memory>

#include "app/unit1.h"
#include "brisolt_version.h"
#include "support/desktop_tools.h"
#include "support/fixture_files.h"
#include "support/modal_watcher.h"
#include "support/monitor_recorder.h"
#include "support/open_meteo_fake.h"
#include "support/program_folder.h"
#include "widgets/sorted_list_box.h"

using namespace std::chrono_literals;

namespace {

const char* const kInNamespace = "BRISOLT_PRIVATE_NETWORK";

// Today's address of Moscow at the local service, as the world catalogue writes it.
QByteArray moscowPlaylist() {
    return "http://127.0.0.1:" + QByteArray::number(brisolt::kForecastPort) +
           "/55.7558,37.6173/0.mp3\n";
}

bool serviceAnswers() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(brisolt::kForecastPort));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Runs the test function again in a network namespace whose loopback is up, and a process
// namespace that ends every process of it when the test does; its exit code, or -1 when no
// namespace can be made here.
int runInPrivateNetwork(const char* function) {
    for (const QStringList& kind :
         {QStringList{QStringLiteral("-n"), QStringLiteral("-p")},
          QStringList{QStringLiteral("-r"), QStringLiteral("-n"), QStringLiteral("-p")}}) {
        if (QProcess::execute(QStringLiteral("unshare"),
                              kind + QStringList{QStringLiteral("-f"), QStringLiteral("true")}) !=
            0) {
            continue;
        }
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kInNamespace), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral("unshare"),
                    kind + QStringList{QStringLiteral("-f"), QStringLiteral("--kill-child"),
                                       QStringLiteral("sh"), QStringLiteral("-c"),
                                       QStringLiteral("ip link set lo up && exec \"$0\" \"$1\""),
                                       QCoreApplication::applicationFilePath(),
                                       QString::fromLatin1(function)});
        if (!child.waitForFinished(300000)) {
            child.kill();
            child.waitForFinished();
            return 1;
        }
        return child.exitStatus() == QProcess::NormalExit ? child.exitCode() : 1;
    }
    return -1;
}

}  // namespace

class TestServiceStarted final : public QObject {
    Q_OBJECT

  private:
    bool ranElsewhere_ = false;

    // The service's folders, the ones the program passes on to it.
    static void useOwnFolders(const QTemporaryDir& home, const std::string& weather) {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
            qputenv(name, QFile::encodeName(home.filePath(QString::fromLatin1(name))));
        }
        QVERIFY(
            writeFixtureFile(home.filePath(QStringLiteral("XDG_CONFIG_HOME/brisolt/forecasts.ini")),
                             "[weather]\naddress=" + QByteArray::fromStdString(weather) + "\n"));
    }

  private Q_SLOTS:
    // Each case runs in its namespace, and here only says how it went there.
    void init() {
        ranElsewhere_ = !qEnvironmentVariableIsSet(kInNamespace);
        if (ranElsewhere_) {
            const int status = runInPrivateNetwork(QTest::currentTestFunction());
            if (status < 0) {
                QSKIP("no network namespace can be made here (unshare -n)");
            }
            QCOMPARE(status, 0);
        }
    }

    // The real program, as the launcher starts it: nothing on the port, and Enter is heard. The
    // service goes on after the program ends, its log in the state folder.
    void startedForTheFirstEnter() {
        if (ranElsewhere_) {
            return;
        }
        QVERIFY(!serviceAnswers());
        OpenMeteoFake fake;
        QVERIFY2(fake.isRunning(), qPrintable(fake.errorString()));
        const QDate today = QDateTime::currentDateTimeUtc().toOffsetFromUtc(10800).date();
        QVERIFY(fake.setAnswer(QStringLiteral("v1/forecast"),
                               answerBytes(openMeteoForecast(today, 16))));
        QTemporaryDir home;
        useOwnFolders(home, fake.base());
        ProgramFolder folder;
        QVERIFY(folder.addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                   moscowPlaylist()));
        MonitorRecorder monitor;
        QVERIFY2(monitor.isRecording(), qPrintable(monitor.errorString()));

        QProcess program;
        program.setWorkingDirectory(folder.path());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        QVERIFY(program.waitForStarted(10000));
        const QString title = mainWindowTitle();
        QTRY_VERIFY_WITH_TIMEOUT(
            !visibleWindow(title).isEmpty() && focusedWindow() == visibleWindow(title), 10000);
        QTest::qWait(200);
        for (const char* key : {"End", "Tab", "Home"}) {
            runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QString::fromLatin1(key)});
        }
        const auto asked = MonitorRecorder::Clock::now();
        runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY2(monitor.firstLoudAfter(asked, 15s).has_value(), "the first Enter played nothing");
        QCOMPARE(fake.requests(QStringLiteral("v1/forecast")), 1);

        runTool(QStringLiteral("wmctrl"), {QStringLiteral("-c"), title});
        QVERIFY(program.waitForFinished(15000));
        QVERIFY(serviceAnswers());
        QFile log(home.filePath(QStringLiteral("XDG_STATE_HOME/brisolt/forecasts.log")));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray logged = log.readAll();
        QVERIFY2(logged.contains("http://127.0.0.1:" + QByteArray::number(brisolt::kForecastPort) +
                                 "/\n") &&
                     logged.contains("55.7558,37.6173, дни 1-2: озвучено "),
                 logged.constData());
    }

    // Where there is no brisolt-forecasts beside the program (here the test's own folder), the
    // status line names the service and what to do.
    void cannotStartSaysWhy() {
        if (ranElsewhere_) {
            return;
        }
        QTemporaryDir home;
        useOwnFolders(home, closedBaseAddress());
        ProgramFolder folder;
        QVERIFY(folder.addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                   moscowPlaylist()));
        ModalWatcher watcher;
        TForm1 form(DesktopServices::ofThisSession());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        form.ListBox1->setItemIndex(0);
        form.ListBox1Click();
        form.ListBox2->setItemIndex(0);
        form.Button1Click();
        const QString expected =
            QStringLiteral(
                "Служба прогнозов не запущена: программа brisolt-forecasts не найдена в "
                "папке «%1»; переустановите пакет brisolt")
                .arg(QCoreApplication::applicationDirPath());
        QTRY_COMPARE_WITH_TIMEOUT(form.statusText(), expected, 10000);
        QVERIFY(!serviceAnswers());
    }
};

QTEST_MAIN(TestServiceStarted)
#include "e2e_service_started.moc"
