// SPDX-License-Identifier: GPL-3.0-or-later
#include "catalogue/catalogue.h"

#include <QByteArrayList>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <thread>

#include "support/unprivileged.h"

using namespace std::chrono_literals;
using namespace Qt::StringLiterals;

namespace {

// "Москва" in the Windows Cyrillic code page: not valid UTF-8.
const QByteArray kCp1251Name("\xcc\xee\xf1\xea\xe2\xe0");
// The longest wait for one read. The failure messages of the tests name the 15 s in words, so a
// change here means changing those strings too.
constexpr auto kHangBound = 15s;

// Writes until the whole array is out, since write() may take just part of it. Empty content
// returns true without a write, which is how an empty playlist comes about.
bool writeAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written =
            write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
        // An interrupted write isn't a failure. It gives -1, which the max() below turns into 0
        // bytes of progress, so the loop tries the same bytes again.
        if (written < 0 && errno != EINTR) {
            return false;
        }
        done += std::max<ssize_t>(written, 0);
    }
    return true;
}

// Makes each folder above the last name of the path, which itself stays unmade:
// "/tmp/x/data/Россия/Москва.m3u" makes "/tmp", "/tmp/x" and so on down to "Россия". The search
// starts at 1 to skip the root's slash. Results are ignored because most of these folders exist
// already; a folder that really couldn't be made shows when the entry itself fails.
void makeParents(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1); slash > 0; slash = path.indexOf('/', slash + 1)) {
        mkdir(path.left(slash).constData(), 0755);
    }
}

// Leaves a socket's name in the file system. bind() creates the name and closing the descriptor
// doesn't remove it, so the entry stays, with nobody listening.
bool makeSocket(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path is a small fixed array. A path that exactly fills it is refused too, so that a zero
    // byte from the cleared structure still ends the copied name.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    // If socket() failed, fd is -1 and bind() fails as well, so both failures come out as false.
    const bool bound = bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return bound;
}

// Makes the file, or empties one already there, and writes the content by its length, so zero
// bytes inside it are kept.
bool makeFile(const QByteArray& path, const QByteArray& content) {
    const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = fd >= 0 && writeAll(fd, content);
    // close() stands before written so that the descriptor is closed after a failed write too; its
    // own failure counts as well.
    return fd >= 0 && close(fd) == 0 && written;
}

// One entry below the catalogue folder, parents made as needed: "d:path" a folder,
// "f:path|content" a file, "l:path|target" a symbolic link, "p:path" a FIFO, "s:path" a socket.
bool makeEntry(const QByteArray& catalogue, const QByteArray& entry) {
    // Skips the kind letter and the colon.
    const QByteArray described = entry.mid(2);
    // The first bar divides the entry, so a path can't hold one but a file's content can.
    // "f:Беларусь|Минск.m3u" gives the path "Беларусь" and the content "Минск.m3u"; a folder has
    // no bar and an empty extra.
    const qsizetype bar = described.indexOf('|');
    const QByteArray path = catalogue + '/' + (bar < 0 ? described : described.left(bar));
    const QByteArray extra = bar < 0 ? QByteArray() : described.mid(bar + 1);
    makeParents(path);
    switch (entry.at(0)) {
        // Fails if the folder is there already, for example as the parent made for an earlier
        // entry, so a folder has to come before what it holds.
        case 'd':
            return mkdir(path.constData(), 0755) == 0;
        case 'f':
            return makeFile(path, extra);
        // The target is stored as written and resolved from the link's own folder:
        // "l:Россия/Ссылка.m3u|Папка.m3u" leads to "Россия/Папка.m3u". It needn't exist, which
        // allows dangling links and links to themselves.
        case 'l':
            return symlink(extra.constData(), path.constData()) == 0;
        case 'p':
            return mkfifo(path.constData(), 0644) == 0;
        case 's':
            return makeSocket(path);
        default:
            return false;
    }
}

// Makes the entries in the order given and stops at the first that fails, so that a test doesn't
// run on half a catalogue.
bool makeEntries(const QByteArray& catalogue, const QByteArrayList& entries) {
    for (const QByteArray& entry : entries) {
        if (!makeEntry(catalogue, entry)) {
            // Cut to 200 bytes because some entries carry file contents of tens or hundreds of
            // kilobytes.
            qWarning("could not make %s: %s", entry.left(200).constData(), std::strerror(errno));
            return false;
        }
    }
    return true;
}

// Order-free and unambiguous for empty names: {"", "x"} is "<><x>".
QByteArray listed(const QByteArrayList& names) {
    // Sorted in a copy, with duplicates kept: two playlists that both shorten to "Москва" must
    // show as "<Москва><Москва>", and losing one of them fails the comparison.
    QByteArrayList sorted = names;
    std::sort(sorted.begin(), sorted.end());
    QByteArray text;
    for (const QByteArray& name : sorted) {
        text += '<' + name + '>';
    }
    return text;
}

// Brings the catalogue's own results into the same form as the expected lists. Bytes are copied
// without decoding, so names that aren't UTF-8 compare exactly.
QByteArray listed(const std::vector<std::string>& names) {
    QByteArrayList list;
    for (const std::string& name : names) {
        list.append(QByteArray::fromStdString(name));
    }
    return listed(list);
}

// What came of one read. A default-made value, with returned false, stands for a read that didn't
// finish in time; its text is empty, just like that of a successful read of an empty first line,
// so returned has to be checked first.
struct ReadOutcome final {
    bool returned = false;
    bool failed = false;
    // The number carried by the exception; 0 after a successful read.
    int errorNumber = 0;
    QByteArray text;  // the address, or the error's text
};

// Turns the read's two ways out, a value or a PlaylistError, into one ReadOutcome. Other
// exceptions pass through. The catalogue comes first here but last in ReadForecastAddress; all
// three are strings, so the compiler wouldn't notice a swap.
ReadOutcome readNow(const std::string& catalogue, const std::string& country,
                    const std::string& playlist) {
    try {
        return {true, false, 0,
                QByteArray::fromStdString(
                    catalogue::ReadForecastAddress(country, playlist, catalogue))};
    } catch (const catalogue::PlaylistError& error) {
        return {true, true, error.errorNumber(), QByteArray(error.what())};
    }
}

// A read that blocks (a FIFO opened the ordinary way) fails the test instead of hanging it; the
// stuck thread is left behind, detached.
ReadOutcome readWithinBound(const QByteArray& catalogue, const QByteArray& country,
                            const QByteArray& playlist) {
    // The lambda owns copies of the three strings and the thread shares ownership of the task,
    // because a stuck read outlives this call and the test's members. References to either would
    // dangle.
    auto task = std::make_shared<std::packaged_task<ReadOutcome()>>(
        [catalogue = catalogue.toStdString(), country = country.toStdString(),
         playlist = playlist.toStdString()] { return readNow(catalogue, country, playlist); });
    // The future comes from a packaged_task and not from std::async, whose future would wait for
    // the thread in its destructor and so hang the test after all.
    std::future<ReadOutcome> outcome = task->get_future();
    std::thread([task] { (*task)(); }).detach();
    if (outcome.wait_for(kHangBound) != std::future_status::ready) {
        return {};
    }
    // Also rethrows whatever readNow didn't catch, here in the test's own thread.
    return outcome.get();
}

// Puts both results into one text, so that a single expected column serves addresses and errors: a
// missing file reads "error 2 File not found", a success just the address.
QByteArray describe(const ReadOutcome& outcome) {
    return outcome.failed ? "error " + QByteArray::number(outcome.errorNumber) + ' ' + outcome.text
                          : outcome.text;
}

}  // namespace

// Tests listing and reading against real entries in a temporary folder. Qt Test calls each slot
// once for every row of its "_data" partner, with init() before and cleanup() after each row, so
// no row sees the entries of another.
class TestCatalogue final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void init();
    void cleanup();

    void listCountries_data();
    void listCountries();
    void listLocalities_data();
    void listLocalities();
    void readAddress_data();
    void readAddress();
    void readErrors_data();
    void readErrors();
    void hugePlaylistWithoutLineEnd();
    void pathLength_data();
    void pathLength();
    void withoutCatalogue_data();
    void withoutCatalogue();
    void permissions_data();
    void permissions();
    void errorTexts_data();
    void errorTexts();

  private:
    // Held by pointer so that every row gets a new folder.
    std::unique_ptr<QTemporaryDir> root_;
    // Path of the catalogue as bytes, not as a QString, since names below it may not be valid
    // UTF-8. It is a subfolder of root_, which leaves room beside it for entries that must lie
    // outside the catalogue yet go away with root_.
    QByteArray catalogue_;
};

void TestCatalogue::init() {
    root_ = std::make_unique<QTemporaryDir>();
    QVERIFY(root_->isValid());
    catalogue_ = QFile::encodeName(root_->path()) + "/data";
    QCOMPARE(mkdir(catalogue_.constData(), 0755), 0);
}

void TestCatalogue::cleanup() {
    // QTemporaryDir leaves names behind that aren't UTF-8.
    std::error_code ignored;
    // Works on raw bytes and so finds those names. Links are removed and not followed, so the one
    // to /dev/zero is no trouble. The error_code form reports failure without throwing out of the
    // slot.
    std::filesystem::remove_all(QFile::encodeName(root_->path()).toStdString(), ignored);
    root_.reset();
}

void TestCatalogue::listCountries_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("empty catalogue") << QByteArrayList{} << QByteArrayList{};
    // A plain file counts as a country here: what decides is the name, not the kind of entry.
    QTest::newRow("folders and files without a dot")
        << QByteArrayList{"d:Россия", "f:Беларусь|", "d:Казахстан"}
        << QByteArrayList{"Россия", "Беларусь", "Казахстан"};
    // A dot at any place rules a name out, at the start and the end as well as in the middle.
    QTest::newRow("names with a dot are no country")
        << QByteArrayList{"d:Россия",      "d:Новая.Зеландия", "f:setings.ini|[FORM1]\n",
                          "f:readme.txt|", "d:Россия.",        "d:.Россия"}
        << QByteArrayList{"Россия"};
    QTest::newRow("hidden names start with a dot")
        << QByteArrayList{"d:.hidden", "f:.profile|", "d:Видимая"} << QByteArrayList{"Видимая"};
    // "Обрыв" points to nothing and is still listed, so a listing must not depend on following
    // links.
    QTest::newRow("entries of every kind")
        << QByteArrayList{"d:Папка", "f:Файл|",        "p:Труба",
                          "s:Сокет", "l:Ссылка|Папка", "l:Обрыв|нет-такой"}
        << QByteArrayList{"Папка", "Файл", "Труба", "Сокет", "Ссылка", "Обрыв"};
    // Decoding to Unicode and back would replace the invalid bytes, and the folder could then no
    // longer be opened by the name listed.
    QTest::newRow("name in another encoding keeps its bytes")
        << QByteArrayList{"d:" + kCp1251Name, "d:Россия"} << QByteArrayList{kCp1251Name, "Россия"};
}

void TestCatalogue::listCountries() {
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArrayList, expected);
    QVERIFY(makeEntries(catalogue_, entries));

    QCOMPARE(listed(catalogue::ListCountries(catalogue_.toStdString())), listed(expected));
}

void TestCatalogue::listLocalities_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QByteArrayList>("expected");

    QTest::newRow("playlists") << QByteArrayList{"f:Россия/Москва.m3u|", "f:Россия/Тверь.m3u|"}
                               << QByteArray("Россия") << QByteArrayList{"Москва", "Тверь"};
    QTest::newRow("ending in any letter case")
        << QByteArrayList{"f:Россия/Казань.M3U|", "f:Россия/Сочи.M3u|", "f:Россия/Ухта.m3U|"}
        << QByteArray("Россия") << QByteArrayList{"Казань", "Сочи", "Ухта"};
    // The name ends at its first dot, not at the ending: "Санкт.Петербург.m3u" becomes "Санкт".
    // "Москва.m3u" and "Москва.old.m3u" both become "Москва", and both stay in the list.
    QTest::newRow("cut at the first dot")
        << QByteArrayList{"f:Россия/Санкт.Петербург.m3u|", "f:Россия/Москва.m3u|",
                          "f:Россия/Москва.old.m3u|"}
        << QByteArray("Россия") << QByteArrayList{"Санкт", "Москва", "Москва"};
    // With the dot in front nothing is left before it, so ".m3u" and ".Орёл.m3u" each give an
    // empty name instead of being skipped.
    QTest::newRow("hidden playlists give empty names")
        << QByteArrayList{"f:Россия/.m3u|", "f:Россия/.Орёл.m3u|", "f:Россия/Орёл.m3u|"}
        << QByteArray("Россия") << QByteArrayList{"", "", "Орёл"};
    QTest::newRow("entries of every kind")
        << QByteArrayList{"d:Россия/Папка.m3u", "p:Россия/Труба.m3u", "s:Россия/Сокет.m3u",
                          "l:Россия/Ссылка.m3u|Папка.m3u"}
        << QByteArray("Россия") << QByteArrayList{"Папка", "Труба", "Сокет", "Ссылка"};
    // Near misses: no dot before the letters, something after the ending, or a letter too few.
    QTest::newRow("other endings")
        << QByteArrayList{"f:Россия/readme.txt|", "f:Россия/m3u|",          "f:Россия/Омскm3u|",
                          "f:Россия/Омск.m3u8|",  "f:Россия/Омск.m3u.bak|", "f:Россия/Омск.m3|"}
        << QByteArray("Россия") << QByteArrayList{};
    QTest::newRow("name in another encoding keeps its bytes")
        << QByteArrayList{"f:" + kCp1251Name + "/" + kCp1251Name + ".m3u|"} << kCp1251Name
        << QByteArrayList{kCp1251Name};
    // "Россия.m3u" lies in the catalogue folder itself and must not appear among a country's
    // playlists.
    QTest::newRow("only the chosen country")
        << QByteArrayList{"f:Россия/Москва.m3u|", "f:Беларусь/Минск.m3u|", "f:Россия.m3u|"}
        << QByteArray("Беларусь") << QByteArrayList{"Минск"};
    QTest::newRow("empty country folder")
        << QByteArrayList{"d:Россия"} << QByteArray("Россия") << QByteArrayList{};
    // Listing a file as if it were a folder gives an empty list and no exception, and its content
    // isn't taken for names. The missing folder below behaves the same.
    QTest::newRow("country that is a file")
        << QByteArrayList{"f:Беларусь|Минск.m3u"} << QByteArray("Беларусь") << QByteArrayList{};
    QTest::newRow("missing country folder")
        << QByteArrayList{"f:Россия/Москва.m3u|"} << QByteArray("Беларусь") << QByteArrayList{};
}

void TestCatalogue::listLocalities() {
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, country);
    QFETCH(QByteArrayList, expected);
    QVERIFY(makeEntries(catalogue_, entries));

    QCOMPARE(listed(catalogue::ListLocalities(country.toStdString(), catalogue_.toStdString())),
             listed(expected));
}

void TestCatalogue::readAddress_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("playlist");  // country/playlist name
    QTest::addColumn<QByteArray>("expected");

    const QByteArray url("http://127.0.0.1/moscow0.mp3");
    // Longer than one read, within the bound.
    const QByteArray longLine(40000, 'a');
    // 65536 bytes, the longest first line that is accepted. The rows below test it from both
    // sides.
    const QByteArray bound(qsizetype{64} * 1024, 'a');
    // In the form describe() gives an error, so these rows fit the same column as the addresses.
    const QByteArray tooLong = "error " + QByteArray::number(EFBIG) + ' ' +
                               "Слишком длинная первая строка плейлиста: более 64 КБ";

    QTest::newRow("line feed") << QByteArrayList{"f:Россия/Москва.m3u|" + url + "\nsecond\n"}
                               << QByteArray("Россия/Москва.m3u") << url;
    QTest::newRow("no line end") << QByteArrayList{"f:Россия/Москва.m3u|" + url}
                                 << QByteArray("Россия/Москва.m3u") << url;
    QTest::newRow("CR LF") << QByteArrayList{"f:Россия/Москва.m3u|" + url + "\r\nsecond\r\n"}
                           << QByteArray("Россия/Москва.m3u") << url;
    // Carriage returns are dropped wherever they stand, and the text on both sides is joined.
    QTest::newRow("CR alone ends no line")
        << QByteArrayList{"f:Россия/Москва.m3u|one\rtwo\r\rthree\r"}
        << QByteArray("Россия/Москва.m3u") << QByteArray("onetwothree");
    QTest::newRow("Ctrl+Z ends the line")
        << QByteArrayList{"f:Россия/Москва.m3u|" + url + "\x1a" + "rest\n"}
        << QByteArray("Россия/Москва.m3u") << url;
    QTest::newRow("Ctrl+Z first") << QByteArrayList{"f:Россия/Москва.m3u|\x1a" + url}
                                  << QByteArray("Россия/Москва.m3u") << QByteArray();
    QTest::newRow("empty file") << QByteArrayList{"f:Россия/Москва.m3u|"}
                                << QByteArray("Россия/Москва.m3u") << QByteArray();
    QTest::newRow("empty first line") << QByteArrayList{"f:Россия/Москва.m3u|\r\n" + url}
                                      << QByteArray("Россия/Москва.m3u") << QByteArray();
    QTest::newRow("blanks kept") << QByteArrayList{"f:Россия/Москва.m3u|  \t" + url + " \t \n"}
                                 << QByteArray("Россия/Москва.m3u") << "  \t" + url + " \t ";
    QTest::newRow("header line first")
        << QByteArrayList{"f:Россия/Москва.m3u|#EXTM3U\n" + url + "\n"}
        << QByteArray("Россия/Москва.m3u") << QByteArray("#EXTM3U");
    // The length 5 is given because the array holds a zero byte; without it the QByteArray would
    // end after "a".
    QTest::newRow("other bytes kept")
        << QByteArrayList{"f:Россия/Москва.m3u|" + QByteArray("a\0b\x1b\xff", 5) + "\n"}
        << QByteArray("Россия/Москва.m3u") << QByteArray("a\0b\x1b\xff", 5);
    QTest::newRow("line longer than any buffer")
        << QByteArrayList{"f:Россия/Москва.m3u|" + longLine + "\r\nnext"}
        << QByteArray("Россия/Москва.m3u") << longLine;
    // The line feed isn't counted: 65536 bytes before it are still accepted.
    QTest::newRow("first line of 64 KiB")
        << QByteArrayList{"f:Россия/Москва.m3u|" + bound + "\nnext"}
        << QByteArray("Россия/Москва.m3u") << bound;
    QTest::newRow("64 KiB up to the file's end") << QByteArrayList{"f:Россия/Москва.m3u|" + bound}
                                                 << QByteArray("Россия/Москва.m3u") << bound;
    // 65535 letters and the CR make exactly 65536 bytes, so the line is accepted and comes back
    // without the CR, 65535 bytes long.
    QTest::newRow("64 KiB with the CR of CR LF")
        << QByteArrayList{"f:Россия/Москва.m3u|" + bound.left(bound.size() - 1) + "\r\n"}
        << QByteArray("Россия/Москва.m3u") << bound.left(bound.size() - 1);
    QTest::newRow("one byte more") << QByteArrayList{"f:Россия/Москва.m3u|" + bound + "a\n"}
                                   << QByteArray("Россия/Москва.m3u") << tooLong;
    QTest::newRow("one byte more up to the file's end")
        << QByteArrayList{"f:Россия/Москва.m3u|" + bound + "a"} << QByteArray("Россия/Москва.m3u")
        << tooLong;
    // The bound applies to the bytes before CRs are dropped: 65536 letters and one CR are 65537
    // bytes and are refused, although the remaining text would fit.
    QTest::newRow("carriage returns count")
        << QByteArrayList{"f:Россия/Москва.m3u|" + bound + "\r\n"}
        << QByteArray("Россия/Москва.m3u") << tooLong;
    QTest::newRow("line far past the bound")
        << QByteArrayList{"f:Россия/Москва.m3u|" + QByteArray(300000, 'a') + "\r\nnext"}
        << QByteArray("Россия/Москва.m3u") << tooLong;
    // The caller asks with ".m3u" and gets the file ending in ".M3U", so a playlist listed in
    // spite of its capitals can also be read.
    QTest::newRow("ending written in capitals")
        << QByteArrayList{"f:Россия/Казань.M3U|" + url} << QByteArray("Россия/Казань.m3u") << url;
    // Both spellings exist side by side; the one asked for exactly wins, whatever order the files
    // were made in.
    QTest::newRow("lower-case ending first")
        << QByteArrayList{"f:Россия/Ухта.M3U|upper", "f:Россия/Ухта.m3u|lower"}
        << QByteArray("Россия/Ухта.m3u") << QByteArray("lower");
    // The two files share the listed name "Москва", and reading it gives the file whose whole stem
    // is that name.
    QTest::newRow("cut name reads the uncut one")
        << QByteArrayList{"f:Россия/Москва.m3u|plain", "f:Россия/Москва.old.m3u|old"}
        << QByteArray("Россия/Москва.m3u") << QByteArray("plain");
    QTest::newRow("hidden playlist of the empty name")
        << QByteArrayList{"f:Россия/.m3u|" + url} << QByteArray("Россия/.m3u") << url;
    QTest::newRow("link to a file")
        << QByteArrayList{"f:Россия/Москва.m3u|" + url, "l:Россия/Столица.m3u|Москва.m3u"}
        << QByteArray("Россия/Столица.m3u") << url;
    QTest::newRow("names in another encoding")
        << QByteArrayList{"f:" + kCp1251Name + "/" + kCp1251Name + ".m3u|" + url}
        << kCp1251Name + "/" + kCp1251Name + ".m3u" << url;
}

void TestCatalogue::readAddress() {
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, playlist);
    QFETCH(QByteArray, expected);
    QVERIFY(makeEntries(catalogue_, entries));
    // Splits at the first slash: "Россия/Москва.m3u" gives the country "Россия" and the playlist
    // "Москва.m3u".
    const qsizetype slash = playlist.indexOf('/');

    const ReadOutcome outcome =
        readWithinBound(catalogue_, playlist.left(slash), playlist.mid(slash + 1));
    // Must come before the comparison: a read that timed out has an empty text and would pass the
    // rows that expect an empty address.
    QVERIFY2(outcome.returned, "the read did not return within 15 s");
    QCOMPARE(describe(outcome), expected);
}

void TestCatalogue::readErrors_data() {
    QTest::addColumn<QByteArrayList>("entries");
    QTest::addColumn<QByteArray>("country");
    QTest::addColumn<QByteArray>("playlist");
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QByteArray>("text");

    const QByteArray notFound("File not found");
    const QByteArray invalid("Invalid filename");
    const QByteArray denied("File access denied");

    QTest::newRow("missing file") << QByteArrayList{"f:Россия/Тверь.m3u|x"} << QByteArray("Россия")
                                  << QByteArray("Москва.m3u") << 2 << notFound;
    // The list shows this file as "Санкт", but the read doesn't search for a longer name that
    // begins so.
    QTest::newRow("only the uncut name is read")
        << QByteArrayList{"f:Россия/Санкт.Петербург.m3u|x"} << QByteArray("Россия")
        << QByteArray("Санкт.m3u") << 2 << notFound;
    // The stem has to match letter for letter, even though a differently written ending is
    // accepted.
    QTest::newRow("only the ending's case is ignored")
        << QByteArrayList{"f:Россия/КАЗАНЬ.M3U|x"} << QByteArray("Россия")
        << QByteArray("Казань.m3u") << 2 << notFound;
    QTest::newRow("link to nothing")
        << QByteArrayList{"l:Россия/Москва.m3u|нет.m3u"} << QByteArray("Россия")
        << QByteArray("Москва.m3u") << 2 << notFound;
    // Number 3 is for a missing folder on the way to the file, 2 for a file missing from an
    // existing folder.
    QTest::newRow("missing country folder")
        << QByteArrayList{"f:Россия/Москва.m3u|x"} << QByteArray("Беларусь")
        << QByteArray("Минск.m3u") << 3 << invalid;
    QTest::newRow("country that is a file")
        << QByteArrayList{"f:Беларусь|x"} << QByteArray("Беларусь") << QByteArray("Минск.m3u") << 3
        << invalid;
    QTest::newRow("folder named like a playlist")
        << QByteArrayList{"d:Россия/Москва.m3u"} << QByteArray("Россия") << QByteArray("Москва.m3u")
        << 5 << denied;
    // The folder is found just by trying the other spelling of the ending, so the check of the
    // entry's kind has to cover that second try too.
    QTest::newRow("folder with the ending in capitals")
        << QByteArrayList{"d:Россия/Москва.M3U"} << QByteArray("Россия") << QByteArray("Москва.m3u")
        << 5 << denied;
    // An ordinary open of a FIFO for reading waits until somebody opens it for writing, which
    // nobody does here. The refusal must come without that wait.
    QTest::newRow("FIFO") << QByteArrayList{"p:Россия/Москва.m3u"} << QByteArray("Россия")
                          << QByteArray("Москва.m3u") << 5 << denied;
    QTest::newRow("link to a FIFO")
        << QByteArrayList{"p:Россия/труба", "l:Россия/Москва.m3u|труба"} << QByteArray("Россия")
        << QByteArray("Москва.m3u") << 5 << denied;
    QTest::newRow("socket") << QByteArrayList{"s:Россия/Москва.m3u"} << QByteArray("Россия")
                            << QByteArray("Москва.m3u") << 5 << denied;
    // /dev/zero gives zero bytes without end and no line feed. It is refused for its kind, with 5,
    // and not for its length, with EFBIG.
    QTest::newRow("device without end")
        << QByteArrayList{"l:Россия/Москва.m3u|/dev/zero"} << QByteArray("Россия")
        << QByteArray("Москва.m3u") << 5 << denied;
    // The link points to itself, so the system reports ELOOP. That has no text of its own, and the
    // system's number appears both as the error number and in the message.
    QTest::newRow("other system error")
        << QByteArrayList{"l:Россия/Москва.m3u|Москва.m3u"} << QByteArray("Россия")
        << QByteArray("Москва.m3u") << ELOOP << "I/O error " + QByteArray::number(ELOOP);
}

void TestCatalogue::readErrors() {
    QFETCH(QByteArrayList, entries);
    QFETCH(QByteArray, country);
    QFETCH(QByteArray, playlist);
    QFETCH(int, errorNumber);
    QFETCH(QByteArray, text);
    QVERIFY(makeEntries(catalogue_, entries));

    const ReadOutcome outcome = readWithinBound(catalogue_, country, playlist);
    QVERIFY2(outcome.returned, "the read did not return within 15 s");
    // If the read succeeded against expectation, the message shows the text it returned.
    QVERIFY2(outcome.failed, outcome.text.constData());
    QCOMPARE(outcome.errorNumber, errorNumber);
    QCOMPARE(outcome.text, text);
}

void TestCatalogue::hugePlaylistWithoutLineEnd() {
    // 1 GiB of zero bytes that take no disk space: refused after the bound, not read to the end.
    QVERIFY(makeEntry(catalogue_, "f:Россия/Москва.m3u|"));
    const QByteArray path = catalogue_ + "/Россия/Москва.m3u";
    // Growing the empty file leaves a hole that reads as zeros. They hold neither a line feed nor
    // a Ctrl+Z, so nothing but the bound can end the first line.
    QCOMPARE(truncate(path.constData(), off_t{1} << 30), 0);

    const ReadOutcome outcome = readWithinBound(catalogue_, "Россия", "Москва.m3u");
    QVERIFY2(outcome.returned, "the read did not return within 15 s");
    QCOMPARE(outcome.errorNumber, EFBIG);
    QCOMPARE(QString::fromUtf8(outcome.text),
             u"Слишком длинная первая строка плейлиста: более 64 КБ"_s);
}

void TestCatalogue::pathLength_data() {
    QTest::addColumn<QByteArray>("letter");
    QTest::addColumn<int>("characters");

    // Two bytes a letter: counted as characters, 259 of them make about 500 bytes.
    QTest::newRow("Cyrillic, 259") << QByteArray("я") << 259;
    QTest::newRow("Cyrillic, 260") << QByteArray("я") << 260;
    // One byte a letter, so characters and bytes agree; the limit has to be the same as for
    // Cyrillic.
    QTest::newRow("Latin, 260") << QByteArray("z") << 260;
    // The Windows Cyrillic "Ё" is a UTF-8 continuation byte, yet a character of its own.
    QTest::newRow("another encoding, 259") << QByteArray("\xa8") << 259;
    QTest::newRow("another encoding, 260") << QByteArray("\xa8") << 260;
}

void TestCatalogue::pathLength() {
    QFETCH(QByteArray, letter);
    QFETCH(int, characters);

    // catalogue + "/" + country + "/" + stem + ".m3u", the name parts kept under NAME_MAX bytes.
    const int left = characters - static_cast<int>(QString::fromUtf8(catalogue_).size()) - 2 - 4;
    // Shares the letters between the two names, the odd one going to the playlist. With a
    // catalogue path of 20 characters and 259 wanted, left is 233: 116 for the country and 117 for
    // the stem, and 20 + 1 + 116 + 1 + 117 + 4 = 259.
    const QByteArray country = letter.repeated(left / 2);
    const QByteArray playlist = letter.repeated(left - left / 2) + ".m3u";
    // The file is made for 260 characters too. The system accepts such a path, so the refusal
    // below comes from the catalogue's own limit and not from a missing file.
    QVERIFY(makeEntry(catalogue_, "f:" + country + '/' + playlist + "|http://127.0.0.1/a.mp3\n"));

    const ReadOutcome outcome = readWithinBound(catalogue_, country, playlist);
    QVERIFY2(outcome.returned, "the read did not return within 15 s");
    // 259 characters are the last length that is read; 260 are refused with ENAMETOOLONG.
    if (characters <= 259) {
        QCOMPARE(describe(outcome), QByteArray("http://127.0.0.1/a.mp3"));
    } else {
        QCOMPARE(outcome.errorNumber, ENAMETOOLONG);
        QCOMPARE(QString::fromUtf8(outcome.text),
                 u"Слишком длинный путь к плейлисту: более 259 символов"_s);
    }
}

void TestCatalogue::withoutCatalogue_data() {
    QTest::addColumn<bool>("catalogueIsFile");

    QTest::newRow("missing") << false;
    QTest::newRow("a file instead") << true;
}

void TestCatalogue::withoutCatalogue() {
    QFETCH(bool, catalogueIsFile);
    // A sibling of the catalogue made in init(), still inside root_, so cleanup() removes it. In
    // the "missing" row nothing is made at this path.
    const QByteArray catalogue = catalogue_ + "-other";
    if (catalogueIsFile) {
        QVERIFY(makeFile(catalogue, "Россия\n"));
    }

    // Both lists are empty without an error, while the read reports number 3, as it does for a
    // missing country.
    QCOMPARE(listed(catalogue::ListCountries(catalogue.toStdString())), QByteArray());
    QCOMPARE(listed(catalogue::ListLocalities("Россия", catalogue.toStdString())), QByteArray());
    const ReadOutcome outcome = readWithinBound(catalogue, "Россия", "Москва.m3u");
    QVERIFY2(outcome.returned, "the read did not return within 15 s");
    QCOMPARE(describe(outcome), QByteArray("error 3 Invalid filename"));
}

void TestCatalogue::permissions_data() {
    QTest::addColumn<QByteArray>("locked");  // below the catalogue, "." itself, empty nothing
    // "countries" or "localities" for a listing; the remaining value, "read", reads the playlist.
    QTest::addColumn<QByteArray>("call");
    QTest::addColumn<QByteArray>("expected");

    // The control row: it shows that the playlist can be read before any rights are taken away, so
    // the errors below come from the lock.
    QTest::newRow("nothing locked")
        << QByteArray() << QByteArray("read") << QByteArray("http://127.0.0.1/a.mp3");
    QTest::newRow("unreadable playlist") << QByteArray("Россия/Москва.m3u") << QByteArray("read")
                                         << QByteArray("error 5 File access denied");
    // Taking the rights from a folder above the playlist must give 5, access denied, and not be
    // mistaken for a missing file or folder. A listing of the same folder is just empty.
    QTest::newRow("locked country, read")
        << QByteArray("Россия") << QByteArray("read") << QByteArray("error 5 File access denied");
    QTest::newRow("locked country, list")
        << QByteArray("Россия") << QByteArray("localities") << QByteArray();
    QTest::newRow("locked catalogue, list")
        << QByteArray(".") << QByteArray("countries") << QByteArray();
    QTest::newRow("locked catalogue, read")
        << QByteArray(".") << QByteArray("read") << QByteArray("error 5 File access denied");
}

void TestCatalogue::permissions() {
    if (!permissionsApply()) {
        // Mode bits don't hold back root, so the row runs again through the helper, which must
        // return 0. The argument has Qt Test's form of function and data tag, such as
        // "permissions:locked country, read"; each row hands on itself alone.
        QCOMPARE(runAsUnprivileged(QStringLiteral("permissions:") + QTest::currentDataTag()), 0);
        return;
    }
    QFETCH(QByteArray, locked);
    QFETCH(QByteArray, call);
    QFETCH(QByteArray, expected);
    QVERIFY(makeEntries(catalogue_, {"f:Россия/Москва.m3u|http://127.0.0.1/a.mp3"}));
    // Not "data/.": restoring through it would need the search right just taken away.
    const QByteArray lockedPath = locked == "." ? catalogue_ : catalogue_ + '/' + locked;
    struct stat before {};
    // Filled in when something is locked, and read again under that same condition when the mode
    // is restored.
    QVERIFY(locked.isEmpty() || stat(lockedPath.constData(), &before) == 0);
    // Comes after the entries are made, as nothing could be created below a folder with mode 0.
    QVERIFY(locked.isEmpty() || chmod(lockedPath.constData(), 0) == 0);

    const std::string catalogue = catalogue_.toStdString();
    QByteArray result;
    if (call == "countries") {
        result = listed(catalogue::ListCountries(catalogue));
    } else if (call == "localities") {
        result = listed(catalogue::ListLocalities("Россия", catalogue));
    } else {
        // Called without the time bound: the playlist is an ordinary file, so opening it can't
        // wait for another process.
        result = describe(readNow(catalogue, "Россия", "Москва.m3u"));
    }
    // The mode is restored before the comparison because a failing QCOMPARE leaves the function at
    // once, and the folder would stay locked for cleanup(). The mask drops the file type from
    // st_mode: 040755 becomes 0755.
    if (!locked.isEmpty()) {
        chmod(lockedPath.constData(), before.st_mode & 07777);  // so that the folder can be removed
    }
    QCOMPARE(result, expected);
}

void TestCatalogue::errorTexts_data() {
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QByteArray>("text");

    // Numbers 2 to 5 have fixed texts. Others get "I/O error" and the number, tested with 0, with
    // 6 just past that range, and with 103.
    QTest::newRow("2") << 2 << QByteArray("File not found");
    QTest::newRow("3") << 3 << QByteArray("Invalid filename");
    QTest::newRow("4") << 4 << QByteArray("Too many open files");
    QTest::newRow("5") << 5 << QByteArray("File access denied");
    QTest::newRow("0") << 0 << QByteArray("I/O error 0");
    QTest::newRow("6") << 6 << QByteArray("I/O error 6");
    QTest::newRow("103") << 103 << QByteArray("I/O error 103");
}

void TestCatalogue::errorTexts() {
    QFETCH(int, errorNumber);
    QFETCH(QByteArray, text);

    QCOMPARE(QByteArray::fromStdString(catalogue::ioErrorText(errorNumber)), text);
}

// The main function it makes uses a QCoreApplication, so this test needs no display or platform
// plugin.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
