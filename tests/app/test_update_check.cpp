// SPDX-License-Identifier: GPL-3.0-or-later
// The update check (Ctrl+U) through the main window on Qt's offscreen platform, against the
// loopback server: the version texts, the offer, the archive on disk and every failure.
#include <sys/stat.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTest>
#include <QTimer>
#include <memory>

#include "app/unit1.h"
#include "support/fixture_files.h"
#include "support/forecast_server.h"
#include "support/main_window.h"
#include "support/modal_watcher.h"
#include "support/program_folder.h"
#include "support/test_ca.h"
#include "support/unprivileged.h"
#include "widgets/message_box.h"
#include "widgets/sorted_list_box.h"
#include "widgets/status_line.h"

namespace {

// init() puts these bytes into the program folder, so finding them again after a check proves that
// the old archive was left alone.
const QByteArray kOld("the archive of the version before");
const QString kNoUpdate = QStringLiteral("Обновления не обнаружены.");
const QString kSaved = QStringLiteral("Файл успешно скачан в папку с программой.");
const QString kError = QStringLiteral("Ошибка!");

// The version comes with its own line ends: offer("6\n") puts the question on a second line, while
// offer("") leaves it on the first.
QString offer(const QString& version) {
    return QStringLiteral("Доступна новая версия программы vardolin ") + version +
           QStringLiteral("Скачать новую версию?");
}

// The bytes depend on the size alone, so the served archive and the expected one are equal, and
// the varying pattern lets lost or shifted data show up in the comparison.
QByteArray archiveBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The product is unsigned and wraps at 32 bits, and its top byte is kept: i = 0 gives 0, i
        // = 1 gives 158 and i = 2 gives 60.
        bytes[i] = static_cast<char>((i * 2654435761U) >> 24);
    }
    return bytes;
}

}  // namespace

// Drives the real main window with key presses and judges a check by three traces: the message
// boxes it showed, the requests the server saw and the files left in the program folder. One
// server lives for the whole run, while the program folder and the box watcher are made anew for
// each data row. A test first serves its files and writes the settings, then starts the window,
// sets the watcher's answer and presses Ctrl+U. Timers act on the progress dialogs while that key
// press is still being handled.
class TestUpdateCheck final : public QObject {
    Q_OBJECT

  private:
    // Declared before server_, which serves from this folder, so that the folder is destroyed
    // after the server.
    QTemporaryDir served_;
    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<ModalWatcher> watcher_;
    int mark_ = 0;  // the server's last connection before this test

    // init() removes soft-windows before each row, so a test has to serve every file it wants
    // found.
    [[nodiscard]] bool serve(const QString& name, const QByteArray& bytes) const {
        return writeFixtureFile(served_.filePath(QStringLiteral("soft-windows/") + name), bytes);
    }
    // The settings file names the server, with a fault mode for its paths ("" for none).
    [[nodiscard]] bool setBase(const QString& base) const {
        return folder_->writeFile(
            QStringLiteral("data/setings.ini"),
            "[FORM1]\r\nlistbox1ItemIndex=-1\r\n[UPDATE]\r\nBaseAddress=" + base.toUtf8() + "\r\n");
    }
    QString base(const QString& mode = {}) const {
        return QString::fromStdString(server_->url(mode));
    }

    // Needs the watcher from init(). The result may be null, which each test checks before it goes
    // on.
    std::unique_ptr<TForm1> start() {
        auto form = startMainWindow(*watcher_);
        if (form != nullptr) {
            // Short bounds, so that the failures are found in seconds.
            UpdateCheck::Limits& limits = form->updateCheck().limits();
            // Both bounds are 2 s, the figure that the rows of failures_data() build on. Tests
            // that need a longer wait raise the total again after start().
            limits.version.connectTimeout = std::chrono::seconds(2);
            limits.version.totalTimeout = std::chrono::seconds(2);
            // Only silence is bounded for the archive, not the whole transfer. In the row "archive
            // breaks" 32 KB at 16 KB/s take 2 s, longer than this bound, and must still be told as
            // a broken transfer, not as a stalled one.
            limits.archive.stallTimeout = std::chrono::seconds(1);
        }
        return form;
    }
    // Returns only when the check has ended, boxes and download included, so the tests can compare
    // results on the next line. Whatever has to happen during a check must come from the watcher
    // or from a timer started beforehand.
    static void pressCtrlU(TForm1& form) {
        QTest::keyClick(form.ListBox1, Qt::Key_U, Qt::ControlModifier);
    }

    // The requests of this test for a file of that name.
    QStringList requestsFor(const QString& name) const {
        // The server's log runs on through all the tests, so only what came after mark_ counts.
        // The name is matched at the end because the path before it changes with the fault mode.
        return server_->requestsAfter(mark_).filter(QRegularExpression(name + u'$'));
    }
    // What the program folder holds besides data/: only the archive, never a temporary file.
    QStringList programFiles() const {
        // Hidden entries and folders are listed too, so a temporary file with a leading dot would
        // not escape the comparison.
        QStringList names =
            QDir(folder_->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        names.removeAll(QStringLiteral("data"));
        return names;
    }
    QByteArray archive() const { return folder_->readFile(QStringLiteral("vardolin.rar")); }
    // Searches all top-level windows because the dialog of the version request is not modal, and
    // activeModalWidget() would not find it. Returns null while no such dialog is on the screen.
    static QProgressDialog* visibleProgressDialog() {
        const auto widgets = QApplication::topLevelWidgets();
        for (QWidget* widget : widgets) {
            if (auto* dialog = qobject_cast<QProgressDialog*>(widget);
                dialog != nullptr && dialog->isVisible()) {
                return dialog;
            }
        }
        return nullptr;
    }

  private Q_SLOTS:
    // Runs once, before the first test. If a check fails here, QtTest runs none of the test
    // functions.
    void initTestCase() {
        QVERIFY(served_.isValid());
        server_ = std::make_unique<ForecastServer>(served_.path());
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    }
    // Runs before every data row, so no row sees the files or settings of the one before.
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        QVERIFY(folder_->isValid());
        QVERIFY(folder_->addCountry(QStringLiteral("Россия")));
        QVERIFY(folder_->writeFile(QStringLiteral("vardolin.rar"), kOld));
        watcher_ = std::make_unique<ModalWatcher>();
        // Succeeds on the first row as well, since removing a folder that does not exist counts as
        // done.
        QVERIFY(QDir(served_.filePath(QStringLiteral("soft-windows"))).removeRecursively());
        // Taken at the end, so that requestsFor() counts only what the coming test causes.
        mark_ = server_->lastConnection();
    }
    // The window is local to the test function and therefore already gone when its folder is
    // removed here.
    void cleanup() {
        watcher_.reset();
        folder_.reset();
    }

    void versionTexts_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("5") << QByteArray("5") << kNoUpdate;
        QTest::newRow("5 CR LF") << QByteArray("5\r\n") << kNoUpdate;
        // A 5 anywhere in the text is enough for no update: 15, 5.1 and 2.5 are treated like 5
        // itself.
        QTest::newRow("15") << QByteArray("15") << kNoUpdate;
        QTest::newRow("5.1") << QByteArray("5.1") << kNoUpdate;
        QTest::newRow("2.5") << QByteArray("2.5") << kNoUpdate;
        QTest::newRow("6") << QByteArray("6") << offer("6\n");
        QTest::newRow("6 LF 7") << QByteArray("6\n7") << offer("6\n7\n");
        // A lone CR ends a line just as LF does, and the last line gets a line end even where the
        // body has none.
        QTest::newRow("6 CR 7") << QByteArray("6\r7") << offer("6\n7\n");
        // An empty body is no failure: the offer comes without any version in it.
        QTest::newRow("empty") << QByteArray() << offer("");
        // The text ends at the zero byte, so the 5 behind it does not count and 6 is offered. The
        // length 3 keeps the zero byte in the array, and the split literal keeps \0 and 5 from
        // being read as one octal escape.
        QTest::newRow("zero byte before 5") << QByteArray(
                                                   "6\0"
                                                   "5",
                                                   3)
                                            << offer("6\n");
        // The first six bytes are the letters of the word in code page 1251. They are not valid
        // UTF-8, so a reader that expected UTF-8 would garble the offer.
        QTest::newRow("code page 1251")
            << QByteArray("\xc2\xe5\xf0\xf1\xe8\xff 6.0") << offer("Версия 6.0\n");
    }
    void versionTexts() {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QVERIFY(serve(QStringLiteral("version.txt"), body));
        // The archive is there to be had, so a download started by mistake would succeed and be
        // noticed below.
        QVERIFY(serve(QStringLiteral("vardolin.rar"), archiveBytes(10)));
        QVERIFY(setBase(base()));
        const auto form = start();
        QVERIFY(form != nullptr);
        QMessageBox::StandardButtons buttons;
        QAbstractButton* defaultButton = nullptr;
        QWidget* owner = nullptr;
        watcher_->setAnswer(QMessageBox::No);
        // The box exists only while it is open, so its properties are copied out here and compared
        // after the check.
        watcher_->setOnBox([&](QMessageBox* box) {
            buttons = box->standardButtons();
            // Set only when the default button is Yes. Afterwards the pointer is compared with
            // null and never followed, as the box may be gone.
            defaultButton = box->defaultButton() == box->button(QMessageBox::Yes)
                                ? box->defaultButton()
                                : nullptr;
            owner = box->parentWidget();
        });
        pressCtrlU(*form);
        // Comparing the whole list also proves that there was exactly one box, which makes the
        // index 0 below valid.
        QCOMPARE(watcher_->texts(), QStringList{shown});
        QCOMPARE(watcher_->boxes()[0].icon, QMessageBox::NoIcon);
        if (shown == kNoUpdate) {
            QCOMPARE(buttons, QMessageBox::Ok);
        } else {
            QCOMPARE(watcher_->boxes()[0].title, QStringLiteral("Проверка обновлений"));
            QCOMPARE(buttons, QMessageBox::Yes | QMessageBox::No);
            QVERIFY(defaultButton != nullptr);
            QCOMPARE(owner, form.get());
        }
        // No, or nothing to offer: the archive is neither asked for nor touched.
        QVERIFY(requestsFor(QStringLiteral("vardolin.rar")).isEmpty());
        QCOMPARE(archive(), kOld);
        QCOMPARE(programFiles(), QStringList{QStringLiteral("vardolin.rar")});
    }

    void archives_data() {
        QTest::addColumn<int>("size");
        // The empty archive, a single byte, both sides of 1024 and a size of several megabytes.
        // Zero bytes are a valid archive too: the old file is replaced by an empty one and the
        // success is told.
        for (const int size : {0, 1, 1023, 1024, 1025, 5 * 1024 * 1024}) {
            QTest::addRow("%d bytes", size) << size;
        }
    }
    void archives() {
        QFETCH(int, size);
        const QByteArray bytes = archiveBytes(size);
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), bytes));
        QVERIFY(setBase(base()));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::Yes);
        pressCtrlU(*form);
        // Two boxes in this order: the offer, answered with Yes, and then the success. The same
        // answer is set for the whole check.
        QCOMPARE(watcher_->texts(), (QStringList{offer("6\n"), kSaved}));
        QCOMPARE(watcher_->boxes()[1].title, applicationTitle());
        QCOMPARE(archive(), bytes);
        QCOMPARE(programFiles(), QStringList{QStringLiteral("vardolin.rar")});
    }

    void failures_data() {
        QTest::addColumn<QString>("mode");  // of the server; "down" for a port nothing listens on
        QTest::addColumn<QString>("last");
        // The margin of 3000 ms is for a slow machine. Rows without a time-out in their sum must
        // fail at once, not by waiting.
        QTest::addColumn<int>("boundMs");  // the time-out it meets, and a margin
        const QString failed = QStringLiteral("Не удалось проверить обновления: ");
        QTest::newRow("server down")
            << "down" << failed + "сервер обновлений недоступен." << 2000 + 3000;
        QTest::newRow("version hangs")
            << "hang/" << failed + "сервер обновлений не ответил вовремя." << 2000 + 3000;
        // This mode names no file, so the version request already fails and no offer is shown.
        QTest::newRow("version not found")
            << "404/" << failed + "сервер обновлений ответил ошибкой 404." << 3000;
        QTest::newRow("version in a redirect loop")
            << "redirect@version.txt/"
            << failed + "сервер обновлений перенаправил запрос слишком много раз." << 3000;
        QTest::newRow("version as HTTP/0.9")
            << "http09@version.txt/" << failed + "сервер обновлений ответил не по протоколу HTTP."
            << 3000;
        QTest::newRow("version garbage")
            << "garbage@version.txt/" << failed + "сервер обновлений ответил не по протоколу HTTP."
            << 3000;
        // The archive's failures: "Ошибка!" as ever, and on a line of its own what happened.
        const QString error = kError + u'\n';
        QTest::newRow("archive not found")
            << "404@vardolin.rar/" << error + "Архив не найден на сервере." << 3000;
        // Half of 64 KB at 16 KB/s, then the connection closes.
        QTest::newRow("archive breaks")
            << "break@vardolin.rar/" << error + "Сервер прервал передачу." << 2000 + 3000;
        QTest::newRow("archive stalls")
            << "stall@vardolin.rar/" << error + "Сервер перестал отвечать." << 1000 + 3000;
        QTest::newRow("archive in a redirect loop")
            << "redirect@vardolin.rar/" << error + "Слишком много перенаправлений." << 3000;
        // The refusal has to come within 3 s, long before so much data could arrive, so the
        // announced size must be enough for it.
        QTest::newRow("archive of 1 TiB announced")
            << "huge@vardolin.rar/" << error + "Архив больше 512 МБ." << 3000;
        QTest::newRow("archive as HTTP/0.9")
            << "http09@vardolin.rar/" << error + "Сервер ответил не по протоколу HTTP." << 3000;
    }
    void failures() {
        QFETCH(QString, mode);
        QFETCH(QString, last);
        QFETCH(int, boundMs);
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), archiveBytes(64 * 1024)));
        // For "down" the address leads to port 1 instead of the test server; the other modes are
        // passed on to base().
        QVERIFY(setBase(mode == QLatin1String("down") ? QStringLiteral("http://127.0.0.1:1/")
                                                      : base(mode)));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::Yes);
        QElapsedTimer clock;
        clock.start();
        pressCtrlU(*form);
        QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
        // Only the last box is compared, since the archive rows show the offer first. With no box
        // at all the index is -1, for which value() gives an empty text, so the test fails instead
        // of crashing.
        QCOMPARE(watcher_->texts().value(watcher_->texts().size() - 1), last);
        // Whatever went wrong, the old archive is still whole and no partial download lies beside
        // it.
        QCOMPARE(archive(), kOld);
        QCOMPARE(programFiles(), QStringList{QStringLiteral("vardolin.rar")});
    }

    // An update server over https: with a trusted certificate the check and the download go
    // through; with any other nothing is asked and the failed request is told.
    void httpsServers_data() { addCertificateRows("trusted"); }
    void httpsServers() {
        QFETCH(QString, certificate);
        QFETCH(bool, trusted);
        if (const QString reason = testCaMissingReason(); !reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        const QByteArray bytes = archiveBytes(64 * 1024);
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), bytes));
        // A second server on the same files, with a count of its own. That is why its requests are
        // asked for after 0 and not after mark_.
        const ForecastServer server(served_.path(), testCertificate(certificate));
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QVERIFY(setBase(QString::fromStdString(server.url(QString()))));
        const auto form = start();
        QVERIFY(form != nullptr);
        // Without this rule the info message could be filtered out, and the expectation below
        // would then fail. The guard puts the rules back however the test ends.
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.net.info=true"));
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        if (!trusted) {
            // Has to stand before the key press. Besides silencing the message, it makes the test
            // fail if no matching message appears.
            QTest::ignoreMessage(
                QtInfoMsg,
                QRegularExpression(QStringLiteral("^GET https://127\\.0\\.0\\.1.*certificate")));
        }
        watcher_->setAnswer(QMessageBox::Yes);
        pressCtrlU(*form);
        if (trusted) {
            QCOMPARE(watcher_->texts(), (QStringList{offer("6\n"), kSaved}));
            QCOMPARE(archive(), bytes);
            // One request for the version and one for the archive, with no repeats.
            QCOMPARE(server.requestsAfter(0).size(), 2);
            return;
        }
        QCOMPARE(watcher_->texts(), QStringList{QStringLiteral(
                                        "Не удалось проверить обновления: не удалось установить "
                                        "защищённое соединение с сервером обновлений.")});
        QCOMPARE(archive(), kOld);
        // The server was reached, but the connection ended before a request was sent, so not even
        // the path was given away.
        QVERIFY(server.lastConnection() > 0);
        QCOMPARE(server.requestsAfter(0), QStringList());
    }

    void cancel() {
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), archiveBytes(5 * 1024 * 1024)));
        QVERIFY(setBase(base(QStringLiteral("slow/"))));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::Yes);
        QString title;
        QString shown;
        bool modal = false;
        QTimer cancelling;
        connect(&cancelling, &QTimer::timeout, this, [&] {
            auto* dialog = qobject_cast<QProgressDialog*>(QApplication::activeModalWidget());
            // The offer is a modal box as well, but the cast gives null for it. A filled shown
            // means that the button has already been clicked, so later ticks do nothing.
            if (dialog == nullptr || !dialog->isVisible() || !shown.isEmpty()) {
                return;
            }
            title = dialog->windowTitle();
            shown = dialog->labelText();
            modal = dialog->windowModality() == Qt::ApplicationModal;
            const auto buttons = dialog->findChildren<QPushButton*>();
            // A failed check in here leaves only the lambda, but QtTest still records the test as
            // failed.
            QVERIFY(buttons.size() == 1);
            QCOMPARE(buttons[0]->text(), QStringLiteral("Отмена"));
            buttons[0]->click();
        });
        // Started before the key press, because the ticks arrive while pressCtrlU() is still
        // waiting for the check.
        cancelling.start(20);
        QElapsedTimer clock;
        clock.start();
        pressCtrlU(*form);
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(title, applicationTitle());
        QVERIFY(modal);
        QVERIFY2(shown.startsWith(QStringLiteral("Скачивание новой версии программы.\nПолучено ")),
                 qPrintable(shown));
        // 5 * 1024 * 1024 bytes are shown as 5,0: the unit is 1024 * 1024 bytes and the decimal
        // sign a comma.
        QVERIFY2(shown.endsWith(QStringLiteral(" из 5,0 МБ.")), qPrintable(shown));
        // Cancelling a download is told in a box of its own and not as an error.
        QCOMPARE(watcher_->texts(),
                 (QStringList{offer("6\n"), QStringLiteral("Скачивание новой версии отменено.")}));
        QCOMPARE(archive(), kOld);
        QCOMPARE(programFiles(), QStringList{QStringLiteral("vardolin.rar")});
    }

    // A server that is slow to answer: the check says it is under way, and then ends as ever.
    void slowAnswer_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("shown");
        QTest::newRow("same version") << QByteArray("5") << kNoUpdate;
        QTest::newRow("new version") << QByteArray("6") << offer("6\n");
    }
    void slowAnswer() {
        QFETCH(QByteArray, body);
        QFETCH(QString, shown);
        QVERIFY(serve(QStringLiteral("version.txt"), body));
        // Only the version request is delayed. No archive is served, as the answer to the offer is
        // No.
        QVERIFY(setBase(base(QStringLiteral("late@version.txt/"))));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::No);
        QString progress;
        QTimer looking;
        // Keeps the last label seen. If the dialog never appeared, progress stays empty and the
        // comparison below fails.
        connect(&looking, &QTimer::timeout, this, [&] {
            if (const auto* dialog = visibleProgressDialog(); dialog != nullptr) {
                progress = dialog->labelText();
            }
        });
        looking.start(20);
        pressCtrlU(*form);
        QCOMPARE(progress, QStringLiteral("Проверка обновлений…"));
        QCOMPARE(watcher_->texts(), QStringList{shown});
        QVERIFY(visibleProgressDialog() == nullptr);
    }

    // A server that never answers: the window's keys work meanwhile, a second Ctrl+U starts no
    // second check, and Esc or the Cancel button end the check with nothing more to close.
    void versionRequestCancelled_data() {
        QTest::addColumn<bool>("byEscape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Cancel button") << false;
    }
    void versionRequestCancelled() {
        QFETCH(bool, byEscape);
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(setBase(base(QStringLiteral("hang/"))));
        const auto form = start();
        QVERIFY(form != nullptr);
        // Replaces the 2 s of start(), so that the key or button ends the check and not the
        // time-out. The 10 s limit below confirms it.
        form->updateCheck().limits().version.totalTimeout = std::chrono::seconds(30);
        // Starts as true so that the test fails if the timer never found the dialog.
        bool modal = true;
        QString cancelText;
        int step = 0;
        QTimer driving;
        connect(&driving, &QTimer::timeout, this, [&] {
            QProgressDialog* dialog = visibleProgressDialog();
            // Waits for the progress dialog and passes over ticks that come while a modal box,
            // such as the one F2 opens, is on the screen.
            if (dialog == nullptr || QApplication::activeModalWidget() != nullptr) {
                return;
            }
            if (step == 0) {
                // F2 in the main window, its own command: its box comes at once.
                modal = dialog->windowModality() != Qt::NonModal;
                QTest::keyClick(form->ListBox1, Qt::Key_F2);
                // Pressed while the first check is still waiting. The single request counted below
                // shows that it had no effect.
                pressCtrlU(*form);
            } else if (step == 1) {
                const auto buttons = dialog->findChildren<QPushButton*>();
                // value(0) gives null for an empty list, so a dialog without a button leads to a
                // failed comparison, not a crash.
                cancelText = buttons.value(0) != nullptr ? buttons[0]->text() : QString();
                if (byEscape) {
                    QTest::keyClick(dialog, Qt::Key_Escape);
                } else if (!buttons.isEmpty()) {
                    buttons[0]->click();
                }
            }
            // Step 0 presses the keys and step 1 cancels; from 2 on the ticks do nothing.
            ++step;
        });
        driving.start(50);
        QElapsedTimer clock;
        clock.start();
        pressCtrlU(*form);
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!modal);
        QCOMPARE(cancelText, QStringLiteral("Отмена"));
        // The only box is the answer to F2. Unlike a cancelled download, a cancelled version
        // request is not told.
        QCOMPARE(watcher_->texts(), QStringList{QStringLiteral("Вам нечего останавливать!")});
        QCOMPARE(requestsFor(QStringLiteral("version.txt")).size(), 1);
        QVERIFY(!form->updateCheck().isRunning());
        QVERIFY(visibleProgressDialog() == nullptr);
    }

    // A server that keeps the check waiting: past 5 s the main window's line has a screen reader
    // say that it still waits, the dialog showing what it does.
    void waitingIsSaid() {
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(setBase(base(QStringLiteral("hang/"))));
        const auto form = start();
        QVERIFY(form != nullptr);
        // With the 2 s of start() the check would end before the waiting notice is due at 5 s.
        form->updateCheck().limits().version.totalTimeout = std::chrono::seconds(30);
        QString said;
        QString shown;
        QTimer looking;
        connect(&looking, &QTimer::timeout, this, [&] {
            QProgressDialog* dialog = visibleProgressDialog();
            if (dialog == nullptr || form->StatusLine1->notice().isEmpty()) {
                return;
            }
            // Both texts are taken at the same tick, before Esc ends the check and closes the
            // dialog.
            said = form->StatusLine1->notice();
            shown = dialog->labelText();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        looking.start(50);
        pressCtrlU(*form);
        QCOMPARE(said, QStringLiteral("Ждите…"));
        QCOMPARE(shown, QStringLiteral("Проверка обновлений…"));
        QVERIFY(watcher_->texts().isEmpty());
    }

    void programFolderNotWritable() {
        // Mode bits do not hold back root, so in that case the test runs again by its name without
        // those rights, and its exit code 0 stands for success.
        if (!permissionsApply()) {
            QCOMPARE(runAsUnprivileged(QStringLiteral("programFolderNotWritable")), 0);
            return;
        }
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), archiveBytes(1000)));
        QVERIFY(setBase(base()));
        const QByteArray folder = QFile::encodeName(folder_->path());
        // Without the write right no file can be created in the folder, though vardolin.rar itself
        // could still be read. The right is given back before the comparisons, as a failed one
        // leaves the function at once and the folder could then not be emptied.
        QVERIFY(::chmod(folder.constData(), 0555) == 0);
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::Yes);
        pressCtrlU(*form);
        ::chmod(folder.constData(), 0755);
        QCOMPARE(watcher_->texts(),
                 (QStringList{offer("6\n"), kError + "\nНет права на запись в папку программы."}));
        QCOMPARE(archive(), kOld);
        QCOMPARE(programFiles(), QStringList{QStringLiteral("vardolin.rar")});
    }

    void archiveNameIsAFolder() {
        QVERIFY(serve(QStringLiteral("version.txt"), "6"));
        QVERIFY(serve(QStringLiteral("vardolin.rar"), archiveBytes(1000)));
        QVERIFY(setBase(base()));
        // init() put a file of this name there, which has to go before the folder can take its
        // place.
        QVERIFY(QFile::remove(folder_->path() + QStringLiteral("/vardolin.rar")));
        QVERIFY(QDir(folder_->path()).mkdir(QStringLiteral("vardolin.rar")));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::Yes);
        pressCtrlU(*form);
        QCOMPARE(watcher_->texts(),
                 (QStringList{offer("6\n"), kError + "\n«vardolin.rar» — это папка."}));
        // The folder must survive: it is neither removed nor replaced by the downloaded file.
        QVERIFY(QFileInfo(folder_->path() + QStringLiteral("/vardolin.rar")).isDir());
    }

    void addressProblems_data() {
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<bool>("missing");
        // The section name is in lower case on purpose: the rows with a bad address are told as
        // wrong, not as missing, so the section is found regardless of case. The ftp row does the
        // same with the key.
        const QByteArray head("[FORM1]\r\nlistbox1ItemIndex=-1\r\n[update]\r\n");
        QTest::newRow("no key") << head << true;
        QTest::newRow("empty value") << head + "BaseAddress=\r\n" << true;
        QTest::newRow("no scheme") << head + "BaseAddress=127.0.0.1:PORT/\r\n" << false;
        QTest::newRow("ftp") << head + "baseaddress=ftp://127.0.0.1:PORT/\r\n" << false;
        QTest::newRow("no host") << head + "BaseAddress=http:///soft/\r\n" << false;
        QTest::newRow("query") << head + "BaseAddress=http://127.0.0.1:PORT/?a=\r\n" << false;
    }
    void addressProblems() {
        QFETCH(QByteArray, settings);
        QFETCH(bool, missing);
        // PORT becomes the port of the running server, so a request sent in spite of the bad
        // address would reach it and be counted.
        QVERIFY(folder_->writeFile(QStringLiteral("data/setings.ini"),
                                   settings.replace("PORT", QByteArray::number(server_->port()))));
        // A build with its own address has something to fall back on when the settings name none,
        // so only the rows with a missing address are skipped.
        if (missing && !UpdateCheck::baseAddress().empty()) {
            QSKIP("built with an update server of its own");
        }
        const auto form = start();
        QVERIFY(form != nullptr);
        pressCtrlU(*form);
        // Checked first, because the next line takes the box at index 0.
        QCOMPARE(watcher_->texts().size(), 1);
        const QString text = watcher_->texts()[0];
        QVERIFY2(
            text.startsWith(missing ? QStringLiteral("Сервер обновлений не задан.")
                                    : QStringLiteral("Адрес сервера обновлений указан неверно")),
            qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("data/setings.ini, в разделе [UPDATE]")));
        // Nothing is contacted on a bad address.
        QCOMPARE(server_->lastConnection(), mark_);
    }

    void eachCheckAsksAgain() {
        QVERIFY(serve(QStringLiteral("version.txt"), "5"));
        QVERIFY(setBase(base()));
        const auto form = start();
        QVERIFY(form != nullptr);
        watcher_->setAnswer(QMessageBox::No);
        pressCtrlU(*form);
        // The file changes while the window stays open. An answer remembered from the first check
        // would show no update again instead of the offer of 7.
        QVERIFY(serve(QStringLiteral("version.txt"), "7"));
        // The offscreen platform leaves no window active after a box; a desktop gives it back.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        pressCtrlU(*form);
        QCOMPARE(watcher_->texts(), (QStringList{kNoUpdate, offer("7\n")}));
        QCOMPARE(requestsFor(QStringLiteral("version.txt")).size(), 2);
        // Storing the list positions keeps the update server's address.
        QVERIFY(form->close());
        // The file is written again on closing, and the section, the key's spelling and the CR LF
        // line ends must come through unchanged.
        QVERIFY(folder_->readFile(QStringLiteral("data/setings.ini"))
                    .contains("[UPDATE]\r\nBaseAddress=" + base().toUtf8() + "\r\n"));
    }
};

QTEST_MAIN(TestUpdateCheck)
#include "test_update_check.moc"
