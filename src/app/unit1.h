// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QTimer>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>

#include "app/forecast_text.h"
#include "app/reader_speech.h"
#include "app/start_catalogue.h"
#include "app/update_check.h"
#include "platform/event_sounds.h"
#include "platform/hotkeys.h"
#include "platform/media_controls.h"
#include "platform/screen_reader.h"
#include "playback/forecast_player.h"

class ForecastTextWindow;
class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QWindow;
class TForm2;
class SortedListBox;
class StatusLine;

// What the main window asks of the desktop. The program passes the session's own; a test may
// pass stand-ins.
struct DesktopServices {
    std::unique_ptr<platform::HotKeys> hotKeys;
    std::unique_ptr<platform::EventSounds> sounds;
    std::unique_ptr<platform::MediaControls> media;
    std::unique_ptr<platform::ScreenReader> screenReader;

    // The backends that work in this session.
    static DesktopServices ofThisSession();
};

// The main window: the country and locality lists, the search field, the three buttons and the
// main menu. Its handlers carry the names of the controls and events they serve.
class TForm1 final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TForm1)

  public:
    explicit TForm1(DesktopServices services, QWidget* parent = nullptr);
    ~TForm1() override;

    // Country chosen: lists the localities of the selected country.
    void ListBox1Click();
    // The remembered country's localities that were still sorting when it was chosen at the start.
    void fillStartLocalities();
    // Today's forecast of the selected locality.
    void Button1Click();
    // Stop the sound.
    void Button2Click();
    // Hide the window to the tray.
    void Button3Click();
    // Brings the window back, in front and in its normal state.
    void RestoreMainWindow();
    // The help window that F1 shows; it lives as long as the program.
    void setHelpWindow(TForm2* help);
    // Day-range command: digit 1 to 5 for days 3-5, 6-7, 8-10, 10-12, 13-14.
    void DayRangeClick(int digit);
    void N2Click() { DayRangeClick(1); }
    void N41Click() { DayRangeClick(2); }
    void N781Click() { DayRangeClick(3); }
    void N10121Click() { DayRangeClick(4); }
    void N13141Click() { DayRangeClick(5); }
    // F3: pauses the forecast that plays, continues a paused one where it stopped.
    void PauseContinueClick();
    // Alt+Left and Alt+Right: the forecast 5 s back or forward, playing or paused.
    void BackClick();
    void ForwardClick();
    // Ctrl+Up and Ctrl+Down: every forecast faster or slower, the pitch kept; remembered.
    void FasterClick();
    void SlowerClick();
    // The text of the forecast that plays or played last, in a window of its own.
    void N11Click();
    // Search a locality by the start of its name. With no match, or nothing typed, it says so and
    // the focus stays where it is.
    void N4Click();
    // Adds a place found by name, then selects it.
    void N9Click();
    // The voice of the forecasts: chosen at the forecast service on this computer.
    void N10Click();
    // Help.
    void N6Click();
    // Update check.
    void N8Click();

    // Brings the window up with the focus on the countries, as Alt+Shift+F4 does.
    void restoreToCountries();

    // Restores and stores the positions of the two lists in the settings file.
    void ReadParams();
    void WriteParams();

    // Runs a command; an error that it does not handle itself ends it and shows the error box.
    bool guarded(const std::function<void()>& command);

    const std::string& currentCountry() const { return currentCountry_; }
    const std::string& currentPlaylistName() const { return currentPlaylistName_; }
    playback::ForecastPlayer& player() { return player_; }
    // True once the sound device was asked for (after the first paint), and its box, if any, shown.
    bool soundDeviceAsked() const { return soundOpened_; }
    UpdateCheck& updateCheck() { return updateCheck_; }
    // What the status line shows now: the last result that no box showed.
    QString statusText() const;
    // The forecasts' speed in percent of their own.
    int speed() const { return speed_; }
    // The forecast's text window, once Ctrl+T has opened it.
    ForecastTextWindow* textWindow() const;

    SortedListBox* ListBox1;  // countries
    SortedListBox* ListBox2;  // localities of the current country
    QLineEdit* Edit1;         // search text
    QLabel* Label1;
    QLabel* Label2;
    QLabel* Label3;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* Button3;
    QMenu* N1;                // "Погода"
    QAction* N2;              // days 3-5
    QAction* N41;             // days 6-7
    QAction* N781;            // days 8-10
    QAction* N10121;          // days 10-12
    QAction* N13141;          // days 13-14
    QMenu* N3;                // "Сервис"
    QAction* N4;              // search
    QAction* N9;              // add a place
    QAction* N10;             // the forecasts' voice
    QAction* N11;             // the forecast's text
    QMenu* N5;                // "Помощь"
    QAction* N6;              // help
    QAction* N8;              // update check
    StatusLine* StatusLine1;  // results without a box, shown and spoken

  protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void FormCreate();
    void FormClose();
    void FormDestroy();
    void FormActivate();
    void FormKeyDown(int key);
    void FormKeyPress(int character);

    struct HotKey;
    static const HotKey kHotKeys[];

    // True when a registration failed and its box was shown.
    bool registerHotKeys();
    // Opens the sound device once, after the first paint or for the first forecast, whichever
    // comes first; tells the user when there is none.
    void openSoundDevice();
    void HotKeyPressed(int id);
    // Enter in the search field: the locality typed, found as N4Click finds it, and its forecast.
    void Edit1Enter();
    // Selects the first locality that begins with the search text; says why not, and false, when
    // nothing is typed or nothing begins so.
    bool selectTyped();
    void mediaRequested(platform::MediaControls::Command command);
    // When sound that a command starts or resumes may begin, the one place that decides it for
    // continuing and skipping alike: after a running screen reader's words, else now.
    playback::ForecastPlayer::Clock::time_point soundStartsAt() const;
    void continueForecast();
    // by back (negative) or forward, or to a position: in the forecast that plays or is paused.
    void skipBy(std::chrono::milliseconds by);
    void seekTo(std::chrono::milliseconds position);
    // To the speed given, or where there is none, says that it can't go further.
    void changeSpeed(std::optional<int> percent, const QString& atLimit);
    // The speed remembered in the settings file.
    void readSpeed();
    // The speed, for the desktop's media controls.
    void publishSpeed();
    void forecastTextArrived(const QString& text, bool found);
    void publishPlayback();
    void buildControls();
    void buildMenu();
    // digit says which forecast it is: 0 for today's, 1 to 5 for the day ranges. Its locality and
    // days are said first; with a screen reader running the forecast starts after those words.
    void playForecast(const std::string& address, int digit);
    // "Still loading", a second after startAt if it has not opened by then.
    void startLoadingNotice(playback::ForecastPlayer::Clock::time_point startAt);
    // The open that playForecast started has ended.
    void forecastOpened(const playback::ForecastPlayer::OpenResult& result);
    // A result shown in the status line and spoken.
    void say(const QString& text);
    // A key that a screen reader echoes, at the reader's own pace.
    void readerKey(ReaderSpeech::Key key);
    QAction* addCommand(QMenu* menu, const QString& caption, QKeyCombination shortcut,
                        void (TForm1::*handler)());
    // A key of the forecast that plays, of this window and the text window, in no menu.
    QAction* addForecastKey(QKeyCombination shortcut, void (TForm1::*handler)());

    playback::ForecastPlayer player_;
    // The lists read while the window was built, for the first choice of the remembered country
    // during FormCreate; its localities may come once the window is on the screen.
    std::unique_ptr<StartCatalogue> startCatalogue_;
    bool startLocalitiesUsable_ = false;
    bool startLocalitiesPending_ = false;
    DesktopServices services_;
    UpdateCheck updateCheck_;
    std::string currentCountry_;
    std::string currentPlaylistName_;
    platform::MediaControls::Track playing_;  // what the last forecast request asked for
    bool activatedOnce_ = false;
    // Set while the command runs, so that it is not run again inside its own box.
    bool playRunning_ = false;
    bool stopRunning_ = false;
    bool dayRangeRunning_ = false;
    bool soundOpened_ = false;
    QPointer<QWindow> lastFocusWindow_;
    QPointer<TForm2> Form2;
    QPointer<ForecastTextWindow> textWindow_;
    QPointer<QWidget> focusBeforeText_;  // where the focus goes back once the text window closes
    QList<QAction*> forecastKeys_;       // F3, Alt+Left, Alt+Right, Ctrl+Up, Ctrl+Down
    int speed_ = 100;                    // percent
    std::string requestedAddress_;       // of the last forecast asked for
    std::string playedAddress_;          // of the last one that opened
    // The text window's: the stream whose text it shows or waits for, and whether it is yet to
    // be shown.
    unsigned textOfStream_ = 0;
    bool textWaits_ = false;
    ForecastText forecastText_;
    QTimer loadingNotice_;  // "still loading" a second after a forecast was due to start
    ReaderSpeech speech_;   // what a screen reader is still saying
};
