// SPDX-License-Identifier: GPL-3.0-or-later
// DownloadFile against the loopback server: redirects, a stalled transfer, cancelling, the
// file's permission bits and a folder or file that can't be written.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cstdio>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <random>

#include "support/child_process.h"
#include "support/fixture_files.h"
#include "support/forecast_server.h"
#include "support/small_file_system.h"
#include "support/test_ca.h"
#include "support/unprivileged.h"
#include "update/download_file.h"

namespace {

// Runs update::DownloadFile in cases that mostly share one pattern: init() puts kOld at target()
// in a fresh work folder, the test downloads over it, then compares the file's content and the
// folder's entries. A success must leave the served bytes, a failure the old ones. One
// ForecastServer, started in initTestCase(), lasts for the whole run, and a leading path segment
// such as "stall" or "huge" picks a fault. Steps that need another user or a private mount run in
// a child process and are judged by its exit code.
const QByteArray kOld("the archive that was there before");

QByteArray archiveBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) {
        // The byte depends on i * 7919 modulo 2048, so the pattern repeats every 2048 bytes; where
        // a misplaced run must show, unrepeatedBytes() is used instead. The product fits an int
        // for the 102400 bytes made here, but would overflow past about 271000.
        bytes[i] = static_cast<char>((i * 7919) >> 3);
    }
    return bytes;
}

// Bytes with no period: a run out of its place shows.
QByteArray unrepeatedBytes(int size) {
    QByteArray bytes(size, '\0');
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    std::mt19937 random(20240611);
    for (char& byte : bytes) {
        byte = static_cast<char>(random());
    }
    return bytes;
}

// Gives the permission bits with setuid, setgid and sticky. A path that stat() can't reach gives
// 0, which matches neither 0640 nor 0600, the modes expected below. Links are followed.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 0;
}

}  // namespace

// Makes the enum known to Qt's meta-type system for the "failure" columns of the test tables. The
// macro specializes a Qt template, so it has to stand outside any other namespace.
Q_DECLARE_METATYPE(update::DownloadFailure)

class TestDownloadFile final : public QObject {
    Q_OBJECT

  private:
    QTemporaryDir served_;
    // Declared after served_, so it is destroyed first and the folder it serves outlives it.
    std::unique_ptr<ForecastServer> server_;
    std::unique_ptr<QTemporaryDir> work_;
    // At 102400 bytes it is long enough for progressAndCancel() to stop at 8192 with most of the
    // body still to come.
    QByteArray archive_ = archiveBytes(100 * 1024);

    QString target() const { return work_->filePath(QStringLiteral("vardolin.rar")); }
    std::string address(const QString& path) const { return server_->url(path); }
    bool download(const std::string& address, const update::DownloadOptions& options = {}) {
        return failureOf(address, options) == update::DownloadFailure::None;
    }
    // Each download of the tests goes through here and ends at target(). download() keeps only
    // whether the result was None; a test that cares about the reason calls this directly.
    update::DownloadFailure failureOf(const std::string& address,
                                      const update::DownloadOptions& options = {}) {
        return update::DownloadFile(address, QFile::encodeName(target()).toStdString(), options)
            .failure;
    }

  private Q_SLOTS:
    void initTestCase() {
        QVERIFY(served_.isValid());
        QVERIFY(writeFixtureFile(served_.filePath(QStringLiteral("soft-windows/vardolin.rar")),
                                 archive_));
        server_ = std::make_unique<ForecastServer>(served_.path());
        QVERIFY2(server_->isRunning(), qPrintable(server_->errorString()));
    }
    // Qt Test calls init() and cleanup() around each data row, so a row starts with kOld in a
    // folder of its own, whatever the row before did to it.
    void init() {
        work_ = std::make_unique<QTemporaryDir>();
        QVERIFY(work_->isValid());
        QVERIFY(writeFixtureFile(target(), kOld));
    }
    void cleanup() { work_.reset(); }

    void redirects_data() {
        using update::DownloadFailure;
        QTest::addColumn<QString>("path");
        QTest::addColumn<DownloadFailure>("failure");
        QTest::newRow("to the archive")
            << "redirect/x?to=/soft-windows/vardolin.rar" << DownloadFailure::None;
        // This row and the next fail on the scheme of the redirect's target, the loop below on the
        // number of redirects, hence the two different failures.
        QTest::newRow("to a local file")
            << "redirect/x?to=file:///etc/hostname" << DownloadFailure::BadRedirect;
        QTest::newRow("to another protocol")
            << "redirect/x?to=ftp://127.0.0.1/a.rar" << DownloadFailure::BadRedirect;
        QTest::newRow("in a loop") << "redirect/loop" << DownloadFailure::TooManyRedirects;
    }
    void redirects() {
        QFETCH(QString, path);
        QFETCH(update::DownloadFailure, failure);
        QCOMPARE(failureOf(address(path)), failure);
        const bool saved = failure == update::DownloadFailure::None;
        QCOMPARE(contentOf(target()), saved ? archive_ : kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    // The body goes to the file in runs of 1 MiB: none lost, none twice, the tail too.
    void wholeBodyWhateverItsSize_data() {
        QTest::addColumn<int>("size");
        // An empty body is a success too: a file of 0 bytes has to take the place of kOld.
        QTest::newRow("empty") << 0;
        QTest::newRow("one byte") << 1;
        // Exactly one run, so nothing is left over for a tail.
        QTest::newRow("one run") << 1024 * 1024;
        // 3145735 bytes: three full runs and a tail of 7, which would be missing if only full runs
        // were written out.
        QTest::newRow("runs and a tail") << 3 * 1024 * 1024 + 7;
    }
    void wholeBodyWhateverItsSize() {
        QFETCH(int, size);
        const QString name = QStringLiteral("sizes/%1.rar").arg(size);
        const QByteArray body = unrepeatedBytes(size);
        QVERIFY(writeFixtureFile(served_.filePath(name), body));
        QVERIFY(download(address(name)));
        QCOMPARE(contentOf(target()).size(), body.size());
        // The sizes are compared first, so a failure here means bytes that are wrong or out of
        // place, not missing. QVERIFY keeps megabytes of random data out of the message.
        QVERIFY(contentOf(target()) == body);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    // Each way a server fails is told as what it is; the old archive stays.
    void serverFaults_data() {
        using update::DownloadFailure;
        QTest::addColumn<QString>("path");  // "down:" for a port where nothing listens
        QTest::addColumn<DownloadFailure>("failure");
        const QString archive = QStringLiteral("/soft-windows/vardolin.rar");
        QTest::newRow("not found") << "404" + archive << DownloadFailure::NotFound;
        QTest::newRow("cut short") << "break" + archive << DownloadFailure::Broken;
        QTest::newRow("stalled") << "stall" + archive + "?after=1000" << DownloadFailure::TimedOut;
        QTest::newRow("HTTP/0.9") << "http09" + archive << DownloadFailure::NotHttp;
        QTest::newRow("garbage") << "garbage" + archive << DownloadFailure::NotHttp;
        // Refused on its announced length: sent nothing, it would otherwise stall.
        QTest::newRow("1 TiB announced") << "huge" + archive << DownloadFailure::TooLarge;
        QTest::newRow("nobody there") << "down:" << DownloadFailure::CannotConnect;
    }
    void serverFaults() {
        QFETCH(QString, path);
        QFETCH(update::DownloadFailure, failure);
        update::DownloadOptions options;
        // The stalled row ends only through this limit, so a short one keeps the test quick.
        options.limits.stallTimeout = std::chrono::seconds(1);
        // The row counts on port 1 being closed. Ports below 1024 are by default out of reach of
        // ordinary users' programs, so one is unlikely to be listening there.
        const std::string url = path == QLatin1String("down:")
                                    ? std::string("http://127.0.0.1:1/soft-windows/vardolin.rar")
                                    : address(path);
        QCOMPARE(failureOf(url, options), failure);
        QCOMPARE(contentOf(target()), kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    // A body without end stops at the bound; the bound as built is the README's 512 MiB.
    void endlessBodyStopsAtTheBound() {
        // Checks the built-in bound by its value alone; the transfer below runs with 3 MiB
        // instead, so that the test need not move 512 MiB.
        QCOMPARE(update::downloadLimits().maxBodySize, std::int64_t{512} * 1024 * 1024);
        update::DownloadOptions options;
        options.limits.maxBodySize = std::int64_t{3} * 1024 * 1024;
        std::int64_t received = 0;
        options.progress = [&](std::int64_t now, std::int64_t) {
            received = now;
            return true;
        };
        QCOMPARE(failureOf(address(QStringLiteral("endless/soft-windows/vardolin.rar")), options),
                 update::DownloadFailure::TooLarge);
        // A loose ceiling: the last progress report may lie somewhat above the 3 MiB bound, but a
        // transfer that ignored it could run far past 64 MiB.
        QVERIFY2(received < std::int64_t{64} * 1024 * 1024, qPrintable(QString::number(received)));
        QCOMPARE(contentOf(target()), kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    // On a small file system (96 MiB) an endless archive stops while the margin is still free,
    // and the temporary file goes, giving the space back; an archive announced as larger than
    // what would leave the margin is refused before it comes (sent nothing, it would stall).
    void smallFileSystemKeepsItsMargin_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("endless") << "endless/soft-windows/vardolin.rar";
        // 50 * 1048576 = 52428800 bytes would fit into 96 MiB by themselves, so the refusal has to
        // come from the margin and not from the size alone.
        QTest::newRow("50 MiB announced") << "huge/soft-windows/vardolin.rar?length=52428800";
    }
    void smallFileSystemKeepsItsMargin() {
        QFETCH(QString, path);
        const std::string folder = QFile::encodeName(work_->path()).toStdString();
        const std::string url = address(path);
        update::DownloadOptions options;
        // An announced archive that was not refused would end at this limit with another failure,
        // and so as code 11, instead of hanging the test.
        options.limits.stallTimeout = std::chrono::seconds(5);
        // Kept apart from 0 and from the codes 10 to 13, so that a refused mount leads to a skip
        // and not to a failure.
        constexpr int kNoSetUp = 3;
        // The mount and all checks on it belong in the child, because the small file system is
        // visible only in its mount namespace. A QVERIFY in there would not fail the test in this
        // process, so each step returns a code of its own.
        const int result = exitCodeInChild([&] {
            if (!mountPrivateTmpfs(folder, "96m")) {
                return kNoSetUp;
            }
            // The new mount hides what init() wrote to the folder, so the old archive has to be
            // put there again.
            if (!writeFixtureFile(target(), kOld)) {
                return 10;
            }
            if (failureOf(url, options) != update::DownloadFailure::NoSpace) {
                return 11;
            }
            struct statvfs space {};
            // f_bavail counts the blocks open to ordinary users, in units of f_frsize bytes. The
            // free room alone does not prove that the temporary file is gone; the look at the
            // folder's entries below does.
            if (statvfs(folder.c_str(), &space) != 0 ||
                static_cast<std::int64_t>(space.f_bavail * space.f_frsize) <
                    update::kFreeSpaceMargin) {
                return 12;
            }
            if (contentOf(target()) != kOld ||
                entriesOf(work_->path()) != QStringList{QStringLiteral("vardolin.rar")}) {
                return 13;
            }
            return 0;
        });
        if (result == kNoSetUp) {
            QSKIP("no private mount of a small file system here (needs root)");
        }
        // 10: no fixture, 11: not refused for room, 12: margin not kept, 13: archive touched.
        QCOMPARE(result, 0);
    }

    void archiveNameIsAFolder() {
        QVERIFY(QFile::remove(target()));
        QVERIFY(QDir(work_->path()).mkdir(QStringLiteral("vardolin.rar")));
        // The number of the last connection, taken before and compared after: unchanged, it shows
        // that the folder in the archive's place was noticed without asking the server.
        const int mark = server_->lastConnection();
        QCOMPARE(failureOf(address(QStringLiteral("soft-windows/vardolin.rar"))),
                 update::DownloadFailure::IsFolder);
        QCOMPARE(server_->lastConnection(), mark);
    }

    void stalledTransferEndsAtTheStallLimit() {
        update::DownloadOptions options;
        options.limits.stallTimeout = std::chrono::seconds(1);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!download(address(QStringLiteral("stall/soft-windows/vardolin.rar?after=1000")),
                          options));
        // One second is the limit; the rest is slack for a busy machine.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QCOMPARE(contentOf(target()), kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    void progressAndCancel() {
        QList<std::int64_t> received;
        std::int64_t total = 0;
        update::DownloadOptions options;
        options.progress = [&](std::int64_t now, std::int64_t size) {
            // Reports made before any body bytes are left out, so total comes from a call during
            // the transfer.
            if (now > 0) {
                received << now;
                total = size;
            }
            // Returning false cancels: at 8191 bytes the transfer goes on, at 8192 it ends.
            return now < std::int64_t{8} * 1024;  // cancels once 8 KB have come
        };
        QElapsedTimer clock;
        clock.start();
        QVERIFY(!download(address(QStringLiteral("slow/soft-windows/vardolin.rar")), options));
        // The paced body would take six seconds.
        QVERIFY2(clock.elapsed() < 4000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!received.isEmpty());
        // Equal neighbours pass, so a count may be reported twice but may not fall back.
        QVERIFY(std::is_sorted(received.begin(), received.end()));
        // Though the transfer is cut off early, the total told is that of the whole archive,
        // 102400 bytes.
        QCOMPARE(total, std::int64_t{archive_.size()});
        QCOMPARE(contentOf(target()), kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
    }

    void replacedFileKeepsItsPermissions() {
        // With the usual mask of 022 a new file would get 0644, so 0640 afterwards shows that the
        // bits were carried over from the replaced file.
        QVERIFY(::chmod(QFile::encodeName(target()).constData(), 0640) == 0);
        QVERIFY(download(address(QStringLiteral("soft-windows/vardolin.rar"))));
        QCOMPARE(contentOf(target()), archive_);
        QCOMPARE(modeOf(target()), mode_t{0640});

        QVERIFY(QFile::remove(target()));
        // The mask belongs to the whole process. The result is kept in saved and checked only
        // after the mask is restored, since a failing QVERIFY returns at once. With 077, a new
        // file's 0666 becomes 0600.
        const mode_t mask = ::umask(077);
        const bool saved = download(address(QStringLiteral("soft-windows/vardolin.rar")));
        ::umask(mask);
        QVERIFY(saved);
        QCOMPARE(modeOf(target()), mode_t{0600});  // a new file as the process's mask allows
    }

    void symbolicLinkIsFollowed() {
        const QString stored = work_->filePath(QStringLiteral("store/archive.rar"));
        QVERIFY(writeFixtureFile(stored, kOld));
        QVERIFY(QFile::remove(target()));
        // The relative target is resolved from the link's own folder, so it leads to stored
        // whatever the working directory is.
        QVERIFY(QFile::link(QStringLiteral("store/archive.rar"), target()));
        QVERIFY(download(address(QStringLiteral("soft-windows/vardolin.rar"))));
        // A download that replaced the link with a plain file would also show the right content at
        // target(), so the link and the file behind it are both checked.
        QVERIFY(QFileInfo(target()).isSymLink());
        QCOMPARE(contentOf(stored), archive_);
    }

    // The archive is replaced as the settings file is: through a link to a file not there yet,
    // a killed download's temporary file removed, another owner's archive left to that owner.
    void danglingLinkStaleTemporaryAndOwner() {
        QVERIFY(QDir(work_->path()).mkdir(QStringLiteral("store")));
        QVERIFY(QFile::remove(target()));
        QVERIFY(QFile::link(QStringLiteral("store/archive.rar"), target()));
        // The leftover lies in the folder the link leads to, not beside the link, so it is found
        // only if the link is resolved before the cleaning up.
        const QString stale = work_->filePath(QStringLiteral("store/.archive.rar.new-Ab12Cd"));
        QVERIFY(writeFixtureFile(stale, "partial"));
        QVERIFY(download(address(QStringLiteral("soft-windows/vardolin.rar"))));
        const QString stored = work_->filePath(QStringLiteral("store/archive.rar"));
        QVERIFY(QFileInfo(target()).isSymLink());
        QCOMPARE(contentOf(stored), archive_);
        QCOMPARE(entriesOf(work_->filePath(QStringLiteral("store"))),
                 QStringList{QStringLiteral("archive.rar")});

        if (!permissionsApply()) {  // root may give the archive to another user
            // A file newly made by root would belong to root, so the ids compared below show that
            // the owner and group were handed on to the new archive.
            QVERIFY(::chown(QFile::encodeName(stored).constData(), kUnprivilegedUser,
                            kUnprivilegedUser) == 0);
            QVERIFY(download(address(QStringLiteral("soft-windows/vardolin.rar"))));
            QCOMPARE(QFileInfo(stored).ownerId(), uint{kUnprivilegedUser});
            QCOMPARE(QFileInfo(stored).groupId(), uint{kUnprivilegedUser});
        }
    }

    // Only a certificate that the system's trust store vouches for, valid and for the host asked,
    // brings the archive; with any other the old one stays, and the log says why.
    void httpsServers_data() { addCertificateRows("saved"); }
    void httpsServers() {
        QFETCH(QString, certificate);
        QFETCH(bool, saved);
        if (const QString reason = testCaMissingReason(); !reason.isEmpty()) {
            QSKIP(qPrintable(reason));
        }
        // Each row needs a server of its own, as the certificate is fixed when it starts. Its log
        // is new as well, so requestsAfter(0) covers the row's requests and no others.
        const ForecastServer server(served_.path(), testCertificate(certificate));
        QVERIFY2(server.isRunning(), qPrintable(server.errorString()));
        QLoggingCategory::setFilterRules(QStringLiteral("brisolt.net.info=true"));
        // Filter rules hold for the whole process; the guard clears them even when a failing check
        // leaves the function early.
        const auto rules = qScopeGuard([] { QLoggingCategory::setFilterRules(QString()); });
        if (!saved) {
            // Has to come before the download. Qt Test fails a row whose expected message does not
            // arrive, so this checks the log entry as well as hiding it; the info level enabled
            // above is needed for that.
            QTest::ignoreMessage(
                QtInfoMsg,
                QRegularExpression(QStringLiteral("^GET https://127\\.0\\.0\\.1.*certificate")));
        }
        QCOMPARE(download(server.url(QStringLiteral("soft-windows/vardolin.rar"))), saved);
        QCOMPARE(contentOf(target()), saved ? archive_ : kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
        // No request goes out over a connection that is not trusted.
        QVERIFY(server.lastConnection() > 0);
        // The connection checked above shows that the server was reached, so 0 requests mean that
        // the client gave up at the certificate.
        QCOMPARE(server.requestsAfter(0).size(), saved ? 1 : 0);
    }

    void unwritablePlaces_data() {
        QTest::addColumn<bool>("readOnlyFolder");
        QTest::newRow("folder") << true;
        QTest::newRow("archive") << false;
    }
    void unwritablePlaces() {
        if (!permissionsApply()) {
            // As root, the row runs itself again: "unwritablePlaces:folder" names one function and
            // one row. The new process goes through init() too, so the work folder belongs to the
            // unprivileged user, and it makes the checks below in place of this one.
            const QString name = QStringLiteral("unwritablePlaces:") + QTest::currentDataTag();
            QCOMPARE(runAsUnprivileged(name), 0);
            return;
        }
        QFETCH(bool, readOnlyFolder);
        const QByteArray path = QFile::encodeName(readOnlyFolder ? work_->path() : target());
        // 0555 lets the folder be read and entered, but no file be created in it. With 0444 the
        // folder would still allow a rename over the archive, so the download has to heed the
        // file's own bits.
        QVERIFY(::chmod(path.constData(), readOnlyFolder ? 0555 : 0444) == 0);
        const int mark = server_->lastConnection();
        QCOMPARE(failureOf(address(QStringLiteral("soft-windows/vardolin.rar"))),
                 update::DownloadFailure::NotWritable);
        QCOMPARE(contentOf(target()), kOld);
        QCOMPARE(entriesOf(work_->path()), QStringList{QStringLiteral("vardolin.rar")});
        // Found out before the transfer, not after it.
        QCOMPARE(server_->lastConnection(), mark);
        // Without write permission on the folder, cleanup() could not delete the archive inside
        // it.
        QVERIFY(::chmod(QFile::encodeName(work_->path()).constData(), 0755) == 0);
    }
};

// A QCoreApplication is enough here, so no display is needed. The main function made by this macro
// also reads the function and row name that runAsUnprivileged() passes to the re-run.
QTEST_GUILESS_MAIN(TestDownloadFile)
#include "test_download_file.moc"
