// SPDX-License-Identifier: GPL-3.0-or-later
// The real program ended as a desktop ends it: a logout's SIGTERM or SIGHUP, Ctrl+C's SIGINT, with
// the window shown, hidden or behind a box, and the X server going away. Each stores the list
// positions as closing the window does, and the program ends even when they can't be stored.
#include <csignal>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "support/desktop_tools.h"
#include "support/program_folder.h"

namespace {

const QString kTitle = mainWindowTitle();
// Positions that the program reads as nothing selected and writes back as -1: a file that
// still holds them was not written.
const QByteArray kStored("[FORM1]\r\nlistbox1ItemIndex=7\r\nlistbox2ItemIndex=3\r\n");
const QByteArray kWritten(
    "[FORM1]\r\nlistbox1ItemIndex=-1\r\nlistbox2ItemIndex=-1\r\n[PLACE]\r\ncountry=\r\nlocality="
    "\r\n");

void press(const QString& keys) {
    runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
}

bool waitFor(const std::function<bool()>& condition, int timeoutMs = 15000) {
    for (int waited = 0; waited < timeoutMs; waited += 50) {
        if (condition()) {
            return true;
        }
        QTest::qWait(50);
    }
    return condition();
}

// MPRIS Play with nothing chosen: the program answers with its box.
void playOverTheBus() {
    runTool(QStringLiteral("gdbus"),
            {QStringLiteral("call"), QStringLiteral("--session"), QStringLiteral("--dest"),
             QStringLiteral("org.mpris.MediaPlayer2.brisolt"), QStringLiteral("--object-path"),
             QStringLiteral("/org/mpris/MediaPlayer2"), QStringLiteral("--method"),
             QStringLiteral("org.mpris.MediaPlayer2.Player.Play")});
}

// An X server of the test's own, to take away from under the program.
class PrivateDisplay final {
  public:
    PrivateDisplay() {
        QFile::remove(displayFile());
        server_.setStandardOutputFile(QProcess::nullDevice());
        server_.setStandardErrorFile(QProcess::nullDevice());
        // -displayfd takes a descriptor; the shell gives the server one on a file.
        server_.start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("exec Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp "
                                      "-nolock 3>\"$0\""),
                       displayFile()});
        waitFor([this] { return !number().isEmpty(); }, 10000);
    }
    ~PrivateDisplay() { stop(); }
    Q_DISABLE_COPY_MOVE(PrivateDisplay)

    QString name() const { return number().isEmpty() ? QString() : u':' + number(); }
    void stop() {
        server_.kill();
        server_.waitForFinished();
    }

  private:
    QString displayFile() const { return dir_.filePath(QStringLiteral("display")); }
    QString number() const {
        QFile file(displayFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readLine()).trimmed()
                                              : QString();
    }

    QTemporaryDir dir_;
    QProcess server_;
};

}  // namespace

class TestSessionEnd final : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<ProgramFolder> folder_;

    // Starts the program in the program folder, on display (the session's when empty), and
    // waits until its window is there; with the session's display also until it has the focus.
    bool start(QProcess& program, const QString& display = {}) {
        program.setWorkingDirectory(folder_->path());
        program.setProcessChannelMode(QProcess::SeparateChannels);
        if (!display.isEmpty()) {
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("DISPLAY"), display);
            program.setProcessEnvironment(environment);
        }
        program.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
        if (!program.waitForStarted(10000)) {
            return false;
        }
        if (!display.isEmpty()) {
            return waitFor([&] {
                       return !runTool(
                                   QStringLiteral("env"),
                                   {QStringLiteral("DISPLAY=") + display, QStringLiteral("xdotool"),
                                    QStringLiteral("search"), QStringLiteral("--name"), kTitle})
                                   .isEmpty() ||
                              program.state() != QProcess::Running;
                   }) &&
                   program.state() == QProcess::Running;
        }
        const bool focused = waitFor([] {
            const QString window = visibleWindow(kTitle);
            return !window.isEmpty() && focusedWindow() == window;
        });
        QTest::qWait(200);
        return focused;
    }
    // Empty when the program ended by itself; else what happened.
    static const char* howItEnded(QProcess& program) {
        if (!program.waitForFinished(15000)) {
            return "the program did not end on the signal";
        }
        return program.exitStatus() == QProcess::NormalExit
                   ? ""
                   : "the signal killed the program, which stored nothing";
    }

  private Q_SLOTS:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        QVERIFY(folder_->addPlaylist(QStringLiteral("Россия"), QStringLiteral("Москва"),
                                     "http://127.0.0.1:1/moscow.mp3\n"));
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"), kStored));
    }
    void cleanup() { folder_.reset(); }

    void endingSignals_data() {
        QTest::addColumn<int>("number");
        QTest::addColumn<QString>("state");  // of the window when the signal comes
        for (const auto& [number, name] :
             {std::pair{SIGTERM, "SIGTERM"}, std::pair{SIGHUP, "SIGHUP"},
              std::pair{SIGINT, "SIGINT"}}) {
            for (const char* state : {"shown", "hidden", "box open", "box at start"}) {
                QTest::addRow("%s, %s", name, state) << number << QString::fromLatin1(state);
            }
        }
    }
    void endingSignals() {
        QFETCH(int, number);
        QFETCH(QString, state);
        // Another client holding the play key: the program's start shows its box and waits.
        QProcess holder;
        QProcess program;
        if (state == QLatin1String("box at start")) {
            holder.start(QStringLiteral("/usr/bin/python3"),
                         {QStringLiteral(BRISOLT_TEST_SUPPORT_DIR "/grab_keys.py"),
                          QStringLiteral("alt+shift+F3")});
            QVERIFY(waitFor([&] {
                holder.waitForReadyRead(50);
                return holder.canReadLine();
            }));
            QCOMPARE(holder.readLine().trimmed(), QByteArray("alt+shift+F3 ok"));
            program.setWorkingDirectory(folder_->path());
            program.start(QStringLiteral(BRISOLT_BINARY_DIR "/brisolt"), {});
            QVERIFY(program.waitForStarted(10000));
        } else {
            QVERIFY(start(program));
        }
        if (state == QLatin1String("hidden")) {
            press(QStringLiteral("Escape"));
            QVERIFY(waitFor([] { return visibleWindow(kTitle).isEmpty(); }));
        } else if (state == QLatin1String("box open")) {
            playOverTheBus();
        }
        if (state.startsWith(QLatin1String("box"))) {
            QVERIFY(waitFor([] { return !visibleWindow(QStringLiteral("Brisolt")).isEmpty(); }));
        }
        ::kill(static_cast<pid_t>(program.processId()), number);
        QCOMPARE(howItEnded(program), "");
        QCOMPARE(program.exitCode(), 0);
        QCOMPARE(folder_->readFile(QStringLiteral("data/setings.ini")), kWritten);
        holder.kill();
        holder.waitForFinished();
    }

    // Nobody is there to answer a box: the program ends, and says why in its log.
    void storingFails() {
        QVERIFY(QFile::remove(folder_->path() + QStringLiteral("/data/setings.ini")));
        QVERIFY(QDir(folder_->dataPath()).mkdir(QStringLiteral("setings.ini")));
        QProcess program;
        QVERIFY(start(program));
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        QCOMPARE(howItEnded(program), "");
        QCOMPARE(program.exitCode(), 0);
        const QString log = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(
            log.contains(QStringLiteral("brisolt.app")) &&
                log.contains(QStringLiteral("not stored: Unable to write to data/setings.ini")),
            qPrintable(log));
        QVERIFY(visibleWindow(QStringLiteral("Brisolt")).isEmpty());
    }

    void displayGoesAway_data() {
        QTest::addColumn<bool>("boxOpen");
        QTest::newRow("window shown") << false;
        QTest::newRow("box open") << true;
    }
    void displayGoesAway() {
        QFETCH(bool, boxOpen);
        PrivateDisplay display;
        QVERIFY(!display.name().isEmpty());
        QProcess program;
        QVERIFY(start(program, display.name()));
        if (boxOpen) {
            playOverTheBus();
            QVERIFY(waitFor([&] {
                return !runTool(
                            QStringLiteral("env"),
                            {QStringLiteral("DISPLAY=") + display.name(), QStringLiteral("xdotool"),
                             QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                             QStringLiteral("--name"), QStringLiteral("^Brisolt$")})
                            .isEmpty();
            }));
        }
        display.stop();
        QVERIFY2(program.waitForFinished(15000), "the program outlived its display");
        QCOMPARE(folder_->readFile(QStringLiteral("data/setings.ini")), kWritten);
    }
};

QTEST_GUILESS_MAIN(TestSessionEnd)
#include "e2e_session_end.moc"
