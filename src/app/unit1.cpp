// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/unit1.h"

#include <malloc.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPixmapCache>
#include <QPushButton>
#include <QStatusBar>
#include <QWindow>

#include <cstring>
#include <exception>

#include "app/add_place_dialog.h"
#include "app/after_first_paint.h"
#include "app/forecast_text_window.h"
#include "app/forecast_voices.h"
#include "app/local_service.h"
#include "app/log.h"
#include "app/notices.h"
#include "app/once_at_a_time.h"
#include "app/remembered_place.h"
#include "app/settings_file.h"
#include "app/speed_steps.h"
#include "app/unanswered_keys.h"
#include "app/voice_dialog.h"
#include "app/window_colours.h"
#include "brisolt_version.h"
#include "catalogue/catalogue.h"
#include "help/unit2.h"
#include "places/day_range.h"
#include "platform/keyboard_state.h"
#include "playback/skip.h"
#include "settings/ini_file.h"
#include "widgets/line_edit_accessible.h"
#include "widgets/message_box.h"
#include "widgets/sorted_list_box.h"
#include "widgets/status_line.h"
#include "world/geocoding.h"

// The system-wide hot keys, registered in this order, each with its command and whether it beeps
// before it acts. A desktop that asks the user about them (the portal on Wayland) shows the
// description and keeps the user's choice under the name.
struct TForm1::HotKey {
    int id;
    Qt::KeyboardModifiers modifiers;
    Qt::Key key;
    const char* name;
    const char* description;
    const char* failure;
    void (TForm1::*command)();
    bool beeps;
};
const TForm1::HotKey TForm1::kHotKeys[] = {
    {1, Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F3, "play", "Узнать погоду на сегодня",
     "Unable to assign alt-Shift-F3 as hotkey.", &TForm1::Button1Click, true},
    {2, Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F2, "stop", "Остановить звучание",
     "Unable to assign alt-Shift-F2 as hotkey.", &TForm1::Button2Click, true},
    {3, Qt::AltModifier | Qt::ShiftModifier, Qt::Key_F4, "restore", "Показать окно программы",
     "Unable to assign alt-Shift-F4 as hotkey.", &TForm1::restoreToCountries, false},
    {4, Qt::ShiftModifier, Qt::Key_F4, "hide", "Свернуть окно программы в трей",
     "Unable to assign Shift-F4 as hotkey.", &TForm1::Button3Click, true},
};

namespace {

// A forecast still opening this long after it was due to start is said to be loading.
constexpr std::chrono::milliseconds kLoadingNoticeAfter{1000};
// How far Alt+Left and Alt+Right go.
constexpr std::chrono::milliseconds kSkip{5000};
// The text window waits this long for the text before it opens with the line that it is loading.
constexpr std::chrono::milliseconds kTextWait{500};
// A screen reader echoes F3 and Alt+Left or Alt+Right ("F3", "левый alt") in no more time than
// a Ctrl shortcut's "левый control": the sound they resume waits at most that long.
constexpr ReaderSpeech::Key kForecastKeyEcho = ReaderSpeech::Key::Control;

// An Enter that the screen reader took as its own where-am-I (pressed twice: Caps Lock+Enter or
// Insert+Enter, keypad Enter) but that Qt's bridge delivered after it gave up waiting for the
// reader's answer. Such an Enter must not start a forecast.
bool isScreenReaderCommand(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Enter && isUnansweredKey(key)) {
        return true;
    }
    if (QAccessible::isActive() && platform::screenReaderModifierHeld()) {
        qCInfo(lcApp) << "Enter left alone: the screen reader's modifier key is held";
        return true;
    }
    return false;
}

bool isDialogWindow(const QWindow* window) {
    const auto widgets = QApplication::topLevelWidgets();
    for (const QWidget* widget : widgets) {
        if (widget->windowHandle() == window) {
            return qobject_cast<const QDialog*>(widget) != nullptr;
        }
    }
    return false;
}

}  // namespace

DesktopServices DesktopServices::ofThisSession() {
    return {platform::createHotKeys(), platform::createEventSounds(),
            platform::createMediaControls(), platform::createScreenReader()};
}

TForm1::TForm1(DesktopServices services, QWidget* parent)
    : QMainWindow(parent), services_(std::move(services)), updateCheck_(this) {
    // The lists of the start are read while the controls are built; FormCreate collects them.
    startCatalogue_ = std::make_unique<StartCatalogue>([](const SortedNames& countries) {
        return RememberedPlace::read(-1, -1).countryRowIn(countries);
    });
    setWindowTitle(QString::fromUtf8(brisolt::kVersionText));
    followThemeWindowColour(this);
    QFont font = QApplication::font();
    font.setPixelSize(11);
    setFont(font);

    watchUnansweredKeys();
    buildControls();
    buildMenu();
    // In a status bar, a screen reader says a notice without naming its role first.
    StatusLine1 = new StatusLine(statusBar());
    statusBar()->addWidget(StatusLine1, 1);
    statusBar()->setSizeGripEnabled(false);
    loadingNotice_.setSingleShot(true);
    loadingNotice_.setInterval(kLoadingNoticeAfter);
    connect(&loadingNotice_, &QTimer::timeout, this, [this] {
        if (player_.isOpening()) {
            say(loadingNotice());
            player_.delayStart(speech_.quietAt());
        }
    });
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    move(578, 89);

    // The focus comes to the country list when the window is first shown and when it comes back
    // from another window of the program, not from a message box nor from another program.
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* now) {
        if (now == nullptr) {
            return;
        }
        const QWindow* before = lastFocusWindow_;
        lastFocusWindow_ = now;
        if (now != windowHandle()) {
            return;
        }
        // From the help window the focus goes back where F1 was pressed, as Qt keeps it.
        const bool fromHelp = Form2 != nullptr && before == Form2->windowHandle();
        const bool fromOurWindow =
            before != nullptr && before != now && !isDialogWindow(before) && !fromHelp;
        if (!activatedOnce_ || fromOurWindow) {
            activatedOnce_ = true;
            guarded([this] { FormActivate(); });
        }
    });

    FormCreate();
}

TForm1::~TForm1() {
    FormDestroy();
}

void TForm1::buildControls() {
    auto* client = new QWidget(this);
    // The lists are as wide as the world catalogue's longest names («Центральноафриканская
    // Республика», «Полярная станция Амундсена-Скотта»), so that none is cut and no list scrolls
    // sideways.
    client->setFixedSize(677, 455);
    setCentralWidget(client);

    Label3 = new QLabel(QStringLiteral("Поиск населённого пункта"), client);
    Label3->move(164, 0);
    installLineEditAccessibility();
    Edit1 = new QLineEdit(client);
    Edit1->setGeometry(164, 16, 141, 21);
    Label1 = new QLabel(QStringLiteral("Страны"), client);
    Label1->move(91, 36);
    Label2 = new QLabel(QStringLiteral("Населённые пункты"), client);
    Label2->move(340, 36);
    ListBox1 = new SortedListBox(client);
    ListBox1->setGeometry(0, 56, 255, 399);
    ListBox2 = new SortedListBox(client);
    ListBox2->setGeometry(265, 56, 255, 399);
    Button1 = new QPushButton(QStringLiteral("Узнать погоду"), client);
    Button1->setGeometry(532, 54, 145, 25);
    Button2 = new QPushButton(QStringLiteral("Остановить звучание"), client);
    Button2->setGeometry(532, 104, 145, 25);
    Button3 = new QPushButton(QStringLiteral("Свернуть в трей"), client);
    Button3->setGeometry(532, 154, 145, 25);

    // A screen reader names each field by its caption.
    Label1->setBuddy(ListBox1);
    Label2->setBuddy(ListBox2);
    Label3->setBuddy(Edit1);
    ListBox1->setAccessibleName(Label1->text());
    ListBox2->setAccessibleName(Label2->text());
    Edit1->setAccessibleName(Label3->text());
    // The field reports its first caret position once, whenever that comes; coming with its first
    // focus, just before it, a screen reader takes the focus for a caret move and says nothing.
    Edit1->setCursorPosition(0);
    for (QLabel* label : {Label1, Label2, Label3}) {
        label->adjustSize();
    }

    for (QPushButton* button : {Button1, Button2, Button3}) {
        button->setAutoDefault(false);
        button->setDefault(false);
    }
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, ListBox1);
    setTabOrder(ListBox1, ListBox2);
    setTabOrder(ListBox2, Edit1);

    for (QWidget* control :
         std::initializer_list<QWidget*>{ListBox1, ListBox2, Edit1, Button1, Button2, Button3}) {
        // Key preview: the window sees each key before the focused control does. The key that
        // a control leaves goes on to its parents, the window among them, unfiltered.
        control->installEventFilter(this);
    }

    connect(ListBox1, &SortedListBox::userSelected, this,
            [this] { guarded([this] { ListBox1Click(); }); });
    connect(Button1, &QPushButton::clicked, this, [this] {
        readerKey(ReaderSpeech::Key::Enter);
        guarded([this] { Button1Click(); });
    });
    connect(Button2, &QPushButton::clicked, this, [this] { guarded([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this, [this] { guarded([this] { Button3Click(); }); });
}

QAction* TForm1::addCommand(QMenu* menu, const QString& caption, QKeyCombination shortcut,
                            void (TForm1::*handler)()) {
    auto* action = menu->addAction(caption);
    action->setShortcut(QKeySequence(shortcut));
    // The shortcuts belong to the program as a whole, the help window included.
    action->setShortcutContext(Qt::ApplicationShortcut);
    connect(action, &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

QAction* TForm1::addForecastKey(QKeyCombination shortcut, void (TForm1::*handler)()) {
    auto* action = new QAction(this);
    action->setShortcut(QKeySequence(shortcut));
    // Not the help window's: it keeps Alt+Left and Alt+Right for its own back and forward.
    action->setShortcutContext(Qt::WindowShortcut);
    addAction(action);
    connect(action, &QAction::triggered, this,
            [this, handler] { guarded([this, handler] { (this->*handler)(); }); });
    return action;
}

void TForm1::buildMenu() {
    N1 = menuBar()->addMenu(QStringLiteral("Погода"));
    N2 = addCommand(N1, QStringLiteral("Прослушать погоду на 3-5 дней"), Qt::CTRL | Qt::Key_1,
                    &TForm1::N2Click);
    N41 = addCommand(N1, QStringLiteral("Прослушать погоду на 6-7 дней"), Qt::CTRL | Qt::Key_2,
                     &TForm1::N41Click);
    N781 = addCommand(N1, QStringLiteral("Прослушать погоду на8-10 дней"), Qt::CTRL | Qt::Key_3,
                      &TForm1::N781Click);
    N10121 = addCommand(N1, QStringLiteral("Прослушать погоду на 10-12 дней"), Qt::CTRL | Qt::Key_4,
                        &TForm1::N10121Click);
    N13141 = addCommand(N1, QStringLiteral("Прослушать погоду на 13-14 дней"), Qt::CTRL | Qt::Key_5,
                        &TForm1::N13141Click);
    N3 = menuBar()->addMenu(QStringLiteral("Сервис"));
    N4 = addCommand(N3, QStringLiteral("Поиск"), Qt::CTRL | Qt::Key_F, &TForm1::N4Click);
    N9 = addCommand(N3, QStringLiteral("Добавить населённый пункт…"), Qt::CTRL | Qt::Key_N,
                    &TForm1::N9Click);
    N11 = addCommand(N3, QStringLiteral("Текст прогноза"), Qt::CTRL | Qt::Key_T, &TForm1::N11Click);
    N10 = N3->addAction(QStringLiteral("Голос прогноза…"));
    connect(N10, &QAction::triggered, this, [this] { guarded([this] { N10Click(); }); });
    forecastKeys_ = {addForecastKey(QKeyCombination(Qt::Key_F3), &TForm1::PauseContinueClick),
                     addForecastKey(Qt::ALT | Qt::Key_Left, &TForm1::BackClick),
                     addForecastKey(Qt::ALT | Qt::Key_Right, &TForm1::ForwardClick),
                     addForecastKey(Qt::CTRL | Qt::Key_Up, &TForm1::FasterClick),
                     addForecastKey(Qt::CTRL | Qt::Key_Down, &TForm1::SlowerClick)};
    N5 = menuBar()->addMenu(QStringLiteral("Помощь"));
    N6 = addCommand(N5, QStringLiteral("Справка"), QKeyCombination(Qt::Key_F1), &TForm1::N6Click);
    N8 = addCommand(N5, QStringLiteral("Проверка обновлений."), Qt::CTRL | Qt::Key_U,
                    &TForm1::N8Click);
}

bool TForm1::guarded(const std::function<void()>& command) {
    try {
        command();
        return true;
    } catch (const std::exception& error) {
        showErrorBox(this, QString::fromUtf8(error.what()));
    }
    return false;
}

void TForm1::FormCreate() {
    const bool boxShown = registerHotKeys();
    // The sound server is asked once the window is on the screen.
    afterFirstPaint(this, [this] { guarded([this] { openSoundDevice(); }); });
    // What was read while the window was built is used, unless a box held the start for as long
    // as the user took: the catalogue may have changed meanwhile.
    std::optional<SortedNames> countries = startCatalogue_->takeCountries();
    if (boxShown) {
        countries.reset();
    }
    startLocalitiesUsable_ = countries.has_value();
    if (countries) {
        ListBox1->setSorted(std::move(*countries));
    } else {
        ListBox1->setNames(catalogue::ListCountries());
    }
    guarded([this] { ReadParams(); });
    startLocalitiesUsable_ = false;
    readSpeed();

    // A playlist of the world catalogue names the local forecast service; where no systemd
    // starts it, the program does, on the worker that opens the forecast.
    player_.setBeforeOpen(
        [folder = QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString()](
            const std::string& address, std::chrono::steady_clock::time_point deadline,
            const std::atomic<bool>& giveUp) {
            return isLocalServiceAddress(address) ? startLocalService(folder, deadline, giveUp)
                                                  : std::string();
        });
    player_.setOpenListener([this](const playback::ForecastPlayer::OpenResult& result) {
        guarded([this, &result] { forecastOpened(result); });
    });
    // A forecast that ends by itself is news for the desktop's media controls, and its line in
    // the status line is over. The news comes on one of the audio layer's threads; this window
    // is there until the device is released.
    player_.setEndListener([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!player_.isOpening() &&
                    player_.status() == playback::ForecastPlayer::Status::Stopped &&
                    StatusLine1->text() == playing_.title) {
                    StatusLine1->clear();
                }
                publishPlayback();
            },
            Qt::QueuedConnection);
    });
    // Only a window that is ready takes requests from the desktop.
    connect(services_.media.get(), &platform::MediaControls::requested, this,
            [this](platform::MediaControls::Command command) {
                guarded([this, command] { mediaRequested(command); });
            });
    services_.media->setPositionReader([this] {
        return static_cast<qint64>(std::chrono::microseconds{player_.position()}.count());
    });
    connect(services_.media.get(), &platform::MediaControls::seekRequested, this,
            [this](qint64 offsetUs) {
                guarded([this, offsetUs] {
                    readerKey(ReaderSpeech::Key::None);
                    skipBy(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::microseconds{offsetUs}));
                });
            });
    connect(services_.media.get(), &platform::MediaControls::positionRequested, this,
            [this](qint64 positionUs) {
                guarded([this, positionUs] {
                    readerKey(ReaderSpeech::Key::None);
                    seekTo(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::microseconds{positionUs}));
                });
            });
    connect(&forecastText_, &ForecastText::arrived, this,
            [this](const QString& text, bool found) { forecastTextArrived(text, found); });
}

void TForm1::openSoundDevice() {
    if (soundOpened_) {
        return;
    }
    soundOpened_ = true;
    if (!player_.OpenAudioDevice()) {
        showMessage(this, QStringLiteral("Звук не инициализирован"));
        return;
    }
    // The first forecast then costs what every later one does.
    player_.output().prepare();
}

bool TForm1::registerHotKeys() {
    bool boxShown = false;
    QList<platform::HotKeys::Combination> combinations;
    for (const HotKey& hotKey : kHotKeys) {
        combinations.append({hotKey.id, hotKey.modifiers, hotKey.key,
                             QString::fromUtf8(hotKey.name),
                             QString::fromUtf8(hotKey.description)});
    }
    services_.hotKeys->announce(combinations);
    for (const HotKey& hotKey : kHotKeys) {
        if (!services_.hotKeys->registerHotKey(hotKey.id, hotKey.modifiers, hotKey.key)) {
            qCInfo(lcApp) << "hot key" << hotKey.id
                          << "not registered:" << services_.hotKeys->errorString();
            showMessage(this, QString::fromUtf8(hotKey.failure));
            boxShown = true;
        }
    }
    connect(services_.hotKeys.get(), &platform::HotKeys::activated, this,
            [this](int id) { guarded([this, id] { HotKeyPressed(id); }); });
    return boxShown;
}

void TForm1::HotKeyPressed(int id) {
    for (const HotKey& hotKey : kHotKeys) {
        if (hotKey.id == id) {
            readerKey(ReaderSpeech::Key::AltShift);
            if (hotKey.beeps) {
                services_.sounds->play(platform::Cue::HotKey);
            }
            (this->*hotKey.command)();
            return;
        }
    }
}

void TForm1::restoreToCountries() {
    RestoreMainWindow();
    ListBox1->setFocus(Qt::ActiveWindowFocusReason);
}

// Play and Pause are the window's own commands, messages included; Stop pauses as F2 does. Play
// continues a paused forecast, and plays today's otherwise.
void TForm1::mediaRequested(platform::MediaControls::Command command) {
    readerKey(ReaderSpeech::Key::None);
    switch (command) {
        case platform::MediaControls::Command::Play:
            if (!player_.isOpening() &&
                player_.status() == playback::ForecastPlayer::Status::Paused) {
                continueForecast();
            } else {
                Button1Click();
            }
            break;
        case platform::MediaControls::Command::Pause:
        case platform::MediaControls::Command::Stop:
            Button2Click();
            break;
        case platform::MediaControls::Command::Raise:
            restoreToCountries();
            break;
    }
}

void TForm1::publishPlayback() {
    using Status = platform::MediaControls::Status;
    Status status = Status::Stopped;
    switch (player_.status()) {
        case playback::ForecastPlayer::Status::Playing:
            status = Status::Playing;
            break;
        case playback::ForecastPlayer::Status::Paused:
            status = Status::Paused;
            break;
        case playback::ForecastPlayer::Status::Stopped:
            break;
    }
    // A forecast on its way is playing as far as the desktop is concerned, as a player that
    // buffers is; one that failed to open leaves nothing to show.
    if (player_.isOpening()) {
        services_.media->setPlayback(Status::Playing, {0, playing_.title, playing_.artist});
        return;
    }
    // Paused on its way, it is the forecast asked for still.
    const bool opened = player_.currentStream() != 0 || status == Status::Paused;
    services_.media->setPlayback(status, opened ? playing_ : platform::MediaControls::Track{});
}

void TForm1::FormDestroy() {
    for (const HotKey& hotKey : kHotKeys) {
        services_.hotKeys->unregisterHotKey(hotKey.id);
    }
    player_.ReleaseAudioDevice();
}

void TForm1::FormActivate() {
    ListBox1->setFocus(Qt::ActiveWindowFocusReason);
}

void TForm1::closeEvent(QCloseEvent* event) {
    if (guarded([this] { FormClose(); })) {
        event->accept();
        QApplication::quit();
    } else {
        event->ignore();
    }
}

void TForm1::FormClose() {
    WriteParams();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ShortcutOverride) {
        // The search field would take Ctrl+U (and others) as its own editing keys; the window's
        // shortcuts win in every control. Left unaccepted, the key goes to the shortcut.
        const QKeySequence pressed(static_cast<QKeyEvent*>(event)->keyCombination());
        for (const QAction* action : {N2, N41, N781, N10121, N13141, N4, N6, N8, N11}) {
            if (action->shortcut() == pressed) {
                return true;
            }
        }
        // Ctrl+Up and Ctrl+Down would move a list's current item.
        for (const QAction* action : std::as_const(forecastKeys_)) {
            if (action->shortcut() == pressed) {
                return true;
            }
        }
        return QMainWindow::eventFilter(watched, event);
    }
    if (event->type() != QEvent::KeyPress) {
        return QMainWindow::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (enter && isScreenReaderCommand(key)) {
        return true;
    }
    if (enter) {
        readerKey(ReaderSpeech::Key::Enter);
        // Enter on a focused button is that button's own, as on every desktop.
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    guarded([this, key, enter, watched] {
        FormKeyDown(key->key());
        if (enter && watched == Edit1) {
            Edit1Enter();
        } else if (enter) {
            FormKeyPress(13);
        } else if (key->key() == Qt::Key_Escape) {
            FormKeyPress(27);
        }
    });
    // The key goes on to the focused control.
    return false;
}

void TForm1::FormKeyDown(int key) {
    if (key == Qt::Key_F2) {
        Button2Click();
    }
}

void TForm1::FormKeyPress(int character) {
    if (character == 13) {
        Button1Click();
    } else if (character == 27) {
        Button3Click();
    }
}

void TForm1::ListBox1Click() {
    const int country = ListBox1->itemIndex();
    if (country < 0) {
        return;
    }
    currentCountry_ = ListBox1->name(country);
    startLocalitiesPending_ = false;
    if (startLocalitiesUsable_ && startCatalogue_->country() == currentCountry_) {
        // Read once, for the one choice it was read for. A long list still sorting comes once
        // the window is on the screen, before any key is taken.
        startLocalitiesUsable_ = false;
        if (!startCatalogue_->localitiesReady()) {
            ListBox2->setNames({});
            startLocalitiesPending_ = true;
            afterFirstPaint(this, [this] { guarded([this] { fillStartLocalities(); }); });
            return;
        }
        if (std::optional<SortedNames> localities = startCatalogue_->takeLocalities()) {
            ListBox2->setSorted(std::move(*localities));
            return;
        }
    }
    startLocalitiesUsable_ = false;
    ListBox2->setNames(catalogue::ListLocalities(currentCountry_));
}

void TForm1::fillStartLocalities() {
    if (!startLocalitiesPending_) {
        return;  // another country was chosen meanwhile
    }
    startLocalitiesPending_ = false;
    if (std::optional<SortedNames> localities = startCatalogue_->takeLocalities()) {
        ListBox2->setSorted(std::move(*localities));
    } else {
        ListBox2->setNames(catalogue::ListLocalities(currentCountry_));
    }
    const RememberedPlace place =
        RememberedPlace::read(ListBox1->itemIndex(), ListBox2->itemIndex());
    ListBox2->setItemIndex(place.localityRowIn(ListBox2->names(), currentCountry_));
}

// The stream opens on the player's worker: the window takes keys meanwhile, and the result comes
// to forecastOpened().
void TForm1::playForecast(const std::string& address, int digit) {
    openSoundDevice();
    const std::string locality =
        currentPlaylistName_.substr(0, currentPlaylistName_.size() - std::strlen(".m3u"));
    const QString notice = forecastNotice(
        QString::fromUtf8(locality.data(), static_cast<qsizetype>(locality.size())), digit);
    playing_ = {0, notice, QString::fromStdString(currentCountry_)};
    // A forecast's own first words say neither the place nor the days. A screen reader says
    // them after its echo of the key, and the forecast waits for that; without one, the line
    // shows them and nothing waits.
    say(notice);
    const auto startAt = soundStartsAt();
    player_.PlayStream(address, startAt);
    startLoadingNotice(startAt);
    requestedAddress_ = address;
    publishPlayback();
}

void TForm1::startLoadingNotice(playback::ForecastPlayer::Clock::time_point startAt) {
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(
        startAt - playback::ForecastPlayer::Clock::now());
    loadingNotice_.start(kLoadingNoticeAfter + std::max(wait, std::chrono::milliseconds{0}));
}

void TForm1::forecastOpened(const playback::ForecastPlayer::OpenResult& result) {
    loadingNotice_.stop();
    playing_.number = result.stream;
    if (result.stream != 0) {
        playedAddress_ = requestedAddress_;
        // The notice of loading is over; the line shows what plays.
        StatusLine1->display(playing_.title);
    } else {
        // No box, as ever; the failure is said with its reason. A screen reader says it after
        // the key's echo, and that is the signal; a cue would only sound under its words.
        const bool reader = services_.screenReader->isRunning();
        qCInfo(lcApp) << "forecast not opened, said" << (reader ? "" : "and error cue played");
        say(result.notice.empty() ? failedOpenNotice(result.failure, player_.output().openTimeout())
                                  : QString::fromStdString(result.notice));
        if (!reader) {
            services_.sounds->play(platform::Cue::FailedOpen);
        }
    }
    publishPlayback();
}

void TForm1::readerKey(ReaderSpeech::Key key) {
    speech_.setPace(services_.screenReader->pace());
    speech_.keyPressed(key, ReaderSpeech::Clock::now());
}

void TForm1::say(const QString& text) {
    StatusLine1->say(text);
    speech_.said(text, ReaderSpeech::Clock::now());
}

QString TForm1::statusText() const {
    return StatusLine1->text();
}

void TForm1::Button1Click() {
    const OnceAtATime once(playRunning_);
    if (!once.entered()) {
        qCInfo(lcApp) << "play asked again while its box is open: dropped";
        return;
    }
    if (ListBox1->itemIndex() < 0) {
        showMessage(this, QStringLiteral("Вы не выбрали страну"));
    }
    const int locality = ListBox2->itemIndex();
    if (locality < 0) {
        showMessage(this, QStringLiteral("Вы не выбрали город"));
    } else {
        currentPlaylistName_ = ListBox2->name(locality) + ".m3u";
    }
    if (currentPlaylistName_.empty()) {
        // Nothing chosen since the start: the two notices said all there is. A playlist path
        // that names no file would only add an untrue error.
        return;
    }
    playForecast(catalogue::ReadForecastAddress(currentCountry_, currentPlaylistName_), 0);
}

void TForm1::DayRangeClick(int digit) {
    const OnceAtATime once(dayRangeRunning_);
    if (!once.entered()) {
        return;
    }
    // Its shortcut, or its menu item.
    readerKey(ReaderSpeech::Key::Control);
    const int locality = ListBox2->itemIndex();
    if (locality < 0) {
        showMessage(this, QStringLiteral("Вы не выбрали город"));
        return;
    }
    currentPlaylistName_ = ListBox2->name(locality) + ".m3u";
    const std::string today = catalogue::ReadForecastAddress(currentCountry_, currentPlaylistName_);
    playForecast(places::dayRangeAddress(today, digit), digit);
}

void TForm1::Button2Click() {
    const OnceAtATime once(stopRunning_);
    if (!once.entered()) {
        return;
    }
    if (ListBox2->itemIndex() < 0) {
        showMessage(this, QStringLiteral("Вам нечего останавливать!"));
        return;
    }
    // What was loading, or playing, is over.
    if (player_.isOpening() || player_.status() == playback::ForecastPlayer::Status::Playing) {
        loadingNotice_.stop();
        StatusLine1->clear();
    }
    player_.PauseStream();
    publishPlayback();
}

void TForm1::Button3Click() {
    // On X11 the window's taskbar entry goes with it.
    hide();
    // Qt's pixmap cache looks at itself every 30 s while it holds anything; emptied, nothing
    // wakes the program while it waits hidden. The style paints what it needs again on show.
    QPixmapCache::clear();
    // What the start and the last forecast freed goes back to the system while nobody looks.
    malloc_trim(0);
}

void TForm1::RestoreMainWindow() {
    if (isMinimized()) {
        setWindowState(windowState() & ~Qt::WindowMinimized);
    }
    show();
    raise();
    activateWindow();
}

void TForm1::N4Click() {
    if (!selectTyped()) {
        return;  // the focus stays, to correct the text
    }
    StatusLine1->clear();
    // A hidden window can't take the focus; the selection is made all the same.
    if (isVisible()) {
        ListBox2->setFocus(Qt::OtherFocusReason);
    }
}

void TForm1::Edit1Enter() {
    if (selectTyped()) {
        Button1Click();
    }
}

bool TForm1::selectTyped() {
    const QString text = Edit1->text();
    if (text.isEmpty()) {
        say(emptySearchNotice());
        return false;
    }
    // The kept selection would sound like a find.
    if (!ListBox2->selectString(text)) {
        say(noMatchNotice(text));
        return false;
    }
    return true;
}

playback::ForecastPlayer::Clock::time_point TForm1::soundStartsAt() const {
    return services_.screenReader->isRunning() ? speech_.quietAt()
                                               : playback::ForecastPlayer::Clock::time_point{};
}

void TForm1::PauseContinueClick() {
    readerKey(kForecastKeyEcho);
    if (player_.isOpening()) {
        // As F2 does: nothing starts sounding.
        loadingNotice_.stop();
        player_.PauseStream();
        say(pauseNotice());
        publishPlayback();
        return;
    }
    switch (player_.status()) {
        case playback::ForecastPlayer::Status::Playing:
            player_.PauseStream();
            say(pauseNotice());
            publishPlayback();
            break;
        case playback::ForecastPlayer::Status::Paused:
            continueForecast();
            break;
        case playback::ForecastPlayer::Status::Stopped:
            say(player_.currentStream() != 0 ? endNotice() : nothingToContinueNotice());
            break;
    }
}

// Said first: a screen reader's words come before the sound.
void TForm1::continueForecast() {
    say(continueNotice());
    const auto startAt = soundStartsAt();
    player_.ResumeStream(startAt);
    if (player_.isOpening()) {
        startLoadingNotice(startAt);  // paused on its way: asked for again
    }
    publishPlayback();
}

void TForm1::BackClick() {
    readerKey(kForecastKeyEcho);
    skipBy(-kSkip);
}

void TForm1::ForwardClick() {
    readerKey(kForecastKeyEcho);
    skipBy(kSkip);
}

void TForm1::skipBy(std::chrono::milliseconds by) {
    if (player_.currentStream() == 0) {
        say(noForecastNotice());
        return;
    }
    const playback::Skip skip = playback::skipFrom(player_.position(), player_.received(), by);
    switch (skip.result) {
        case playback::Skip::Result::AtEnd:
            say(endNotice());
            return;
        case playback::Skip::Result::ToStart:
            say(startNotice());
            break;
        case playback::Skip::Result::Moved:
            break;
    }
    seekTo(skip.position);
}

// A place past the end of a forecast that has come whole is none, as MPRIS's SetPosition says.
void TForm1::seekTo(std::chrono::milliseconds position) {
    const playback::AudioOutput::Received received = player_.received();
    if (player_.currentStream() == 0 || (received.whole && position > received.length)) {
        return;
    }
    player_.SeekStream(position, soundStartsAt());
    services_.media->seeked(std::chrono::microseconds{player_.position()}.count());
    publishPlayback();
}

void TForm1::FasterClick() {
    readerKey(ReaderSpeech::Key::Control);
    changeSpeed(speed_steps::faster(speed_), fastestNotice());
}

void TForm1::SlowerClick() {
    readerKey(ReaderSpeech::Key::Control);
    changeSpeed(speed_steps::slower(speed_), slowestNotice());
}

void TForm1::changeSpeed(std::optional<int> percent, const QString& atLimit) {
    if (!percent) {
        say(atLimit);
        return;
    }
    speed_ = *percent;
    player_.setSpeed(speed_ / 100.0);
    publishSpeed();
    say(speedNotice(speed_));
    // Remembered at once, in a section of our own; the speed holds for this run all the same.
    if (!settings::writeProfileString(kSettingsFile, kSoundSection, kSpeedKey,
                                      std::to_string(speed_))) {
        qCInfo(lcSettings) << "speed not remembered:" << kSettingsFile << std::strerror(errno);
    }
}

void TForm1::readSpeed() {
    speed_ = speed_steps::fromSettings(
        settings::readProfileString(kSettingsFile, kSoundSection, kSpeedKey, ""));
    player_.setSpeed(speed_ / 100.0);
    publishSpeed();
}

void TForm1::publishSpeed() {
    services_.media->setRate(speed_ / 100.0, speed_steps::kSlowest / 100.0,
                             speed_steps::kFastest / 100.0);
}

ForecastTextWindow* TForm1::textWindow() const {
    return textWindow_;
}

void TForm1::N11Click() {
    if (textWindow_ == nullptr) {
        textWindow_ = new ForecastTextWindow(this);
        textWindow_->addActions(forecastKeys_);
        // Back to the control the user left, said by the screen reader as a focus of its own:
        // Qt's own activation of the window alone was at times read as the frame only.
        connect(textWindow_, &QDialog::finished, this, [this] {
            activateWindow();
            if (focusBeforeText_ != nullptr) {
                focusBeforeText_->setFocus(Qt::ActiveWindowFocusReason);
            }
        });
    }
    if (!textWindow_->isVisible()) {
        focusBeforeText_ = QApplication::focusWidget();
    }
    if (playedAddress_.empty()) {
        textWindow_->setText(noForecastNotice());
        textWindow_->showText();
        return;
    }
    if (textOfStream_ == playing_.number && !forecastText_.isFetching()) {
        textWindow_->showText();
        return;
    }
    textOfStream_ = playing_.number;
    textWaits_ = true;
    textWindow_->setText(textLoadingNotice());
    forecastText_.fetch(playedAddress_);
    // Opened with the text, unless it is slow to come.
    QTimer::singleShot(kTextWait, textWindow_, [this] {
        if (textWaits_) {
            textWaits_ = false;
            textWindow_->showText();
        }
    });
}

void TForm1::forecastTextArrived(const QString& text, bool found) {
    if (!found) {
        qCInfo(lcApp) << "the forecast's text window says why there is no text";
    }
    textWindow_->setText(text);
    if (textWaits_) {
        textWaits_ = false;
        textWindow_->showText();
    }
}

void TForm1::setHelpWindow(TForm2* help) {
    Form2 = help;
    // The menu's keys act from the help window too, also while the main window is hidden.
    help->addActions({N2, N41, N781, N10121, N13141, N4, N9, N6, N8});
}

void TForm1::N9Click() {
    AddPlaceDialog dialog(catalogue::kCatalogueFolder, world::geocodingBaseAddress(kSettingsFile),
                          this);
    if (dialog.exec() != QDialog::Accepted) {
        return;
    }
    RestoreMainWindow();
    ListBox1->setNames(catalogue::ListCountries());
    selectName(ListBox1, dialog.country());
    ListBox1Click();
    selectName(ListBox2, dialog.locality());
    ListBox2->setFocus(Qt::OtherFocusReason);
}

void TForm1::N10Click() {
    // The forecasts the window plays are the chosen locality's, else the world catalogue's, of
    // the service on this computer.
    std::string address = "http://127.0.0.1:" + std::to_string(brisolt::kForecastPort) + "/";
    const int locality = ListBox2->itemIndex();
    QString place;
    if (locality >= 0) {
        place = QString::fromStdString(ListBox2->name(locality));
        address =
            catalogue::ReadForecastAddress(currentCountry_, ListBox2->name(locality) + ".m3u");
    }
    const auto server = thisComputersServer(address);
    if (!server) {
        showMessage(this, QStringLiteral("Прогнозы населённого пункта «%1» приходят с сервера %2: "
                                         "голос прогноза выбирает этот сервер.")
                              .arg(place, QString::fromStdString(serverHost(address))));
        return;
    }
    if (isLocalServiceAddress(address)) {
        const std::atomic<bool> never{false};
        const std::string notice = startLocalService(
            QFile::encodeName(QCoreApplication::applicationDirPath()).toStdString(),
            std::chrono::steady_clock::now() + std::chrono::seconds(5), never);
        if (!notice.empty()) {
            showMessage(this, QString::fromStdString(notice));
            return;
        }
    }
    ForecastVoices voices = askVoices(*server);
    if (!voices.error.isEmpty()) {
        showMessage(this, QStringLiteral("Голоса прогноза не получены: ") + voices.error +
                              QLatin1Char('.'));
        return;
    }
    VoiceDialog dialog(
        *server, std::move(voices),
        [this](const std::string& sample) {
            openSoundDevice();
            StatusLine1->clear();
            player_.PlayStream(sample);
        },
        this);
    dialog.exec();
}

void TForm1::N6Click() {
    if (Form2 != nullptr) {
        Form2->showHelp();
    }
}

void TForm1::N8Click() {
    updateCheck_.run();
}

void TForm1::ReadParams() {
    const RememberedPlace place =
        RememberedPlace::read(ListBox1->itemIndex(), ListBox2->itemIndex());
    ListBox1->setItemIndex(place.countryRowIn(ListBox1->names()));
    ListBox1Click();
    if (!startLocalitiesPending_) {
        ListBox2->setItemIndex(
            place.localityRowIn(ListBox2->names(), ListBox1->name(ListBox1->itemIndex())));
    }  // else fillStartLocalities() selects it
}

void TForm1::WriteParams() {
    fillStartLocalities();  // a signal at the start comes before the window shows
    RememberedPlace::write(*ListBox1, *ListBox2);
}
