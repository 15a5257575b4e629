// SPDX-License-Identifier: GPL-3.0-or-later
// A long run: random commands (2,000 by default, from a fixed seed) typed into the real program's
// window through XTEST, against the loopback forecast server: forecasts that play and forecasts
// that fail, day ranges, stop, search, hiding and showing, and a hot key pressed while a message
// box is open. Every 100 commands it prints resident memory and threads; at the end the slope of
// resident memory after the warm-up, the peak connections (the program's sockets, beside the
// server's log) and streams (the program's streams on the sound server), and how the program
// ended when its window was closed. The run knows what each command must show (the boxes, the
// request), so that it waits for that and no longer, and counts as "surprises" whatever came
// otherwise.
//   Run inside scripts/session:  bench_long_run [COMMANDS [SEED]]   (or BRISOLT_LONG_RUN_SEED)
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <optional>
#include <random>
#include <vector>

#include "running_program.h"
#include "support/forecast_mp3.h"
#include "support/forecast_server.h"
#include "table_rows.h"
#include "x_session.h"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultCommands = 2000;
constexpr std::uint32_t kDefaultSeed = 20261219;
constexpr int kWarmUp = 200;
constexpr int kReportEvery = 100;
constexpr auto kShownWithin = 5s;       // a box, a request or the window that a command must give
constexpr auto kSurpriseWithin = 30ms;  // a box that no command should have given
constexpr auto kCloseWithin = 15s;
// Qt hands the focus on to its controls a moment after the window has it; keys before then are
// lost (RunningProgram waits as long at the start).
constexpr std::chrono::milliseconds kActivation{300};
constexpr std::chrono::milliseconds kAfterBox{100};

// X keysyms.
constexpr std::uint32_t kReturn = 0xff0d;
constexpr std::uint32_t kEscape = 0xff1b;
constexpr std::uint32_t kTab = 0xff09;
constexpr std::uint32_t kHome = 0xff50;
constexpr std::uint32_t kEnd = 0xff57;
constexpr std::uint32_t kF2 = 0xffbf;
constexpr std::uint32_t kF3 = 0xffc0;
constexpr std::uint32_t kF4 = 0xffc1;
constexpr std::uint32_t kShift = 0xffe1;
constexpr std::uint32_t kControl = 0xffe3;
constexpr std::uint32_t kAlt = 0xffe9;
constexpr std::uint32_t kLetterA = 0x61;
constexpr std::uint32_t kLetterF = 0x66;
constexpr std::uint32_t kDigit0 = 0x30;

// The catalogue, each country's localities in the order the program's lists sort them. A path
// is today's forecast on the server; none: the playlist is a dangling link, so it can't be read.
struct Locality {
    QString country;
    QString name;
    QString today;
};

const std::vector<Locality>& catalogue() {
    static const std::vector<Locality> all = {
        {QStringLiteral("Беларусь"), QStringLiteral("Брест"), QStringLiteral("brest_0.mp3")},
        {QStringLiteral("Беларусь"), QStringLiteral("Минск"), QStringLiteral("404/minsk_0.mp3")},
        {QStringLiteral("Россия"), QStringLiteral("Москва"), QStringLiteral("moscow_0.mp3")},
        {QStringLiteral("Россия"), QStringLiteral("Омск"), QStringLiteral("404/omsk_0.mp3")},
        {QStringLiteral("Россия"), QStringLiteral("Сочи"), QStringLiteral("sochi_0.mp3")},
        {QStringLiteral("Россия"), QStringLiteral("Тверь"), QStringLiteral("break/tver_0.mp3")},
        {QStringLiteral("Россия"), QStringLiteral("Ухта"), QString()},
    };
    return all;
}

const QStringList kCountries = {QStringLiteral("Беларусь"), QStringLiteral("Россия")};

std::vector<const Locality*> localitiesOf(const QString& country) {
    std::vector<const Locality*> found;
    for (const Locality& locality : catalogue()) {
        if (locality.country == country) {
            found.push_back(&locality);
        }
    }
    return found;
}

bool writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The served files: Брест, Москва and Тверь speak; Сочи answers with a web page.
bool fillSite(const QTemporaryDir& site) {
    const QString speech = forecastMp3(QStringLiteral("Сегодня облачно, ветер северный."));
    const QString page = htmlFile();
    if (!site.isValid() || speech.isEmpty() || page.isEmpty()) {
        return false;
    }
    for (int day = 0; day <= 5; ++day) {
        for (const char* name : {"brest", "moscow", "tver"}) {
            if (!QFile::copy(
                    speech,
                    site.filePath(QStringLiteral("%1_%2.mp3").arg(QLatin1String(name)).arg(day)))) {
                return false;
            }
        }
        if (!QFile::copy(page, site.filePath(QStringLiteral("sochi_%1.mp3").arg(day)))) {
            return false;
        }
    }
    return true;
}

bool fillCatalogue(const QString& folder, const ForecastServer& server) {
    for (const Locality& locality : catalogue()) {
        const QString country = folder + QStringLiteral("/data/") + locality.country;
        const QString playlist =
            country + QLatin1Char('/') + locality.name + QStringLiteral(".m3u");
        if (!QDir().mkpath(country)) {
            return false;
        }
        const bool made =
            locality.today.isEmpty()
                ? QFile::link(QStringLiteral("nowhere.m3u"), playlist)
                : writeFile(playlist, QByteArray::fromStdString(server.url(locality.today) + '\n'));
        if (!made) {
            return false;
        }
    }
    return true;
}

// The program's audio streams on the sound server now (its event sounds left out).
int streamsOf(qint64 pid) {
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
    if (!pactl.waitForFinished(5000)) {
        pactl.kill();
        pactl.waitForFinished();
        return -1;
    }
    int streams = 0;
    const QString ours = QStringLiteral("application.process.id = \"%1\"").arg(pid);
    const QStringList inputs = QString::fromUtf8(pactl.readAllStandardOutput())
                                   .split(QStringLiteral("Sink Input #"), Qt::SkipEmptyParts);
    for (const QString& input : inputs) {
        if (input.contains(ours) && !input.contains(QStringLiteral("event.id = "))) {
            ++streams;
        }
    }
    return streams;
}

// The program's own TCP connections to port now, established or closing, as its sockets in
// /proc tell: the server's log notices a close only when it next writes.
int connectionsOf(qint64 pid, quint16 port) {
    QSet<QString> sockets;
    const QString fds = QStringLiteral("/proc/%1/fd").arg(pid);
    for (const QString& fd : QDir(fds).entryList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QFile::symLinkTarget(fds + QLatin1Char('/') + fd);
        if (target.contains(QStringLiteral("socket:["))) {
            sockets.insert(target.section(QLatin1Char('['), 1).chopped(1));
        }
    }
    int open = 0;
    for (const char* table : {"tcp", "tcp6"}) {
        QFile file(QStringLiteral("/proc/%1/net/%2").arg(pid).arg(QLatin1String(table)));
        if (!file.open(QIODevice::ReadOnly)) {
            continue;
        }
        // /proc files have no size, so read them whole.
        for (const QByteArray& line : file.readAll().split('\n')) {
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 10) {
                continue;
            }
            bool ok = false;
            const uint remotePort = fields[2].split(':').value(1).toUInt(&ok, 16);
            const uint state = fields[3].toUInt(nullptr, 16);
            constexpr uint kListen = 10;
            if (ok && remotePort == port && state != kListen &&
                sockets.contains(QString::fromLatin1(fields[9]))) {
                ++open;
            }
        }
    }
    return open;
}

// The most connections open at once in the server's log, and those open at its end.
struct Connections {
    int peak = 0;
    int open = 0;
};

Connections connectionsOf(const ForecastServer& server) {
    Connections seen;
    for (const ForecastServer::Event& event : server.log()) {
        if (event.kind == QLatin1String("open")) {
            seen.peak = std::max(seen.peak, ++seen.open);
        } else if (event.kind == QLatin1String("close")) {
            --seen.open;
        }
    }
    return seen;
}

// KB per command, least squares over the samples from the warm-up on.
double slopePerCommand(const std::vector<std::pair<int, qint64>>& samples) {
    double n = 0;
    double sx = 0;
    double sy = 0;
    double sxx = 0;
    double sxy = 0;
    for (const auto& [commands, rss] : samples) {
        if (commands < kWarmUp) {
            continue;
        }
        const auto x = static_cast<double>(commands);
        const auto y = static_cast<double>(rss);
        n += 1;
        sx += x;
        sy += y;
        sxx += x * x;
        sxy += x * y;
    }
    const double spread = n * sxx - sx * sx;
    return n >= 2 && spread > 0 ? (n * sxy - sx * sy) / spread : 0;
}

// What the run believes of the program's state, and the commands that change it.
class LongRun final {
  public:
    LongRun(XSession& x, RunningProgram& program, const ForecastServer& server, std::uint32_t seed)
        : x_(x),
          program_(program),
          server_(server),
          random_(seed),
          trace_(qEnvironmentVariableIsSet("BRISOLT_LONG_RUN_TRACE")),
          main_(program.window()) {}

    // One random command, waited for until it has shown what it must.
    void step() {
        peakStreams_ = std::max(peakStreams_, streamsOf(program_.pid()));
        peakConnections_ =
            std::max(peakConnections_, connectionsOf(program_.pid(), server_.port()));
        if (!visible_) {
            switch (pick({5, 3, 2})) {
                case 0:
                    show();
                    break;
                case 1:
                    today(true);
                    break;
                default:
                    stop(true);
                    break;
            }
            return;
        }
        switch (pick({18, 18, 10, 20, 6, 6, 6, 4, 8})) {
            case 0:
                today(false);
                break;
            case 1:
                dayRange(1 + pick({1, 1, 1, 1, 1}));
                break;
            case 2:
                stop(false);
                break;
            case 3:
                search(randomSearchText());
                break;
            case 4:
                chooseCountry(pick({1, 1}));
                break;
            case 5:
                hide(pick({1, 1}) == 1);
                break;
            case 6:
                today(true);
                break;
            case 7:
                stop(true);
                break;
            default:
                hotKeyInBox(pick({1, 1}) == 0);
                break;
        }
    }

    // Shows the window again if hidden, so that it can be closed as a user closes it.
    void finish() {
        if (!visible_) {
            show();
        }
    }

    int peakStreams() const { return peakStreams_; }
    int peakConnections() const { return peakConnections_; }
    xcb_window_t mainWindow() const { return main_; }
    void printCounts() const {
        std::printf(
            "  %d boxes closed, %d requests seen (%d of them asking again for a forecast broken "
            "off); surprises: %d boxes missing, %d boxes extra, %d requests missing or other, %d "
            "times the window lost the focus (%d times given back)\n",
            boxesClosed_, requests_, askedAgain_, boxesMissing_, boxesExtra_, requestsWrong_,
            focusLost_, focusGiven_);
    }

  private:
    enum class Focus { Countries, Localities, Field };  // in the window's tab order
    // What a command must give: boxes first, then the request for a forecast (empty: none).
    struct Expected {
        int boxes = 0;
        QString request;
    };

    void say(const char* command, const QString& argument = {}) const {
        if (trace_) {
            std::printf("  %s%s   [%s: country %d %s, locality %d, playlist %s, field %s]\n",
                        command, qPrintable(argument), visible_ ? "shown" : "hidden", country_,
                        qPrintable(currentCountry_), locality_, qPrintable(playlistName_),
                        qPrintable(searchText_));
        }
    }

    int pick(std::initializer_list<double> weights) {
        std::discrete_distribution<int> choice(weights);
        return choice(random_);
    }

    const Locality* selected() const {
        const auto list = localitiesOf(currentCountry_);
        return locality_ >= 0 && locality_ < static_cast<int>(list.size()) ? list[locality_]
                                                                           : nullptr;
    }

    // The playlist that the current country and playlist name give, if it can be read.
    const Locality* playlist() const {
        for (const Locality* locality : localitiesOf(currentCountry_)) {
            if (locality->name == playlistName_ && !locality->today.isEmpty()) {
                return locality;
            }
        }
        return nullptr;
    }

  public:
    // Every character that a search may type.
    static QString searchCharacters() {
        QString all = kNoMatch;
        for (const Locality& locality : catalogue()) {
            const QString prefix = locality.name.left(kLongestPrefix);
            all += prefix + prefix.toLower() + prefix.toUpper();
        }
        return all;
    }

  private:
    static constexpr qsizetype kLongestPrefix = 3;
    static inline const QString kNoMatch = QStringLiteral("Яз");  // begins no name

    QString randomSearchText() {
        if (pick({1, 5}) == 0) {
            return kNoMatch;
        }
        const auto& all = catalogue();
        const QString name = all[static_cast<std::size_t>(std::uniform_int_distribution<int>(
                                     0, static_cast<int>(all.size()) - 1)(random_))]
                                 .name;
        QString prefix = name.left(1 + pick({1, 1, 1}));  // up to kLongestPrefix
        switch (pick({1, 1, 1})) {
            case 0:
                return prefix.toLower();
            case 1:
                return prefix.toUpper();
            default:
                return prefix;
        }
    }

    // The list search: the first locality that begins with text, letter case ignored; false,
    // the selection kept, when none does.
    bool applySearch(const QString& text) {
        const auto list = localitiesOf(currentCountry_);
        for (std::size_t row = 0; row < list.size(); ++row) {
            if (list[row]->name.startsWith(text, Qt::CaseInsensitive)) {
                locality_ = static_cast<int>(row);
                return true;
            }
        }
        return false;
    }

    Expected expectToday() {
        Expected expected{(country_ < 0 ? 1 : 0) + (locality_ < 0 ? 1 : 0), {}};
        if (const Locality* chosen = selected()) {
            playlistName_ = chosen->name;
        }
        if (const Locality* found = playlist()) {
            expected.request = QLatin1Char('/') + found->today;
        } else if (!playlistName_.isEmpty()) {
            ++expected.boxes;  // the error box; with nothing ever chosen, the notices say all
        }
        return expected;
    }

    void today(bool hotKey) {
        say(hotKey ? "today, Alt+Shift+F3" : "today, Enter");
        // Enter in the search field plays what the field's text finds, and nothing when it finds
        // no locality (that is said, without a box).
        const bool typed = !hotKey && focus_ == Focus::Field;
        const Expected expected = typed && !applySearch(searchText_) ? Expected{} : expectToday();
        if (hotKey) {
            x_.pressKeys({kAlt, kShift}, kF3);
        } else {
            x_.pressKey(kReturn);
        }
        settle(expected);
    }

    void dayRange(int digit) {
        say("day range, Ctrl+", QString::number(digit));
        Expected expected;
        if (const Locality* chosen = selected()) {
            playlistName_ = chosen->name;
            if (const Locality* found = playlist()) {
                // The last five characters, "0.mp3", give way to the digit's.
                expected.request = QLatin1Char('/') + found->today.chopped(5) +
                                   QString::number(digit) + QStringLiteral(".mp3");
            } else {
                expected.boxes = 1;
            }
        } else {
            expected.boxes = 1;
        }
        x_.pressKeys({kControl}, kDigit0 + static_cast<std::uint32_t>(digit));
        settle(expected);
    }

    void stop(bool hotKey) {
        say(hotKey ? "stop, Alt+Shift+F2" : "stop, F2");
        if (hotKey) {
            x_.pressKeys({kAlt, kShift}, kF2);
        } else {
            x_.pressKey(kF2);
        }
        settle({locality_ < 0 ? 1 : 0, {}});
    }

    // Moves the focus along the tab order, country list, locality list, search field.
    void moveFocus(Focus to) {
        for (; focus_ < to; focus_ = static_cast<Focus>(static_cast<int>(focus_) + 1)) {
            x_.pressKey(kTab);
        }
        for (; focus_ > to; focus_ = static_cast<Focus>(static_cast<int>(focus_) - 1)) {
            x_.pressKeys({kShift}, kTab);
        }
    }

    // In the field, the new text replaces the old and Ctrl+F searches: the focus goes on to the
    // locality list when it finds one, and stays in the field when it does not.
    void search(const QString& text) {
        say("search ", text);
        moveFocus(Focus::Field);
        x_.pressKeys({kControl}, kLetterA);
        x_.typeText(text.toStdU32String());
        x_.pressKeys({kControl}, kLetterF);
        searchText_ = text;
        focus_ = applySearch(text) ? Focus::Localities : Focus::Field;
        settle({});
    }

    void chooseCountry(int index) {
        say("country ", kCountries[index]);
        moveFocus(Focus::Countries);
        x_.pressKey(index == 0 ? kHome : kEnd);
        // A key that stays on the chosen country chooses nothing.
        if (index != country_) {
            country_ = index;
            currentCountry_ = kCountries[index];
            locality_ = -1;
        }
        settle({});
    }

    void hide(bool hotKey) {
        say(hotKey ? "hide, Shift+F4" : "hide, Esc");
        if (hotKey) {
            x_.pressKeys({kShift}, kF4);
        } else {
            x_.pressKey(kEscape);
        }
        const Clock::time_point deadline = Clock::now() + kShownWithin;
        while (x_.isViewable(main_) && Clock::now() < deadline) {
            QThread::msleep(5);
        }
        visible_ = false;
        if (x_.isViewable(main_)) {
            ++focusLost_;  // never hidden: go on as if shown
            visible_ = true;
        }
        closeSurprises(kSurpriseWithin);
    }

    void show() {
        say("show, Alt+Shift+F4");
        x_.pressKeys({kAlt, kShift}, kF4);
        focus_ = Focus::Countries;
        const Clock::time_point deadline = Clock::now() + kShownWithin;
        while (!x_.isViewable(main_) && Clock::now() < deadline) {
            QThread::msleep(5);
        }
        visible_ = true;
        closeSurprises(kSurpriseWithin);
        refocus();
        QThread::msleep(kActivation.count());
    }

    // F2 with no locality chosen opens "Вам нечего останавливать!"; the hot key then runs its
    // command to the end inside that box's wait, and the box is closed last.
    void hotKeyInBox(bool hotToday) {
        say(hotToday ? "Alt+Shift+F3 in a box" : "Alt+Shift+F2 in a box");
        if (locality_ >= 0) {
            chooseCountry(country_ == 0 ? 1 : 0);  // the other one lists its localities afresh
        }
        x_.pressKey(kF2);
        const std::optional<xcb_window_t> outer = waitForBox(kShownWithin);
        if (!outer) {
            ++boxesMissing_;
            if (trace_) {
                std::printf("    SURPRISE: no box for F2\n");
            }
            return;
        }
        Expected inner;
        if (hotToday) {
            inner = expectToday();
            x_.pressKeys({kAlt, kShift}, kF3);
        } else {
            inner = {1, {}};
            x_.pressKeys({kAlt, kShift}, kF2);
        }
        closeBoxes(inner.boxes);
        awaitRequest(inner.request);
        closeBox(*outer);
        closeSurprises(kSurpriseWithin);
        refocus();
    }

    void settle(const Expected& expected) {
        if (trace_) {
            std::printf("    expect %d boxes, request %s\n", expected.boxes,
                        qPrintable(expected.request));
        }
        closeBoxes(expected.boxes);
        awaitRequest(expected.request);
        closeSurprises(kSurpriseWithin);
        refocus();
    }

    // A box of the program: a window of its own other than the main window.
    std::optional<xcb_window_t> waitForBox(Clock::duration within) {
        const Clock::time_point deadline = Clock::now() + within;
        do {
            const auto mapped = x_.waitForMapped(program_.pid(), deadline - Clock::now());
            if (!mapped) {
                return std::nullopt;
            }
            if (mapped->window != main_) {
                if (x_.isDialog(mapped->window)) {
                    return mapped->window;
                }
                main_ = mapped->window;  // the main window, shown on a window of its own anew
                if (trace_) {
                    std::printf("    the main window is another now\n");
                }
            }
        } while (Clock::now() < deadline);
        return std::nullopt;
    }

    void closeBox(xcb_window_t box) {
        x_.closeWindow(box);
        const Clock::time_point deadline = Clock::now() + kShownWithin;
        while (x_.isViewable(box) && Clock::now() < deadline) {
            QThread::msleep(2);
        }
        ++boxesClosed_;
        closedSinceKeys_ = true;
        if (trace_) {
            std::printf("    box closed\n");
        }
    }

    void closeBoxes(int count) {
        for (int i = 0; i < count; ++i) {
            const std::optional<xcb_window_t> box = waitForBox(kShownWithin);
            if (!box) {
                boxesMissing_ += count - i;
                if (trace_) {
                    std::printf("    SURPRISE: %d boxes missing\n", count - i);
                }
                return;
            }
            closeBox(*box);
        }
    }

    void closeSurprises(Clock::duration within) {
        while (const std::optional<xcb_window_t> box = waitForBox(within)) {
            ++boxesExtra_;
            if (trace_) {
                std::printf("    SURPRISE: a box more\n");
            }
            closeBox(*box);
        }
    }

    // Waits for the request for path. GStreamer asks again for a forecast whose body was broken
    // off, for the rest of it, while it plays: those requests come at any time and count apart.
    void awaitRequest(const QString& path) {
        if (path.isEmpty()) {
            return;
        }
        const Clock::time_point deadline = Clock::now() + kShownWithin;
        bool found = false;
        while (!found && Clock::now() < deadline) {
            int last = mark_;
            const QStringList seen = server_.requestsAfter(mark_, &last);
            if (seen.isEmpty()) {
                QThread::msleep(2);  // a connection may be open before its request is read
                continue;
            }
            mark_ = last;
            for (const QString& request : seen) {
                ++requests_;
                if (!found && request == path) {
                    found = true;
                } else if (request == path || request == lastRequest_) {
                    ++askedAgain_;
                } else {
                    ++requestsWrong_;
                    if (trace_) {
                        std::printf("    SURPRISE: a request for %s\n", qPrintable(request));
                    }
                }
            }
        }
        if (!found) {
            ++requestsWrong_;
            if (trace_) {
                std::printf("    SURPRISE: no request for %s\n", qPrintable(path));
            }
        }
        lastRequest_ = path;
    }

    // Keys go to the focused window: after a box, the main window must have it back. The window
    // manager may leave it without (after a hot key grabbed the keyboard inside a box): then
    // the run gives it as a click does.
    void refocus() {
        if (closedSinceKeys_) {
            // Qt makes the main window active again a moment after its box has gone; keys
            // typed before then are lost, on a busy machine at least.
            closedSinceKeys_ = false;
            QThread::msleep(kAfterBox.count());
        }
        if (!visible_ || x_.waitForFocus(main_, 1s)) {
            return;
        }
        if (trace_) {
            std::printf("    the window has no focus: given\n");
        }
        closeSurprises(kSurpriseWithin);
        x_.giveFocus(main_);
        if (x_.waitForFocus(main_, 2s)) {
            ++focusGiven_;
            QThread::msleep(kActivation.count());
        } else {
            ++focusLost_;
            if (trace_) {
                std::printf("    SURPRISE: the window never had the focus back\n");
            }
        }
    }

    XSession& x_;
    RunningProgram& program_;
    const ForecastServer& server_;
    std::mt19937 random_;
    bool trace_;  // each command and what it showed, to find what the run did not foresee
    xcb_window_t main_;

    bool visible_ = true;
    int country_ = -1;  // the country list's position
    QString currentCountry_;
    int locality_ = -1;     // the locality list's position
    QString playlistName_;  // without ".m3u"
    QString searchText_;
    Focus focus_ = Focus::Countries;
    int mark_ = 0;  // the server's last connection seen
    QString lastRequest_;

    int peakStreams_ = 0;
    int peakConnections_ = 0;  // the program's own sockets, seen before each command
    bool closedSinceKeys_ = false;
    int boxesClosed_ = 0;
    int requests_ = 0;
    int boxesMissing_ = 0;
    int boxesExtra_ = 0;
    int requestsWrong_ = 0;
    int askedAgain_ = 0;
    int focusLost_ = 0;
    int focusGiven_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int commands =
        argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : kDefaultCommands;
    QString seedText =
        argc > 2 ? QString::fromLocal8Bit(argv[2]) : qEnvironmentVariable("BRISOLT_LONG_RUN_SEED");
    bool seedOk = false;
    const std::uint32_t seed = seedText.isEmpty() ? kDefaultSeed : seedText.toUInt(&seedOk);
    if (!seedText.isEmpty() && !seedOk) {
        std::fprintf(stderr, "bench_long_run: the seed must be a number: %s\n",
                     qPrintable(seedText));
        return 2;
    }
    qputenv("LANG", "ru_RU.UTF-8");
    qputenv("LC_ALL", "ru_RU.UTF-8");

    QTemporaryDir site;
    if (!fillSite(site)) {
        std::fprintf(stderr, "bench_long_run: cannot make the forecasts\n");
        return 1;
    }
    ForecastServer server(site.path());
    XSession x;
    if (!server.isRunning() || !x.isValid()) {
        std::fprintf(stderr, "bench_long_run: no server or X server: %s\n",
                     qPrintable(server.errorString()));
        return 1;
    }
    // The search field is typed into with keys of Cyrillic letters, which the program's
    // keyboard map must hold from its start.
    if (!x.addKeys(LongRun::searchCharacters().toStdU32String())) {
        std::fprintf(stderr, "bench_long_run: the keyboard has no spare keys\n");
        return 1;
    }
    RunningProgram program(
        x, [&server](const QString& folder) { return fillCatalogue(folder, server); });
    if (!program.isReady()) {
        std::fprintf(stderr, "bench_long_run: the program's window never had the focus\n");
        return 1;
    }
    const qint64 pid = program.pid();

    std::printf("%d random commands, seed %u (bench_long_run COMMANDS SEED to repeat)\n", commands,
                seed);
    std::printf(
        "  commands  VmRSS MiB  threads  streams  connections (the program's / the "
        "server's log)\n");
    std::fflush(stdout);
    const auto report = [&](int done) {
        const qint64 rss = rssKb(pid);
        std::printf("  %8d  %9.1f  %7lld  %7d  %12d / %d\n", done, static_cast<double>(rss) / 1024,
                    static_cast<long long>(threadCount(pid)), streamsOf(pid),
                    connectionsOf(pid, server.port()), connectionsOf(server).open);
        std::fflush(stdout);
        return rss;
    };
    std::vector<std::pair<int, qint64>> samples{{0, report(0)}};
    LongRun run(x, program, server, seed);
    const Clock::time_point started = Clock::now();
    int done = 0;
    for (; done < commands && program.isRunning(); ++done) {
        run.step();
        if ((done + 1) % kReportEvery == 0 && program.isRunning()) {
            samples.emplace_back(done + 1, report(done + 1));
        }
    }
    const double took = std::chrono::duration<double>(Clock::now() - started).count();
    const qint64 peak = peakRssKb(pid);
    QString ended = program.exitDescription();
    if (ended.isEmpty()) {
        run.finish();
        ended = program.close(x, run.mainWindow(), kCloseWithin);
    } else {
        ended = QStringLiteral("died after %1 commands, ").arg(done) + ended;
    }

    const double slope = slopePerCommand(samples) * kReportEvery;
    const Connections connections = connectionsOf(server);
    std::printf("after %d commands in %.0f s:\n", done, took);
    std::printf(
        "  resident memory slope after the first %d: %+.1f KB per %d commands "
        "(%.1f -> %.1f MiB, peak %.1f MiB)\n",
        kWarmUp, slope, kReportEvery, static_cast<double>(samples.front().second) / 1024,
        static_cast<double>(samples.back().second) / 1024, static_cast<double>(peak) / 1024);
    std::printf("  peak connections at once %d (in the server's log %d), peak streams %d\n",
                run.peakConnections(), connections.peak, run.peakStreams());
    run.printCounts();
    std::printf("  the program, its window closed: %s\n", qPrintable(ended));

    const QString what = QStringLiteral("long run, %1 random commands: ").arg(done);
    reportRow({what + QStringLiteral("resident memory slope after %1").arg(kWarmUp),
               QStringLiteral("%1 KB / 100 commands").arg(slope, 0, 'f', 1),
               QStringLiteral("-"),
               QStringLiteral("-"),
               QStringLiteral("(reported)"),
               peak,
               true,
               {}});
    const bool atMostOne = run.peakConnections() <= 1 && run.peakStreams() <= 1;
    const QString peaks =
        QStringLiteral("%1 / %2").arg(run.peakConnections()).arg(run.peakStreams());
    reportRow({what + QStringLiteral("peak connections / streams"), peaks, QStringLiteral("-"),
               QStringLiteral("-"), QStringLiteral("≤ 1 / ≤ 1"), peak, atMostOne,
               peaks + QStringLiteral(" > 1")});
    const bool clean = ended == QLatin1String("exit code 0") && done == commands;
    reportRow({what + QStringLiteral("the end, its window closed"), ended, QStringLiteral("-"),
               QStringLiteral("-"), QStringLiteral("exit code 0"), peak, clean, ended});
    // A surprise may be the run's (a key lost on a busy machine) as well as the program's: it is
    // printed above, with BRISOLT_LONG_RUN_TRACE=1 to find it, but fails nothing.
    return clean ? 0 : 1;
}
