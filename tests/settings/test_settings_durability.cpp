// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file survives the worst moments of a write: the writer killed at any point, and
// a disk that fills up. The file is always the old one or the new one, whole.
#include <sched.h>
#include <sys/mman.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include "settings/ini_file.h"
#include "support/child_process.h"
#include "support/fixture_files.h"
#include "support/small_file_system.h"

namespace {

// Checks that a settings write replaces the file whole or leaves it alone. Both tests number their
// writes, so the expected bytes can be rebuilt from a number and compared exactly. One test forks
// writers and kills them at random moments, carrying the last number found in the file into the
// next round. The other writes to a nearly full private file system and reports through memory
// shared with its child.
constexpr char kOther[] = "[Other]\r\nx = 1\r\n";
constexpr int kKills = 150;
constexpr auto kKillLoopBound = std::chrono::seconds(40);
constexpr std::chrono::microseconds kLongestWait{4000};
// Differs from the 0 and 1 that the child's body otherwise returns, so a refused mount becomes a
// skip and not a failure.
constexpr int kNoSetUp = 3;

std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Write number n stores n as the country and its own locality, so that a country stored with
// another write's locality shows.
std::string localityOf(long n) {
    // Write 3 stores locality 22 and write 4 stores 29, so no two writes share a value.
    return std::to_string(n * 7 + 1);
}

QByteArray fileAfter(long n) {
    // kOther comes first and must come through every write unchanged, since the comparison covers
    // the whole file.
    return QByteArray(kOther) + "[FORM1]\r\nlistbox1ItemIndex=" + QByteArray::number(n) +
           "\r\nlistbox2ItemIndex=" + QByteArray::fromStdString(localityOf(n)) + "\r\n";
}

bool writeNumber(const std::string& file, long n) {
    return settings::writeProfileStrings(
        file, "FORM1",
        {{"listbox1ItemIndex", std::to_string(n)}, {"listbox2ItemIndex", localityOf(n)}});
}

// The same with a third key whose value makes the file as large as wanted.
QByteArray paddedFileAfter(long n, const std::string& padding) {
    return fileAfter(n) + "padding=" + QByteArray::fromStdString(padding) + "\r\n";
}

bool writePadded(const std::string& file, long n, const std::string& padding) {
    return settings::writeProfileStrings(file, "FORM1",
                                         {{"listbox1ItemIndex", std::to_string(n)},
                                          {"listbox2ItemIndex", localityOf(n)},
                                          {"padding", padding}});
}

// The number whose whole file this is, or -1.
long numberIn(const QByteArray& content) {
    static const QRegularExpression country(QStringLiteral("listbox1ItemIndex=(\\d+)\r\n"));
    const auto match = country.match(QString::fromLatin1(content));
    if (!match.hasMatch()) {
        return -1;
    }
    const long n = match.captured(1).toLong();
    // Finding a number is not enough: the file is rebuilt from it and compared byte for byte.
    // Country 5 needs locality 36; with 29, left from write 4, the result is -1.
    return content == fileAfter(n) ? n : -1;
}

int temporariesIn(const QString& folder) {
    return static_cast<int>(
        entriesOf(folder)
            .filter(QRegularExpression(QStringLiteral("^\\.setings\\.ini\\.new-")))
            .size());
}

// Lives in memory shared by two processes, so the message is an array inside the struct; a pointer
// into the child's heap would mean nothing to the parent.
struct DiskFullCounts {
    int attempts = 0;
    int written = 0;
    int refused = 0;
    char failure[256] = {};
};

}  // namespace

class SettingsDurabilityTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void killedWriterLeavesOldOrNewFile();
    void fullDiskLeavesOldOrNewFile();
};

void SettingsDurabilityTest::killedWriterLeavesOldOrNewFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    const std::string path = local(file);
    QVERIFY(overwriteFile(file, fileAfter(0)));
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<long> wait(0, kLongestWait.count());

    long stored = 0;
    int kills = 0;
    int firstWriteKept = 0;  // killed in its second write
    int laterWriteKept = 0;
    int leftTemporary = 0;
    const QDeadlineTimer bound(kKillLoopBound);
    while (kills < kKills && !bound.hasExpired()) {
        int ready[2];
        QCOMPARE(pipe2(ready, O_CLOEXEC), 0);
        std::fflush(nullptr);
        const pid_t writer = fork();
        QVERIFY(writer >= 0);
        if (writer == 0) {
            close(ready[0]);
            // One write whole first, then writes until the kill, each the next number.
            for (long n = stored + 1;; ++n) {
                // A failed write ends the child by a normal exit, which the parent tells apart
                // from death by SIGKILL.
                if (!writeNumber(path, n)) {
                    _exit(1);
                }
                // The byte goes out once, after the first write has returned. From then on the
                // file must hold at least stored + 1, which the parent's check relies on.
                if (n == stored + 1 && ::write(ready[1], "w", 1) != 1) {
                    _exit(2);
                }
            }
        }
        // With the parent's copy of the write end closed, a writer that exits early hangs up the
        // pipe and poll returns at once instead of after 10 s.
        close(ready[1]);
        pollfd started{ready[0], POLLIN, 0};
        const bool running = poll(&started, 1, 10000) == 1;
        close(ready[0]);
        // A random wait of 0 to 4000 microseconds spreads the kills over different points of a
        // write.
        std::this_thread::sleep_for(std::chrono::microseconds(wait(random)));
        kill(writer, SIGKILL);
        int status = 0;
        QCOMPARE(waitpid(writer, &status, 0), writer);
        // poll also returns 1 on a hangup, so the wait status has to show that the writer was
        // still alive when the signal came.
        QVERIFY2(running && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL,
                 "the writer failed before it was killed");
        ++kills;

        const QByteArray content = contentOf(file);
        const long now = numberIn(content);
        // A torn or mixed file gives -1 and fails here too, as stored is never below 0.
        QVERIFY2(now > stored, content.constData());
        // Compared before stored moves on. With stored at 10, a file holding 11 counts as the
        // first write and one holding 13 as a later one; the next writer then starts at 14.
        now == stored + 1 ? ++firstWriteKept : ++laterWriteKept;
        stored = now;
        leftTemporary += temporariesIn(dir.path()) > 0 ? 1 : 0;
        // A kill may leave its own temporary file, but those of earlier kills must not pile up.
        QVERIFY(temporariesIn(dir.path()) <= 1);
    }
    // The time bound can end the loop before kKills, but fewer than 100 kills prove too little.
    QVERIFY(kills >= 100);
    const int temporariesBefore = temporariesIn(dir.path());
    QVERIFY(writeNumber(path, stored + 1));
    QCOMPARE(contentOf(file), fileAfter(stored + 1));
    // One undisturbed write must also clear away what the last kill left behind.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
    qInfo(
        "%d kills, %ld writes done in all: each time one write's whole file, the writer's first "
        "%d times, a later one's %d times; %d kills left a temporary file, %d there before the "
        "next write, none after it",
        kills, stored, firstWriteKept, laterWriteKept, leftTemporary, temporariesBefore);
}

void SettingsDurabilityTest::fullDiskLeavesOldOrNewFile() {
    QTemporaryDir dir;
    const std::string folder = local(dir.path());
    // MAP_SHARED lets the parent see what the forked child counts; ordinary memory would be copied
    // at the fork and the counts lost.
    auto* counts =
        static_cast<DiskFullCounts*>(mmap(nullptr, sizeof(DiskFullCounts), PROT_READ | PROT_WRITE,
                                          MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    QVERIFY(counts != MAP_FAILED);
    *counts = DiskFullCounts{};

    // A small file system of its own, mounted where only this child sees it.
    const int result = exitCodeInChild([&]() -> int {
        if (!mountPrivateTmpfs(folder, "256k")) {
            return kNoSetUp;
        }
        const QString root = QString::fromStdString(folder);
        const QString file = root + QStringLiteral("/setings.ini");
        const std::string path = local(file);
        const auto failed = [&](const char* what, const QByteArray& content) {
            // The content is cut to 120 bytes to keep the message short, and snprintf ends it
            // within the array.
            std::snprintf(counts->failure, sizeof counts->failure, "attempt %d: %s: %.120s",
                          counts->attempts, what, content.constData());
            return 1;
        };
        QByteArray expected = paddedFileAfter(0, {});
        if (!overwriteFile(file, expected)) {
            return failed("no first file", {});
        }
        FileSystemFiller filler(folder);
        for (int step = 0; step < 64 && filler.size() > 0; ++step) {
            ++counts->attempts;
            // Sizes jump about below 20000 bytes: step 11 gives 19063 and step 12 gives 796, so
            // the file both grows and shrinks.
            const std::string padding(static_cast<std::size_t>(step * 1733 % 20000), 'p');
            // Cleared so that an ENOSPC left from an earlier call is not taken for this write's
            // reason.
            errno = 0;
            if (writePadded(path, step + 1, padding)) {
                ++counts->written;
                // Changes only after a successful write; after a refused one the comparison below
                // still wants the old file.
                expected = paddedFileAfter(step + 1, padding);
            } else if (errno == ENOSPC) {
                ++counts->refused;
            } else {
                return failed(std::strerror(errno), {});
            }
            const QByteArray content = contentOf(file);
            if (content != expected) {
                return failed("neither the old file nor the new one", content);
            }
            // A refused write must remove its temporary file as well, or it would go on taking up
            // the scarce space.
            if (entriesOf(root) !=
                QStringList{QStringLiteral("filler"), QStringLiteral("setings.ini")}) {
                return failed("a temporary file stayed", entriesOf(root).join(' ').toUtf8());
            }
            if (!filler.giveBack(1024)) {
                return failed("filler not shortened", {});
            }
        }
        return 0;
    });

    if (result == kNoSetUp) {
        // QSKIP returns from the test, so the mapping is released first.
        munmap(counts, sizeof(DiskFullCounts));
        QSKIP("no private mount of a small file system here (needs root)");
    }
    const DiskFullCounts seen = *counts;
    munmap(counts, sizeof(DiskFullCounts));
    QVERIFY2(result == 0, seen.failure);
    // Both outcomes must occur, or the run never crossed the edge between too little space and
    // enough.
    QVERIFY(seen.written > 0 && seen.refused > 0);
    qInfo(
        "%d writes on a full 256 KiB file system: %d written, %d refused for want of space, "
        "the file old or new and whole after each",
        seen.attempts, seen.written, seen.refused);
}

QTEST_GUILESS_MAIN(SettingsDurabilityTest)
#include "test_settings_durability.moc"
