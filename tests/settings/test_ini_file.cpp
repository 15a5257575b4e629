// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <csignal>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

#include "settings/ini_file.h"
#include "settings/profile_text.h"
#include "support/child_process.h"
#include "support/fixture_files.h"
#include "support/unprivileged.h"

namespace {

// Exit codes of a child that ran one write.
enum ChildResult : int { kWritten = 0, kRefused = 1, kNoSetUp = 3 };

// No row stores this word as the value it looks up, so reading it back shows that the lookup fell
// through. It also differs from an empty string, which is what a key with nothing after its equals
// sign gives.
constexpr char kDefault[] = "default";
// A file of 51 bytes with CR LF line ends: 9 for the section line and 21 for each key. The
// disk-full test derives its limits from this size, and the last value must stay one digit for
// that sum to hold.
constexpr char kTwoPositions[] = "[FORM1]\r\nlistbox1ItemIndex=7\r\nlistbox2ItemIndex=3\r\n";
// One value of this size takes the file from 51 to 65586 bytes, which leaves room to cut the write
// off at the start, in the middle or just before its end.
constexpr qint64 kLargeValueSize = 65536;
// No row of convertsText stands for 99, so getting 99 back can only mean that the text was
// rejected.
constexpr std::int32_t kDefaultNumber = 99;

// Qt paths become the byte strings that the POSIX calls and the settings functions take, in the
// encoding Qt uses for file names.
std::string local(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Tests take this number before and after a refused write. A file put in place by a rename has
// another inode even when its bytes are equal, so the same number shows that the old file was not
// swapped for a copy. 0 stands for a failed stat.
ino_t inodeOf(const QString& path) {
    struct stat status {};
    return stat(local(path).c_str(), &status) == 0 ? status.st_ino : 0;
}

// Reads the link itself, not what it points to, so it works on a dangling link too. readlink adds
// no terminating NUL, hence the explicit size. The fallback text makes a link that was replaced by
// a plain file show up in the comparison.
QByteArray linkTextOf(const QString& path) {
    char text[4096];
    const ssize_t size = readlink(local(path).c_str(), text, sizeof text);
    return size < 0 ? QByteArray("<no link>") : QByteArray(text, size);
}

// The mask drops the file type and keeps the permission bits together with set-user-ID,
// set-group-ID and sticky. stat follows links, so for a link this is the mode of its target. A
// failed stat gives 0.
mode_t modeOf(const QString& path) {
    struct stat status {};
    return stat(local(path).c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

bool isRoot() {
    return geteuid() == 0;
}

// Without root there is nothing to give away: the process already owns what it has just made, so
// this reports success. As root, both the owner and the group change, and false means that chown
// failed.
bool giveToTestUser(const QString& path) {
    return !isRoot() || chown(local(path).c_str(), kUnprivilegedUser, kUnprivilegedUser) == 0;
}

// Root ignores permission bits: cases about them write as the unprivileged user.
int writeAsTestUser(const QString& file) {
    // Converted before the child starts, so the lambda has only a plain string to pass on.
    const std::string path = local(file);
    return exitCodeAsUnprivileged([&] {
        // The child can hand back no more than a number, so success and refusal travel as exit
        // codes. The parent then looks at the files to see what the write left behind.
        return int{settings::writeProfileString(path, "FORM1", "listbox1ItemIndex", "2")
                       ? kWritten
                       : kRefused};
    });
}

// New files take the mask's permissions; this holds a mask for one test.
class MaskScope final {
  public:
    // umask sets the new mask and returns the previous one in a single call, which is why the old
    // mask can be saved here. The mask belongs to the whole process, so it also applies to the
    // folders and fixture files made while the scope lives.
    explicit MaskScope(mode_t mask) : saved_(umask(mask)) {}
    ~MaskScope() { umask(saved_); }
    // A copy would restore the mask a second time, perhaps after another scope had set its own.
    MaskScope(const MaskScope&) = delete;
    MaskScope& operator=(const MaskScope&) = delete;

  private:
    mode_t saved_;
};

}  // namespace

// Qt Test runs each private slot as a test and takes its rows from the slot of the same name
// ending in _data, matching columns to QFETCH by name and type. A test that touches files builds
// them in a temporary folder of its own, so no test relies on what another left. A new test has to
// be declared here as a slot, or it never runs.
class IniFileTest final : public QObject {
    Q_OBJECT

  private Q_SLOTS:
    void convertsText_data();
    void convertsText();
    void readsValue_data();
    void readsValue();
    void readsDefaultWithoutFile_data();
    void readsDefaultWithoutFile();
    void writeKeepsOtherLines_data();
    void writeKeepsOtherLines();
    void keepsOtherValues_data();
    void keepsOtherValues();
    void writesAllKeysOrNone();
    void writesSectionsTogether();
    void storesAnyText_data();
    void storesAnyText();
    void readsHandWrittenText();
    void createsMissingFile();
    void keepsPermissions_data();
    void keepsPermissions();
    void followsSymlink();
    void writesThroughDanglingSymlink_data();
    void writesThroughDanglingSymlink();
    void keepsOwnerAndGroup_data();
    void keepsOwnerAndGroup();
    void refusesWhereOwnerCantBeKept();
    void removesStaleTemporaries_data();
    void removesStaleTemporaries();
    void refusesUnsafeText_data();
    void refusesUnsafeText();
    void refusesUnwritable_data();
    void refusesUnwritable();
    void keepsOldFileWhenDiskFills_data();
    void keepsOldFileWhenDiskFills();
    void refusesFolderInPlaceOfFile();
};

// Accepted text is optional leading blanks, at most one sign, then decimal digits or hexadecimal
// ones after "0x", "0X", "x", "X" or "$". Anything after the digits, even one blank, gives the
// default: " 7" is 7 but "7 " is 99. A decimal number must fit in 32 bits with its sign, so
// -2147483648 passes and 2147483648 does not.
void IniFileTest::convertsText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("expected");
    const int d = kDefaultNumber;
    // Hexadecimal rows follow another range rule. "$80000000" fills 32 bits and reads as INT_MIN,
    // and "-$FFFFFFFF" is the pattern of -1 negated, so 1. Leading zeros don't count as overflow:
    // "$000000001" has nine digits and is 1, while "$100000000" needs a 33rd bit and gives the
    // default.
    const struct {
        const char* text;
        int expected;
    } cases[] = {
        {"2", 2},
        {"0", 0},
        {"-1", -1},
        {"0002", 2},
        {"abc", d},
        {"3x", d},
        {"", d},
        {" ", d},
        {" 7", 7},
        {"   -12", -12},
        {"+3", 3},
        {"7 ", d},
        {"1 2", d},
        {"- 1", d},
        {"--1", d},
        {"+-1", d},
        {"-", d},
        {"+", d},
        {"1.5", d},
        {"1e3", d},
        {"0x2", 2},
        {"0X1f", 31},
        {"$2", 2},
        {"$ff", 255},
        {"x1F", 31},
        {"X1f", 31},
        {"-$1", -1},
        {"-0x10", -16},
        {"+x10", 16},
        {" 0x1F", 31},
        {"0X", d},
        {"0x", d},
        {"$", d},
        {"x", d},
        {"-$", d},
        {"$g", d},
        {"0x2g", d},
        {"$ 1", d},
        {"2147483647", INT_MAX},
        {"2147483648", d},
        {"-2147483648", INT_MIN},
        {"-2147483649", d},
        {"99999999999999999999", d},
        // Hexadecimal is the 32-bit pattern, sign applied after.
        {"$7FFFFFFF", INT_MAX},
        {"$80000000", INT_MIN},
        {"$FFFFFFFF", -1},
        {"0xFFFFFFFE", -2},
        {"-$FFFFFFFF", 1},
        {"$000000001", 1},
        {"$100000000", d},
        {"$FFFFFFFFFFFFFFFFF", d},
    };
    for (const auto& c : cases) {
        // The quotes in the row name keep the empty text and the single blank apart in the test's
        // output.
        QTest::addRow("\"%s\"", c.text) << QByteArray(c.text) << c.expected;
    }
}

void IniFileTest::convertsText() {
    QFETCH(QByteArray, text);
    QFETCH(int, expected);
    QCOMPARE(settings::profileTextToInt(text.toStdString(), kDefaultNumber), expected);
}

// Every row looks up key k in section FORM1, so a row differs from the others only in the file's
// bytes.
void IniFileTest::readsValue_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    // Expected where the lookup finds no value. A key that is present with nothing after the
    // equals sign expects an empty string instead.
    const QByteArray d(kDefault);
    QTest::newRow("plain") << QByteArray("[FORM1]\r\nk=2\r\n") << QByteArray("2");
    QTest::newRow("LF only, last line unterminated")
        << QByteArray("[FORM1]\nk=5") << QByteArray("5");
    QTest::newRow("blanks and tabs around")
        << QByteArray("[FORM1]\n  k \t=\t  5 \t\n") << QByteArray("5");
    // Blanks are trimmed first and one pair of quotes is taken off after that, so blanks inside
    // the quotes survive. This is how a value can begin or end with a blank.
    QTest::newRow("double quotes") << QByteArray("[FORM1]\nk=\"  5 \"\n") << QByteArray("  5 ");
    QTest::newRow("single quotes") << QByteArray("[FORM1]\nk=' x '\n") << QByteArray(" x ");
    QTest::newRow("quotes inside blanks")
        << QByteArray("[FORM1]\nk= \t'7'\t \n") << QByteArray("7");
    // Only the outermost pair goes: ""7"" reads as "7" with its inner quotes still there. The
    // encoder tested in storesAnyText relies on this when the text itself has quotes at its ends.
    QTest::newRow("one pair removed")
        << QByteArray("[FORM1]\nk=\"\"7\"\"\n") << QByteArray("\"7\"");
    QTest::newRow("unmatched quotes kept") << QByteArray("[FORM1]\nk=\"7'\n") << QByteArray("\"7'");
    // One character can't be both the opening and the closing quote, so it stays as the value.
    QTest::newRow("lone quote kept") << QByteArray("[FORM1]\nk=\"\n") << QByteArray("\"");
    QTest::newRow("inner quotes kept") << QByteArray("[FORM1]\nk=a\"b\"\n") << QByteArray("a\"b\"");
    QTest::newRow("empty value") << QByteArray("[FORM1]\nk=\n") << QByteArray("");
    QTest::newRow("empty quotes") << QByteArray("[FORM1]\nk=''\n") << QByteArray("");
    QTest::newRow("equals sign in value") << QByteArray("[FORM1]\nk=a=b\n") << QByteArray("a=b");
    QTest::newRow("value bytes kept")
        << QByteArray("[FORM1]\nk=\xc0\xe1\xe2\n") << QByteArray("\xc0\xe1\xe2");
    QTest::newRow("mixed-case names") << QByteArray("[fOrM1]\r\nK=7\r\n") << QByteArray("7");
    // Section names match without regard to case, so [form1] is a second FORM1 here, and the first
    // one wins.
    QTest::newRow("first of two equal sections")
        << QByteArray("[FORM1]\nk=1\n[Other]\nk=9\n[form1]\nk=2\n") << QByteArray("1");
    // The search ends with the first section of that name. The k=2 in the second one is never
    // reached, so the writer must not put a new key there either.
    QTest::newRow("key only in the second equal section")
        << QByteArray("[FORM1]\na=1\n[FORM1]\nk=2\n") << d;
    QTest::newRow("first of two equal keys")
        << QByteArray("[FORM1]\nk=1\nK=2\n") << QByteArray("1");
    QTest::newRow("key in another section") << QByteArray("[Other]\nk=3\n[FORM1]\nj=4\n") << d;
    QTest::newRow("key before any section") << QByteArray("k=3\n[FORM1]\n") << d;
    QTest::newRow("missing section") << QByteArray("[Other]\nk=3\n") << d;
    QTest::newRow("missing key") << QByteArray("[FORM1]\nkk=3\nk2=4\n") << d;
    QTest::newRow("key without equals sign") << QByteArray("[FORM1]\nk\n") << d;
    // The bare "k" counts as the key, so the search stops there with the default and the k=2 below
    // it is not seen. The writer has to replace that bare line for its value to be readable.
    QTest::newRow("key without equals sign hides a later one")
        << QByteArray("[FORM1]\n k \nk=2\n") << d;
    // The three mark bytes are skipped at the very start of the file. Otherwise the first line
    // would not begin with a bracket and its section would not be found.
    QTest::newRow("UTF-8 mark before the first section")
        << QByteArray("\xef\xbb\xbf[FORM1]\r\nk=4\r\n") << QByteArray("4");
    // Here the mark bytes are ordinary text in front of the bracket, so the line opens no section
    // and k=4 still belongs to Other.
    QTest::newRow("UTF-8 mark later in the file is text")
        << QByteArray("[Other]\n\xef\xbb\xbf[FORM1]\nk=4\n") << d;
    QTest::newRow("blanks inside the brackets")
        << QByteArray("[ \tFORM1 ]\r\nk=4\r\n") << QByteArray("4");
    QTest::newRow("first of two equal sections, one with blanks")
        << QByteArray("[ form1 ]\nk=1\n[FORM1]\nk=2\n") << QByteArray("1");
    QTest::newRow("text after the closing bracket")
        << QByteArray("[FORM1] ; positions\nk=4\n") << QByteArray("4");
    // "[FORM1" opens nothing, so k=3 is still a key of Other, and the value comes from the
    // complete section line further down.
    QTest::newRow("no closing bracket is no section")
        << QByteArray("[Other]\n[FORM1\nk=3\n[FORM1]\nk=4\n") << QByteArray("4");
    QTest::newRow("lines ending in CR only")
        << QByteArray("[Other]\rk=1\r[FORM1]\rk=6\r") << QByteArray("6");
    // The CR has to count as the end of the line. Taken as part of the value it would stand after
    // the closing quote, and the pair would no longer be at both ends.
    QTest::newRow("lone CR ends the last line")
        << QByteArray("[FORM1]\r\nk=\"v\"\r") << QByteArray("v");
    // CR LF is one line end, while LF followed by CR is two, with an empty line between them. That
    // extra line must not disturb the section search.
    QTest::newRow("CR LF, LF and CR mixed")
        << QByteArray("[Other]\r\nk=1\n\r[FORM1]\rj=2\r\nk=7\n") << QByteArray("7");
    // A hexadecimal escape in a C++ literal takes in every hexadecimal digit that follows it. Here
    // a bracket, an equals sign or a backslash ends each \x1a; a digit or a letter from a to f put
    // there would change the byte.
    QTest::newRow("vertical tab, form feed and ^Z are blanks")
        << QByteArray("[\vFORM1\x1a]\n\vk\x1a=\f5\x1a\n") << QByteArray("5");
    QTest::newRow("commented key") << QByteArray("[FORM1]\n;k=3\n") << d;
    QTest::newRow("empty file") << QByteArray("") << d;
}

void IniFileTest::readsValue() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    // The bytes go in exactly as the row gives them, since the line ends are what many rows are
    // about.
    QVERIFY(overwriteFile(file, content));
    QCOMPARE(
        QByteArray::fromStdString(settings::readProfileString(local(file), "FORM1", "k", kDefault)),
        expected);
}

void IniFileTest::readsDefaultWithoutFile_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("missing file") << QStringLiteral("setings.ini");
    QTest::newRow("missing folder") << QStringLiteral("data/setings.ini");
    QTest::newRow("folder in place of the file") << QStringLiteral("folder");
    // Neither blocks nor reads without end: only regular files are read.
    QTest::newRow("FIFO in place of the file") << QStringLiteral("fifo");
    // Opening the link succeeds and reading it never reaches an end, so a reader that went by the
    // name alone would keep reading. The type that counts is the target's, not the link's.
    QTest::newRow("link to an endless device") << QStringLiteral("zero");
}

void IniFileTest::readsDefaultWithoutFile() {
    QFETCH(QString, path);
    QTemporaryDir dir;
    // The folder, the FIFO and the link are made for every row, and the row's path picks one of
    // them or a name that does not exist.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QCOMPARE(mkfifo(local(dir.filePath(QStringLiteral("fifo"))).c_str(), 0644), 0);
    QVERIFY(QFile::link(QStringLiteral("/dev/zero"), dir.filePath(QStringLiteral("zero"))));
    QCOMPARE(settings::readProfileString(local(dir.filePath(path)), "FORM1", "k", kDefault),
             std::string(kDefault));
}

// Each row writes one key into FORM1 and compares the whole file byte for byte. The line that is
// written ends in CR LF whatever the rest of the file uses, and the other lines keep the ends they
// had.
void IniFileTest::writeKeepsOtherLines_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QByteArray>("after");
    const QByteArray k("listbox1ItemIndex");
    // The section and key are found without regard to case and keep the file's own spelling:
    // ListBox1ItemIndex stays as it was and only its line end and value change. The same key under
    // [Tail] is not touched.
    QTest::newRow("rewritten in mixed-case names")
        << QByteArray(
               "; Brisolt\n[Other]\r\nx = 1\n\n[Form1]\r\n; positions\n"
               "ListBox1ItemIndex=7\nlistbox2ItemIndex=3\r\n\n[Tail]\nlistbox1ItemIndex=5\n")
        << k << QByteArray("2")
        << QByteArray(
               "; Brisolt\n[Other]\r\nx = 1\n\n[Form1]\r\n; positions\n"
               "ListBox1ItemIndex=2\r\nlistbox2ItemIndex=3\r\n\n[Tail]\nlistbox1ItemIndex=5\n");
    // The line is built anew as name, equals sign and value, so its indent, the blanks around the
    // equals sign and the old quotes go.
    QTest::newRow("blanks and quotes of the old value dropped")
        << QByteArray("[FORM1]\n  listbox1ItemIndex = \"7\" \nz=1\n") << k << QByteArray("-1")
        << QByteArray("[FORM1]\nlistbox1ItemIndex=-1\r\nz=1\n");
    QTest::newRow("first of two equal keys")
        << QByteArray("[FORM1]\nk=1\nK=5\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[FORM1]\nk=2\r\nK=5\n");
    // The new key goes into the first FORM1 although the second has a k already. The reader looks
    // only in the first, so changing k=5 would have no effect on what is read.
    QTest::newRow("first of two equal sections")
        << QByteArray("[FORM1]\na=1\n[form1]\nk=5\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[FORM1]\na=1\nk=2\r\n[form1]\nk=5\n");
    // The insertion point is after the section's last line that isn't blank: k2 follows k1, and
    // the two blank lines still separate the section from [Other].
    QTest::newRow("key added before blank lines")
        << QByteArray("[FORM1]\nk1=1\n\n\n[Other]\nk=9\n") << QByteArray("k2") << QByteArray("2")
        << QByteArray("[FORM1]\nk1=1\nk2=2\r\n\n\n[Other]\nk=9\n");
    QTest::newRow("key added to an empty section")
        << QByteArray("[FORM1]\r\n[Other]\r\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[FORM1]\r\nk=2\r\n[Other]\r\n");
    // "k1=1" has no line end, so one is added before the new key. Without it the two would join
    // into a single line.
    QTest::newRow("key added after an unterminated last line")
        << QByteArray("[FORM1]\nk1=1") << QByteArray("k2") << QByteArray("2")
        << QByteArray("[FORM1]\nk1=1\r\nk2=2\r\n");
    QTest::newRow("commented key is another line")
        << QByteArray("[FORM1]\n;k=1\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[FORM1]\n;k=1\nk=2\r\n");
    QTest::newRow("key only in another section")
        << QByteArray("[Other]\nk=1\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[Other]\nk=1\n[FORM1]\r\nk=2\r\n");
    QTest::newRow("section added after an unterminated last line")
        << QByteArray("[Other]\nx=1") << QByteArray("k") << QByteArray("2")
        << QByteArray("[Other]\nx=1\r\n[FORM1]\r\nk=2\r\n");
    QTest::newRow("section added to an empty file")
        << QByteArray("") << QByteArray("k") << QByteArray("2") << QByteArray("[FORM1]\r\nk=2\r\n");
    // The k=1 above the first section belongs to no section, so it is neither changed nor taken
    // for the key of FORM1.
    QTest::newRow("lines before any section kept")
        << QByteArray("k=1\n\n[FORM1]\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("k=1\n\n[FORM1]\nk=2\r\n");
    QTest::newRow("UTF-8 mark kept")
        << QByteArray("\xef\xbb\xbf[FORM1]\r\nk=1\r\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("\xef\xbb\xbf[FORM1]\r\nk=2\r\n");
    // The file holds nothing but the mark. The new section goes right after it, since in front of
    // it the mark would no longer be at the start of the file.
    QTest::newRow("UTF-8 mark kept, section added")
        << QByteArray("\xef\xbb\xbf") << QByteArray("k") << QByteArray("2")
        << QByteArray("\xef\xbb\xbf[FORM1]\r\nk=2\r\n");
    // The bare "K" is the line a reader finds first, so it becomes "K=2" without its blanks, and
    // k=5 below stays. Changing k=5 instead would leave the value hidden behind the bare line.
    QTest::newRow("key without equals sign rewritten in its place")
        << QByteArray("[FORM1]\n K \nk=5\nz=1\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[FORM1]\nK=2\r\nk=5\nz=1\n");
    QTest::newRow("blanks inside the brackets kept")
        << QByteArray("[ Form1 ]\nk=1\n") << QByteArray("k") << QByteArray("2")
        << QByteArray("[ Form1 ]\nk=2\r\n");
    // Only the changed line takes CR LF. Its old CR is replaced along with it, so no empty line
    // appears before z=3.
    QTest::newRow("lines ending in CR only kept")
        << QByteArray("[Other]\rx=1\r[FORM1]\rk=1\rz=3\r") << QByteArray("k") << QByteArray("2")
        << QByteArray("[Other]\rx=1\r[FORM1]\rk=2\r\nz=3\r");
    // A closing CR already ends the last line, so nothing is put between it and the new key,
    // unlike after "k1=1" with no line end at all.
    QTest::newRow("key added after a last line ending in CR")
        << QByteArray("[FORM1]\rk1=1\r") << QByteArray("k2") << QByteArray("2")
        << QByteArray("[FORM1]\rk1=1\rk2=2\r\n");
    QTest::newRow("section added after a last line ending in CR")
        << QByteArray("[OTHER]\r\nk=\"v\"\r") << QByteArray("k") << QByteArray("2")
        << QByteArray("[OTHER]\r\nk=\"v\"\r[FORM1]\r\nk=2\r\n");
    // These bytes are not valid UTF-8. They come back unchanged only if the writer copies lines as
    // bytes and decodes nothing.
    QTest::newRow("single-byte Cyrillic kept")
        << QByteArray(
               "[\xcf\xee\xe3\xee\xe4\xe0]\n\xe3\xee\xf0\xee\xe4=\xcc\xee\xf1\xea\xe2\xe0\r\n"
               "[FORM1]\nk=0\n")
        << QByteArray("k") << QByteArray("3")
        << QByteArray(
               "[\xcf\xee\xe3\xee\xe4\xe0]\n\xe3\xee\xf0\xee\xe4=\xcc\xee\xf1\xea\xe2\xe0\r\n"
               "[FORM1]\nk=3\r\n");
}

void IniFileTest::writeKeepsOtherLines() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QFETCH(QByteArray, after);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, before));
    QVERIFY(
        settings::writeProfileString(local(file), "FORM1", key.toStdString(), value.toStdString()));
    QCOMPARE(contentOf(file), after);
    // The byte comparison fixes the layout, and this shows that the reader finds the new value in
    // it, past duplicates and bare keys.
    QCOMPARE(settings::readProfileString(local(file), "FORM1", key.toStdString(), kDefault),
             value.toStdString());
    // A single entry in the folder means that no temporary file outlived the write.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
}

void IniFileTest::keepsOtherValues_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("expected");
    // Another program's section, read as OTHER/k before and after ours is written.
    QTest::newRow("lone CR after an unterminated last line")
        << QByteArray("[OTHER]\r\nk=\"v\"\r") << QByteArray("v");
    QTest::newRow("unterminated last line") << QByteArray("[OTHER]\nk=v") << QByteArray("v");
    QTest::newRow("lines ending in CR only") << QByteArray("[OTHER]\rk= v \r\r") << QByteArray("v");
    // Our section comes first here, so writing it changes the bytes ahead of OTHER and moves that
    // section along in the file.
    QTest::newRow("UTF-8 mark, our section before")
        << QByteArray("\xef\xbb\xbf[FORM1]\r\nlistbox1ItemIndex=0\r[OTHER]\rk='v'")
        << QByteArray("v");
    // The default is the right answer both before and after the write: the bare k hides k=v, and a
    // write to FORM1 must not mend another section.
    QTest::newRow("key without equals sign before")
        << QByteArray("[OTHER]\r\nk\r\nk=v\r\n") << QByteArray(kDefault);
}

void IniFileTest::keepsOtherValues() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    const std::string file = local(dir.filePath(QStringLiteral("setings.ini")));
    QVERIFY(overwriteFile(QString::fromStdString(file), content));
    // Opens and reads the file again on every call, so the same lambda serves before and after the
    // write.
    const auto other = [&] {
        return QByteArray::fromStdString(settings::readProfileString(file, "OTHER", "k", kDefault));
    };
    QCOMPARE(other(), expected);
    // Neither key exists in four of the rows, so the whole section is added. In the row with the
    // mark, the first key is changed and the second inserted.
    QVERIFY(settings::writeProfileStrings(
        file, "FORM1", {{"listbox1ItemIndex", "3"}, {"listbox2ItemIndex", "-1"}}));
    QCOMPARE(other(), expected);
    QCOMPARE(settings::readProfileString(file, "FORM1", "listbox1ItemIndex", kDefault), "3");
    QCOMPARE(settings::readProfileString(file, "FORM1", "listbox2ItemIndex", kDefault), "-1");
    // The other section's lines come back as they were.
    const QByteArray after = contentOf(QString::fromStdString(file));
    const qsizetype other_at = content.indexOf("[OTHER]");
    // Looks for the old bytes from [OTHER] to the end anywhere in the new file. Equality would be
    // too strict, because our section may follow them or have grown in front of them.
    QVERIFY(after.contains(content.mid(other_at)));
}

void IniFileTest::writesAllKeysOrNone() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, kTwoPositions));
    const ino_t inode = inodeOf(file);
    // One refused value refuses the whole write: the first key is not written on its own.
    errno = 0;
    // The line break in the second value is found before anything is written, so the good first
    // key must not reach the file. Text that can't be stored is reported as EINVAL.
    QVERIFY(!settings::writeProfileStrings(
        local(file), "FORM1", {{"listbox1ItemIndex", "1"}, {"listbox2ItemIndex", "\n"}}));
    QCOMPARE(errno, EINVAL);
    QCOMPARE(contentOf(file), QByteArray(kTwoPositions));
    // The same inode shows that the file wasn't even rewritten with equal content.
    QCOMPARE(inodeOf(file), inode);

    // Two keys are changed where they stand and the third, which the file lacks, goes after them
    // in the same write.
    QVERIFY(settings::writeProfileStrings(
        local(file), "FORM1",
        {{"listbox1ItemIndex", "2"}, {"listbox2ItemIndex", "5"}, {"Added", "x"}}));
    QCOMPARE(contentOf(file),
             QByteArray("[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=5\r\nAdded=x\r\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
}

void IniFileTest::writesSectionsTogether() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, "[PLACE]\r\ncountry=old\r\n[FORM1]\r\nlistbox1ItemIndex=7\r\n"));
    errno = 0;
    // The bad value sits in the last section of the call, so the sections before it must wait
    // until all of them have been checked.
    QVERIFY(!settings::writeProfileSections(
        local(file), {{"FORM1", {{"listbox1ItemIndex", "1"}}}, {"PLACE", {{"country", "a\nb"}}}}));
    QCOMPARE(errno, EINVAL);
    QVERIFY(settings::writeProfileSections(
        local(file), {{"FORM1", {{"listbox1ItemIndex", "1"}, {"listbox2ItemIndex", "0"}}},
                      {"PLACE", {{"country", "new"}, {"locality", "x"}}}}));
    // The file's order wins over the order of the call: PLACE stays ahead of FORM1 although it is
    // passed second, and each new key lands at the end of its own section.
    QCOMPARE(contentOf(file), QByteArray("[PLACE]\r\ncountry=new\r\nlocality=x\r\n[FORM1]\r\n"
                                         "listbox1ItemIndex=1\r\nlistbox2ItemIndex=0\r\n"));
}

// A name written as a value reads back byte for byte, whatever the reader would trim, unquote or
// take for the end of the line.
void IniFileTest::storesAnyText_data() {
    // The stored form puts double quotes around the text and writes control bytes, DEL and the per
    // cent sign as "%" with two upper-case hexadecimal digits. Quotes, blanks, semicolons and
    // bytes from 0x80 up stay as they are.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("Cyrillic") << QByteArray("Россия") << QByteArray("\"Россия\"");
    QTest::newRow("equals sign and semicolon") << QByteArray("a=b; c") << QByteArray("\"a=b; c\"");
    QTest::newRow("leading semicolon") << QByteArray(";a") << QByteArray("\";a\"");
    // The spaces may stay because the outer quotes protect them from trimming. The tab is a
    // control byte and becomes %09.
    QTest::newRow("blanks at both ends") << QByteArray("  a \t") << QByteArray("\"  a %09\"");
    // Inner quotes need no escape, since the reader takes off one outer pair only: ""a"" is read
    // back as "a" with its quotes.
    QTest::newRow("quotes at both ends") << QByteArray("\"a\"") << QByteArray("\"\"a\"\"");
    QTest::newRow("single quotes") << QByteArray("'a'") << QByteArray("\"'a'\"");
    QTest::newRow("lone quote") << QByteArray("a\"") << QByteArray("\"a\"\"");
    // The per cent sign itself becomes %25, so "100%20" is stored as 100%2520 and decodes to the
    // same six characters. Left alone, its %20 would come back as a blank.
    QTest::newRow("per cent sign") << QByteArray("100%20") << QByteArray("\"100%2520\"");
    QTest::newRow("line breaks") << QByteArray("a\r\nb\rc") << QByteArray("\"a%0D%0Ab%0Dc\"");
    // The length is given because the text holds a NUL, at which the constructor would otherwise
    // stop. The five bytes are a, NUL, b, 0x1A and 0x7F.
    QTest::newRow("NUL, ^Z and DEL")
        << QByteArray("a\0b\x1a\x7f", 5) << QByteArray("\"a%00b%1A%7F\"");
    QTest::newRow("bytes that are no UTF-8")
        << QByteArray("\xc0\xff") << QByteArray("\"\xc0\xff\"");
    QTest::newRow("empty") << QByteArray("") << QByteArray("\"\"");
}

void IniFileTest::storesAnyText() {
    QFETCH(QByteArray, text);
    QFETCH(QByteArray, stored);
    // Encoding is a step for the caller: writeProfileString stores the value it is given and
    // refuses line breaks and NUL, so free text has to pass through here first.
    const std::string value = settings::encodeProfileText(text.toStdString());
    QCOMPARE(QByteArray::fromStdString(value), stored);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(settings::writeProfileString(local(file), "PLACE", "country", value));
    QCOMPARE(contentOf(file), "[PLACE]\r\ncountry=" + stored + "\r\n");
    const std::string read = settings::readProfileString(local(file), "PLACE", "country", kDefault);
    // The two halves undo different things: readProfileString takes off the quotes, and
    // decodeProfileText turns the per cent escapes back into bytes.
    QCOMPARE(QByteArray::fromStdString(settings::decodeProfileText(read)), text);
}

// Written by hand, without quotes or with a "%" of its own, a name reads as it was written.
void IniFileTest::readsHandWrittenText() {
    QCOMPARE(settings::decodeProfileText("Россия"), std::string("Россия"));
    // An escape needs two hexadecimal digits after the sign. "% " and "%zz" have none and "%4"
    // ends one short, so all three stay as written.
    QCOMPARE(settings::decodeProfileText("50% и %zz, %4"), std::string("50% и %zz, %4"));
    // Digits count in either case: %d0%a0 gives the two UTF-8 bytes of the Cyrillic letter, and
    // %D0 gives one byte on its own. The final "%B" lacks its second digit and is kept as text.
    QCOMPARE(settings::decodeProfileText("%d0%a0%D0%B"), std::string("Р\xd0%B"));
}

void IniFileTest::createsMissingFile() {
    // With this mask a new file that asks for 0666 gets 0640, the mode checked below.
    const MaskScope mask(027);
    QTemporaryDir dir;
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
    const QString file = dir.filePath(QStringLiteral("data/setings.ini"));
    QVERIFY(settings::writeProfileString(local(file), "FORM1", "listbox1ItemIndex", "2"));
    // The first call creates the file and the second replaces it, so the checks below cover the
    // content and the mode after both.
    QVERIFY(settings::writeProfileString(local(file), "FORM1", "listbox2ItemIndex", "-1"));
    QCOMPARE(contentOf(file),
             QByteArray("[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=-1\r\n"));
    QCOMPARE(modeOf(file), mode_t{0640});
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("data"))),
             QStringList{QStringLiteral("setings.ini")});
    // Reads the number back by the two steps it takes, text first and conversion second. An empty
    // or missing text would turn into 99, not -1.
    const std::string stored =
        settings::readProfileString(local(file), "FORM1", "listbox2ItemIndex", "");
    QCOMPARE(settings::profileTextToInt(stored, kDefaultNumber), -1);
}

void IniFileTest::keepsPermissions_data() {
    QTest::addColumn<int>("mode");
    QTest::newRow("0600") << 0600;
    QTest::newRow("0640") << 0640;
    QTest::newRow("0666") << 0666;
}

void IniFileTest::keepsPermissions() {
    QFETCH(int, mode);
    // Under this mask a newly made file could have no more than 0600. The rows 0640 and 0666
    // therefore pass only if the old file's mode is set on the new one explicitly.
    const MaskScope mask(077);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, "[FORM1]\r\nlistbox1ItemIndex=1\r\n"));
    // The mode is set with chmod because the mask would cut down one asked for at creation.
    QCOMPARE(chmod(local(file).c_str(), static_cast<mode_t>(mode)), 0);
    QVERIFY(settings::writeProfileString(local(file), "FORM1", "listbox1ItemIndex", "2"));
    QCOMPARE(modeOf(file), static_cast<mode_t>(mode));
}

void IniFileTest::followsSymlink() {
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("data")) && root.mkdir(QStringLiteral("kept")));
    const QString target = dir.filePath(QStringLiteral("kept/setings.ini"));
    const QString link = dir.filePath(QStringLiteral("data/setings.ini"));
    QVERIFY(overwriteFile(target, "[FORM1]\nlistbox1ItemIndex=1\n"));
    // The link's text is relative and counts from the folder that holds the link, data, not from
    // the process's working folder.
    QCOMPARE(symlink("../kept/setings.ini", local(link).c_str()), 0);
    QVERIFY(settings::writeProfileString(local(link), "FORM1", "listbox1ItemIndex", "4"));
    // The link must still be a link to the same file. A rename onto the link's own path would
    // replace it with a plain file and leave the target with its old value.
    QCOMPARE(QFileInfo(link).symLinkTarget(), target);
    QCOMPARE(contentOf(target), QByteArray("[FORM1]\nlistbox1ItemIndex=4\r\n"));
    // Both folders are checked, as a leftover temporary file could lie beside the target or beside
    // the link.
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("kept"))),
             QStringList{QStringLiteral("setings.ini")});
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("data"))),
             QStringList{QStringLiteral("setings.ini")});
}

void IniFileTest::writesThroughDanglingSymlink_data() {
    // data/setings.ini is a link with this text; kept/ exists, kept/second.ini links on to
    // setings.ini beside it, and nothing else is there.
    QTest::addColumn<QString>("linkText");
    QTest::addColumn<QString>("created");  // the file that the write makes, or empty
    QTest::addColumn<int>("error");
    QTest::newRow("relative") << QStringLiteral("../kept/setings.ini")
                              << QStringLiteral("kept/setings.ini") << 0;
    // The temporary folder is made later, in the test itself, so the row holds a placeholder that
    // the test replaces with the real path.
    QTest::newRow("absolute") << QStringLiteral("$ROOT/kept/setings.ini")
                              << QStringLiteral("kept/setings.ini") << 0;
    // The write has to follow link after link: data/setings.ini leads to kept/second.ini, and that
    // one to kept/setings.ini, which is the file to create.
    QTest::newRow("through a second link")
        << QStringLiteral("../kept/second.ini") << QStringLiteral("kept/setings.ini") << 0;
    // The writer creates a missing file but not a missing folder, and ENOENT tells the caller so.
    QTest::newRow("target's folder missing")
        << QStringLiteral("../gone/setings.ini") << QString() << ENOENT;
    // The link names itself, so following it has no end. The write must give up with ELOOP and not
    // replace the link with a file.
    QTest::newRow("link to itself") << QStringLiteral("setings.ini") << QString() << ELOOP;
}

void IniFileTest::writesThroughDanglingSymlink() {
    QFETCH(QString, linkText);
    QFETCH(QString, created);
    QFETCH(int, error);
    QTemporaryDir dir;
    const QDir root(dir.path());
    QVERIFY(root.mkdir(QStringLiteral("data")) && root.mkdir(QStringLiteral("kept")));
    linkText.replace(QStringLiteral("$ROOT"), dir.path());
    const QString link = dir.filePath(QStringLiteral("data/setings.ini"));
    QCOMPARE(symlink(local(linkText).c_str(), local(link).c_str()), 0);
    QCOMPARE(symlink("setings.ini", local(dir.filePath(QStringLiteral("kept/second.ini"))).c_str()),
             0);

    errno = 0;
    const bool written =
        settings::writeProfileString(local(link), "FORM1", "listbox1ItemIndex", "4");
    // Saved at once, because the checks that follow make system calls of their own and may change
    // errno.
    const int reason = errno;

    // Holds for every row, whether the write succeeded or not: the link keeps its text.
    QCOMPARE(linkTextOf(link), QFile::encodeName(linkText));
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("data"))),
             QStringList{QStringLiteral("setings.ini")});
    if (created.isEmpty()) {
        QVERIFY(!written);
        QCOMPARE(reason, error);
        // A refused write leaves only the second link, which the test made itself.
        QCOMPARE(entriesOf(dir.filePath(QStringLiteral("kept"))),
                 QStringList{QStringLiteral("second.ini")});
        return;
    }
    QVERIFY(written);
    QCOMPARE(contentOf(dir.filePath(created)), QByteArray("[FORM1]\r\nlistbox1ItemIndex=4\r\n"));
    // The new file stands at the end of the chain and is a file of its own, not one more link.
    QCOMPARE(QFileInfo(dir.filePath(created)).isSymLink(), false);
    QCOMPARE(settings::readProfileString(local(link), "FORM1", "listbox1ItemIndex", ""), "4");
    QCOMPARE(entriesOf(dir.filePath(QStringLiteral("kept"))),
             (QStringList{QStringLiteral("second.ini"), QStringLiteral("setings.ini")}));
}

void IniFileTest::keepsOwnerAndGroup_data() {
    QTest::addColumn<uint>("owner");
    QTest::addColumn<uint>("group");
    // Owner and group are varied separately because a file that root creates would usually belong
    // to 0 and 0. Each row differs from that in at least one of the two.
    QTest::newRow("another user's file") << uint{kUnprivilegedUser} << uint{kUnprivilegedUser};
    QTest::newRow("another group only") << 0u << uint{kUnprivilegedUser};
    QTest::newRow("another owner only") << uint{kUnprivilegedUser} << 0u;
}

void IniFileTest::keepsOwnerAndGroup() {
    QFETCH(uint, owner);
    QFETCH(uint, group);
    if (!isRoot()) {
        QSKIP("needs root to write another user's file");
    }
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, kTwoPositions));
    // The owner is set before the mode, since chown may clear the set-user-ID and set-group-ID
    // bits that the next line adds.
    QCOMPARE(chown(local(file).c_str(), owner, group), 0);
    QCOMPARE(chmod(local(file).c_str(), 06640), 0);

    QVERIFY(settings::writeProfileString(local(file), "FORM1", "listbox1ItemIndex", "2"));

    struct stat status {};
    QCOMPARE(stat(local(file).c_str(), &status), 0);
    QCOMPARE(uint{status.st_uid}, owner);
    QCOMPARE(uint{status.st_gid}, group);
    // 06640 holds both of those bits besides read and write for the owner and read for the group,
    // so a writer that copied only the lower nine would fail here.
    QCOMPARE(status.st_mode & 07777, mode_t{06640});
    QCOMPARE(contentOf(file),
             QByteArray("[FORM1]\r\nlistbox1ItemIndex=2\r\nlistbox2ItemIndex=3\r\n"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
}

void IniFileTest::refusesWhereOwnerCantBeKept() {
    if (!isRoot()) {
        QSKIP("needs root to give the file to another owner");
    }
    // The test user may write the file through its group, but can't give a file of its own
    // root as the owner: the write is refused rather than taking the file over.
    QTemporaryDir dir;
    // The folder must be writable for the test user. Otherwise the write would fail for lack of a
    // place for the new file and not because of the owner.
    QVERIFY(giveToTestUser(dir.path()));
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, kTwoPositions));
    // Root owns the file and the test user's group may write it, as mode 0664 allows. Opening it
    // for writing would work, so the refusal comes from the owner alone.
    QCOMPARE(chown(local(file).c_str(), 0, kUnprivilegedUser), 0);
    QCOMPARE(chmod(local(file).c_str(), 0664), 0);
    const ino_t inode = inodeOf(file);
    const std::string path = local(file);

    const int result = exitCodeAsUnprivileged([&] {
        if (settings::writeProfileString(path, "FORM1", "listbox1ItemIndex", "2")) {
            return int{kWritten};
        }
        // Another errno is reported as a third code, so a write that failed for some other reason
        // doesn't pass for the expected refusal.
        return errno == EPERM ? int{kRefused} : int{kNoSetUp};
    });

    QCOMPARE(result, int{kRefused});
    QCOMPARE(contentOf(file), QByteArray(kTwoPositions));
    QCOMPARE(inodeOf(file), inode);
    struct stat status {};
    QCOMPARE(stat(path.c_str(), &status), 0);
    QCOMPARE(status.st_uid, uid_t{0});
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
}

// A leftover is recognised by its full name: a dot, the file's own name, ".new-" and exactly six
// letters or digits. Each false row breaks one part of that, and such a file must stay because it
// may be someone else's.
void IniFileTest::removesStaleTemporaries_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("removed");
    QTest::newRow("left by a killed writer") << QStringLiteral(".setings.ini.new-a1B2c3") << true;
    QTest::newRow("another file's") << QStringLiteral(".other.ini.new-a1B2c3") << false;
    QTest::newRow("five letters") << QStringLiteral(".setings.ini.new-a1B2c") << false;
    QTest::newRow("seven letters") << QStringLiteral(".setings.ini.new-a1B2c3d") << false;
    QTest::newRow("not a letter") << QStringLiteral(".setings.ini.new-a1_2c3") << false;
    QTest::newRow("no leading dot") << QStringLiteral("setings.ini.new-a1B2c3") << false;
    QTest::newRow("no infix") << QStringLiteral(".setings.ini.a1B2c3") << false;
}

void IniFileTest::removesStaleTemporaries() {
    QFETCH(QString, name);
    QFETCH(bool, removed);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    QVERIFY(overwriteFile(file, kTwoPositions));
    QVERIFY(overwriteFile(dir.filePath(name), "stale"));
    // Of our own pattern but no plain file, or in use: left alone.
    const QString folderName = QStringLiteral(".setings.ini.new-Folder");
    const QString linkName = QStringLiteral(".setings.ini.new-Link00");
    const QString liveName = QStringLiteral(".setings.ini.new-Live00");
    QVERIFY(QDir(dir.path()).mkdir(folderName));
    // The link points to the row's stale file. In the first row that file goes and the link is
    // left dangling, but the link itself must stay.
    QCOMPARE(symlink(local(dir.filePath(name)).c_str(), local(dir.filePath(linkName)).c_str()), 0);
    QVERIFY(overwriteFile(dir.filePath(liveName), "live"));
    const int live = open(local(dir.filePath(liveName)).c_str(), O_RDONLY | O_CLOEXEC);
    QVERIFY(live >= 0);
    // This lock marks the file as being written. flock ties it to this one opening of the file, so
    // it also holds against another opening in the same process, which is how the write below
    // meets it.
    QCOMPARE(flock(live, LOCK_EX), 0);

    const bool written =
        settings::writeProfileString(local(file), "FORM1", "listbox1ItemIndex", "2");
    // Closing drops the lock, so it may come only after the write.
    close(live);

    QVERIFY(written);
    QStringList expected{folderName, linkName, liveName, QStringLiteral("setings.ini")};
    if (!removed) {
        expected << name;
    }
    // Both lists are sorted because the row's name is appended at the end and the folder's own
    // order need not match.
    expected.sort();
    QStringList entries = entriesOf(dir.path());
    entries.sort();
    QCOMPARE(entries, expected);
}

void IniFileTest::refusesUnsafeText_data() {
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("value");
    const QByteArray s("FORM1");
    const QByteArray k("listbox1ItemIndex");
    // Stored as it is, this value would end its own line and start a section [Evil] with a key in
    // it.
    QTest::newRow("line break in value") << s << k << QByteArray("2\r\n[Evil]\r\nx=1");
    QTest::newRow("LF in key") << s << QByteArray("a\nb") << QByteArray("2");
    QTest::newRow("CR in section") << QByteArray("FO\rRM1") << k << QByteArray("2");
    // The length of 3 keeps the NUL and the x; without it the value would be a plain "2" and would
    // be accepted.
    QTest::newRow("NUL in value") << s << k << QByteArray("2\0x", 3);
    // The reader ends a section name at the closing bracket and ignores what follows, so
    // "[FORM1]x]" would be found as FORM1.
    QTest::newRow("bracket in section") << QByteArray("FORM1]x") << k << QByteArray("2");
    // The line "a=b=2" would read back as key a with the value "b=2".
    QTest::newRow("equals sign in key") << s << QByteArray("a=b") << QByteArray("2");
    QTest::newRow("empty key") << s << QByteArray("") << QByteArray("2");
    // Names are trimmed when read, so a key of blanks only is as empty as the one above.
    QTest::newRow("blank key") << s << QByteArray(" \t") << QByteArray("2");
    QTest::newRow("empty section") << QByteArray("") << k << QByteArray("2");
    // A line that starts with a semicolon is a comment to the reader, so the value would be
    // written and never found. The bracket in the next row would likewise turn the line towards a
    // section.
    QTest::newRow("key read as a comment") << s << QByteArray(";k") << QByteArray("2");
    QTest::newRow("key read as a section") << s << QByteArray("[k") << QByteArray("2");
}

void IniFileTest::refusesUnsafeText() {
    QFETCH(QByteArray, section);
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, value);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    const QByteArray before("[FORM1]\r\nlistbox1ItemIndex=1\r\n");
    QVERIFY(overwriteFile(file, before));
    QVERIFY(!settings::writeProfileString(local(file), section.toStdString(), key.toStdString(),
                                          value.toStdString()));
    QCOMPARE(contentOf(file), before);
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
}

void IniFileTest::refusesUnwritable_data() {
    // A mode of -1: the folder or the file isn't there.
    QTest::addColumn<int>("folderMode");
    QTest::addColumn<int>("fileMode");
    QTest::addColumn<bool>("ownedByTestUser");
    // Replacing a file by rename needs rights to the folder only, so the file's own read-only mode
    // has to be respected by a check of its own.
    QTest::newRow("read-only file") << 0755 << 0444 << true;
    // The file could be written in place, but no new file can be made beside it. The write is
    // refused and does not fall back to overwriting the old content.
    QTest::newRow("read-only folder") << 0555 << 0644 << true;
    QTest::newRow("read-only folder, no file yet") << 0555 << -1 << true;
    QTest::newRow("folder not accessible") << 0 << 0644 << true;
    QTest::newRow("missing folder") << -1 << -1 << true;
    // Writable file, writable folder, but the rename is refused: the sticky folder and the file
    // belong to someone else.
    QTest::newRow("rename refused") << 01777 << 0666 << false;
}

void IniFileTest::refusesUnwritable() {
    QFETCH(int, folderMode);
    QFETCH(int, fileMode);
    QFETCH(bool, ownedByTestUser);
    if (!ownedByTestUser && !isRoot()) {
        QSKIP("needs root to give the folder and the file to another user");
    }
    QTemporaryDir dir;
    // A temporary folder is open to its owner only, so without this the test user could not even
    // reach the data folder inside.
    QVERIFY(giveToTestUser(dir.path()));
    const QString folder = dir.filePath(QStringLiteral("data"));
    const QString file = folder + QStringLiteral("/setings.ini");
    const QByteArray before("[Other]\nx=1\n[FORM1]\r\nlistbox1ItemIndex=7\r\n");
    ino_t inode = 0;
    if (folderMode >= 0) {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("data")));
        if (fileMode >= 0) {
            QVERIFY(overwriteFile(file, before));
            inode = inodeOf(file);
            QCOMPARE(chmod(local(file).c_str(), static_cast<mode_t>(fileMode)), 0);
            // In the "rename refused" row the file and its folder stay root's, and only the outer
            // folder changes hands.
            QVERIFY(!ownedByTestUser || giveToTestUser(file));
        }
        // The folder's mode comes after the file has been made, because without root a folder of
        // mode 0555 or 0 would refuse the fixture as well.
        QCOMPARE(chmod(local(folder).c_str(), static_cast<mode_t>(folderMode)), 0);
        QVERIFY(!ownedByTestUser || giveToTestUser(folder));
    }

    const int result = writeAsTestUser(file);

    if (folderMode >= 0) {
        // Opened again so that the checks below can look inside and the temporary folder can be
        // removed at the end.
        QCOMPARE(chmod(local(folder).c_str(), 0755), 0);
    }
    QCOMPARE(result, int{kRefused});
    if (fileMode >= 0) {
        QCOMPARE(contentOf(file), before);
        QCOMPARE(inodeOf(file), inode);
        QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("setings.ini")});
    } else {
        QVERIFY(!QFileInfo::exists(file));
        // Where the folder exists without a file, it must be empty afterwards, with neither a new
        // file nor a temporary one. Where it never existed there is nothing to list.
        QVERIFY(folderMode < 0 || entriesOf(folder).isEmpty());
    }
}

void IniFileTest::keepsOldFileWhenDiskFills_data() {
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("written");
    // The new file is the old one with its last value "3" grown to the large value.
    const qint64 size = qint64{sizeof kTwoPositions} - 2 + kLargeValueSize;
    QTest::newRow("no byte fits") << qint64{0} << false;
    QTest::newRow("one byte fits") << qint64{1} << false;
    QTest::newRow("half fits") << size / 2 << false;
    // With 65585 bytes allowed, a write can take nearly everything and fall short by one, so a
    // short count has to be noticed as well as an outright error.
    QTest::newRow("all but the last byte fit") << size - 1 << false;
    QTest::newRow("all fits") << size << true;
}

void IniFileTest::keepsOldFileWhenDiskFills() {
    QFETCH(qint64, limit);
    QFETCH(bool, written);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    const QByteArray before(kTwoPositions);
    QVERIFY(overwriteFile(file, before));
    const ino_t inode = inodeOf(file);
    const std::string path = local(file);
    const std::string value(kLargeValueSize, '5');

    // Over the limit a write fails with EFBIG, as on a full disk, instead of ending the process.
    const int result = exitCodeInChild([&] {
        // Set inside the child, so the limit and the ignored signal end with it and the fixtures
        // and checks in the parent are not affected.
        const rlimit fileSize{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (signal(SIGXFSZ, SIG_IGN) == SIG_ERR || setrlimit(RLIMIT_FSIZE, &fileSize) != 0) {
            return int{kNoSetUp};
        }
        return int{settings::writeProfileString(path, "FORM1", "listbox2ItemIndex", value)
                       ? kWritten
                       : kRefused};
    });

    // Checked for every limit: the unfinished new file must be gone after a failure too.
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
    if (written) {
        QCOMPARE(result, int{kWritten});
        // In the one row that succeeds, the limit equals the full size of the new file, so it
        // serves as the expected size.
        QCOMPARE(contentOf(file).size(), limit);
    } else {
        QCOMPARE(result, int{kRefused});
        QCOMPARE(contentOf(file), before);
        QCOMPARE(inodeOf(file), inode);
    }
}

void IniFileTest::refusesFolderInPlaceOfFile() {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("setings.ini"));
    // The folder at the file's path has something in it, so the last check would show if the write
    // had removed or emptied it.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("setings.ini/inside")));
    QVERIFY(!settings::writeProfileString(local(file), "FORM1", "listbox1ItemIndex", "2"));
    QCOMPARE(entriesOf(dir.path()), QStringList{QStringLiteral("setings.ini")});
    QCOMPARE(entriesOf(file), QStringList{QStringLiteral("inside")});
}

// Runs the tests with a core application only, so no display is needed. The moc file included
// after it has to stay, because a class with Q_OBJECT that is defined in a .cpp file gets its
// generated code from there.
QTEST_GUILESS_MAIN(IniFileTest)
#include "test_ini_file.moc"
