// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QStringList>
#include <QVariantMap>

#include "brisolt_version.h"
#include "platform/log.h"
#include "platform/media_controls.h"

namespace platform {
namespace {

// Shows the program's playback on the session bus and brings the desktop's commands back.
// setPlayback() and setRate() store the state in MprisControls and send the change signal; a
// client that reads properties gets the same stored values through the two adaptors. Commands
// arrive as adaptor slots, go on to the ask functions or playPause(), and leave as queued Qt
// signals. createMprisControls() checks the bus, builds the controls and calls publish(), and
// hands them over only when that succeeded.
const QString kObjectPath = QStringLiteral("/org/mpris/MediaPlayer2");
const QString kBusName = QStringLiteral("org.mpris.MediaPlayer2.brisolt");
const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// Paths under /org/mpris are reserved for MPRIS itself; this one means "nothing plays".
const QString kNoTrack = QStringLiteral("/org/mpris/MediaPlayer2/TrackList/NoTrack");

// The player as MPRIS 2 shows it on the session bus.
class MprisControls final : public MediaControls {
  public:
    explicit MprisControls(QDBusConnection bus);
    ~MprisControls() override;
    Q_DISABLE_COPY_MOVE(MprisControls)

    // Puts the player on the bus; false when the bus refuses.
    bool publish();

    // Sends only what differs from the stored state, in one signal, so a repeated call with the
    // same values stays off the bus.
    void setPlayback(Status status, const Track& track) override {
        QVariantMap changed;
        if (status != status_) {
            status_ = status;
            changed.insert(QStringLiteral("PlaybackStatus"), statusText());
        }
        if (track.number != track_.number || track.title != track_.title ||
            track.artist != track_.artist) {
            // Read before track_ is overwritten, or the comparison below would never find a
            // change.
            const bool hadTrack = hasTrack();
            track_ = track;
            changed.insert(QStringLiteral("Metadata"), metadata());
            if (hasTrack() != hadTrack) {
                // From number 0 to 3 CanSeek goes out as true, from 3 back to 0 as false; from 3
                // to 4 it stays true and is left out.
                changed.insert(QStringLiteral("CanSeek"), hasTrack());
            }
        }
        if (changed.isEmpty()) {
            return;
        }
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        // PropertiesChanged takes the interface, the new values and the names of properties that
        // changed without a value; here each one carries its value, so the last list is empty.
        signal << kPlayerInterface << changed << QStringList();
        bus_.send(signal);
    }

    // Unlike setPlayback(), this doesn't compare with the stored values: each call sends all
    // three.
    void setRate(double rate, double slowest, double fastest) override {
        rate_ = rate;
        slowest_ = slowest;
        fastest_ = fastest;
        QVariantMap changed{{QStringLiteral("Rate"), rate_},
                            {QStringLiteral("MinimumRate"), slowest_},
                            {QStringLiteral("MaximumRate"), fastest_}};
        QDBusMessage signal = QDBusMessage::createSignal(
            kObjectPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("PropertiesChanged"));
        signal << kPlayerInterface << changed << QStringList();
        bus_.send(signal);
    }

    // Position is not among the properties announced as changed, so clients count on from the last
    // one they know; this signal tells them of a jump.
    void seeked(qint64 positionUs) override {
        QDBusMessage signal =
            QDBusMessage::createSignal(kObjectPath, kPlayerInterface, QStringLiteral("Seeked"));
        signal << positionUs;
        bus_.send(signal);
    }

    // The desktop gets its answer first; the command runs from the event loop.
    void ask(Command command) {
        // With this as the context object, a command still queued when the controls are destroyed
        // is dropped instead of running on a dead object.
        QMetaObject::invokeMethod(
            this, [this, command] { Q_EMIT requested(command); }, Qt::QueuedConnection);
    }
    void askSeek(qint64 offsetUs) {
        QMetaObject::invokeMethod(
            this, [this, offsetUs] { Q_EMIT seekRequested(offsetUs); }, Qt::QueuedConnection);
    }
    // Only in the track that plays, as MPRIS asks: a position meant for another is ignored.
    void askPosition(const QDBusObjectPath& track, qint64 positionUs) {
        // With track 7 playing, a request that names /brisolt/forecast/6 came too late and is
        // dropped, as is a negative position; 0, the start, is let through.
        if (track_.number == 0 || track.path() != trackPath() || positionUs < 0) {
            return;
        }
        QMetaObject::invokeMethod(
            this, [this, positionUs] { Q_EMIT positionRequested(positionUs); },
            Qt::QueuedConnection);
    }
    bool hasTrack() const { return track_.number != 0; }
    double rate() const { return rate_; }
    double slowest() const { return slowest_; }
    double fastest() const { return fastest_; }
    // Paused and Stopped both lead to Play. The choice rests on the status last given to
    // setPlayback().
    void playPause() { ask(status_ == Status::Playing ? Command::Pause : Command::Play); }

    QString statusText() const {
        switch (status_) {
            case Status::Playing:
                return QStringLiteral("Playing");
            case Status::Paused:
                return QStringLiteral("Paused");
            case Status::Stopped:
                break;
        }
        return QStringLiteral("Stopped");
    }

    // With no track the map holds the NoTrack id alone, so clients drop the old title and artist.
    QVariantMap metadata() const {
        if (track_.number == 0) {
            return {
                {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(kNoTrack))}};
        }
        QVariantMap map{
            {QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(trackPath()))},
            {QStringLiteral("xesam:title"), track_.title},
        };
        if (!track_.artist.isEmpty()) {
            // xesam:artist is a list of strings by its definition, even for one name; without an
            // artist the key is left out.
            map.insert(QStringLiteral("xesam:artist"), QStringList{track_.artist});
        }
        return map;
    }

  private:
    // Number 7 gives /brisolt/forecast/7. metadata() publishes this path and askPosition()
    // compares with it, so both must use the same form.
    QString trackPath() const { return QStringLiteral("/brisolt/forecast/%1").arg(track_.number); }

    QDBusConnection bus_;
    // Empty until publish() has got a name; the destructor gives back only a name that was taken.
    QString busName_;
    Status status_ = Status::Stopped;
    Track track_;
    double rate_ = 1.0;
    double slowest_ = 1.0;
    double fastest_ = 1.0;
};

// org.mpris.MediaPlayer2: the program as a whole.
class RootAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2")
    Q_PROPERTY(bool CanQuit READ no)
    Q_PROPERTY(bool CanRaise READ yes)
    Q_PROPERTY(bool HasTrackList READ no)
    Q_PROPERTY(QString Identity READ identity)
    Q_PROPERTY(QString DesktopEntry READ desktopEntry)
    Q_PROPERTY(QStringList SupportedUriSchemes READ none)
    Q_PROPERTY(QStringList SupportedMimeTypes READ none)

  public:
    // The controls are parent as well as target: they delete the adaptor, so controls_ stays valid
    // as long as it lives.
    explicit RootAdaptor(MprisControls* controls)
        : QDBusAbstractAdaptor(controls), controls_(controls) {}

    bool yes() const { return true; }
    bool no() const { return false; }
    QString identity() const { return QStringLiteral("Brisolt"); }
    QString desktopEntry() const { return QString::fromLatin1(brisolt::kAppId); }
    QStringList none() const { return {}; }

  public Q_SLOTS:
    void Raise() { controls_->ask(MediaControls::Command::Raise); }
    // Closing is the window's, where the list positions are stored: CanQuit is false.
    void Quit() {}

  private:
    MprisControls* controls_;
};

// org.mpris.MediaPlayer2.Player: one forecast at a time, at the listener's speed.
class PlayerAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.mpris.MediaPlayer2.Player")
    Q_PROPERTY(QString PlaybackStatus READ playbackStatus)
    Q_PROPERTY(double Rate READ rate)
    Q_PROPERTY(double MinimumRate READ slowest)
    Q_PROPERTY(double MaximumRate READ fastest)
    Q_PROPERTY(QVariantMap Metadata READ metadata)
    Q_PROPERTY(double Volume READ one)
    Q_PROPERTY(qlonglong Position READ position)
    Q_PROPERTY(bool CanGoNext READ no)
    Q_PROPERTY(bool CanGoPrevious READ no)
    Q_PROPERTY(bool CanPlay READ yes)
    Q_PROPERTY(bool CanPause READ yes)
    Q_PROPERTY(bool CanSeek READ canSeek)
    Q_PROPERTY(bool CanControl READ yes)

  public:
    explicit PlayerAdaptor(MprisControls* controls)
        : QDBusAbstractAdaptor(controls), controls_(controls) {}

    // The getters keep no copies: a client's read gives what the controls hold at that moment.
    QString playbackStatus() const { return controls_->statusText(); }
    QVariantMap metadata() const { return controls_->metadata(); }
    // Volume has no WRITE function, so clients see a fixed full volume and can't set it.
    double one() const { return 1.0; }
    double rate() const { return controls_->rate(); }
    double slowest() const { return controls_->slowest(); }
    double fastest() const { return controls_->fastest(); }
    // Asked of the position reader at each read, so it is current without any signal.
    qlonglong position() const { return controls_->position(); }
    bool canSeek() const { return controls_->hasTrack(); }
    bool yes() const { return true; }
    bool no() const { return false; }

  public Q_SLOTS:
    void Play() { controls_->ask(MediaControls::Command::Play); }
    void Pause() { controls_->ask(MediaControls::Command::Pause); }
    void PlayPause() { controls_->playPause(); }
    void Stop() { controls_->ask(MediaControls::Command::Stop); }
    void Seek(qlonglong Offset) { controls_->askSeek(Offset); }
    void SetPosition(const QDBusObjectPath& TrackId, qlonglong Position) {
        controls_->askPosition(TrackId, Position);
    }
    // There is no next or previous forecast and no opening of addresses.
    void Next() {}
    void Previous() {}
    void OpenUri(const QString& Uri) { Q_UNUSED(Uri); }

  Q_SIGNALS:
    // Declared so that the interface's description lists the signal; MprisControls::seeked()
    // builds and sends the message itself.
    void Seeked(qlonglong Position);

  private:
    MprisControls* controls_;
};

MprisControls::MprisControls(QDBusConnection bus) : bus_(std::move(bus)) {
    // Both adaptors exist before publish() registers the object, so the first call finds them.
    // They need no delete here, being children of the controls.
    new RootAdaptor(this);
    new PlayerAdaptor(this);
}

// The bus connection is shared and outlives this object, so the name and the path have to be given
// back here. The name goes first: nobody then finds a player without its object.
MprisControls::~MprisControls() {
    if (!busName_.isEmpty()) {
        bus_.unregisterService(busName_);
    }
    bus_.unregisterObject(kObjectPath);
}

bool MprisControls::publish() {
    // The object comes before the name, since clients may ask for properties as soon as the name
    // appears. ExportAdaptors puts only the adaptors' interfaces on the bus, not this class's own
    // signals.
    if (!bus_.registerObject(kObjectPath, this, QDBusConnection::ExportAdaptors)) {
        qCInfo(lcPlatform) << "no media controls: the session bus refused the player's object";
        return false;
    }
    // A second copy of the program takes a name of its own ("brisolt.instancePID"), as MPRIS asks.
    for (const QString& name :
         {kBusName,
          kBusName + QStringLiteral(".instance%1").arg(QCoreApplication::applicationPid())}) {
        // Fails when another process owns the name. With process id 4242 the second try is
        // org.mpris.MediaPlayer2.brisolt.instance4242.
        if (bus_.registerService(name)) {
            busName_ = name;
            qCInfo(lcPlatform) << "media controls on the session bus as" << name;
            return true;
        }
    }
    qCInfo(lcPlatform) << "no media controls:" << bus_.lastError().message();
    return false;
}

}  // namespace

// Null means no usable bus or a refused registration; createMediaControls() then falls back to
// controls that do nothing.
std::unique_ptr<MediaControls> createMprisControls() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCInfo(lcPlatform) << "no media controls: no session bus";
        return nullptr;
    }
    auto controls = std::make_unique<MprisControls>(bus);
    if (!controls->publish()) {
        // Destroys the controls, whose destructor also takes back an object registered before the
        // names were refused.
        return nullptr;
    }
    return controls;
}

}  // namespace platform

#include "media_controls_mpris.moc"
