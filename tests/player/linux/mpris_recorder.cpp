// tavrel-mpris-recorder NAME [--tracklist | --strict-tracklist] [--audacious] [--status S]
//                            [--delay-ms N] [--tracks N] [--tracks-type T] [--quiet]
//                            [--hide-tracks] [--announce N] [--metadata-type M] [--busy-ms N]
//                            [--huge-strings MB]
//
// A stand-in MPRIS player for the tests: it owns org.mpris.MediaPlayer2.NAME (and, with
// --audacious, org.atheme.audacious as Audacious does), prints "ready", then prints every call it
// gets as one line, "<interface>.<member> <arguments separated by spaces>", and answers it
// (N ms late with --delay-ms). It reads back:
//   org.mpris.MediaPlayer2 Identity                 NAME
//   org.mpris.MediaPlayer2.Player PlaybackStatus    S (default Stopped)
//   org.mpris.MediaPlayer2.TrackList CanEditTracks  true with a track list
//   org.mpris.MediaPlayer2.TrackList Tracks         the tracks added and not removed
//   org.atheme.audacious Length()                   the files added since the last Clear()
// --tracklist takes AddTrack after ".../TrackList/Append" as VLC does; --strict-tracklist refuses
// that and takes only a listed track or ".../NoTrack", as MPRIS has it. --tracks N starts the
// track list with N tracks; --tracks-type T gives Tracks as a value of D-Bus type T instead (ai,
// ax, ad, ab, aai, av, a{sv}), as a broken player might. --quiet prints nothing after "ready", for
// lists too long to print.
// As VLC stopped: --hide-tracks lists no track in Tracks, --announce N sends TrackAdded for the
// first N tracks added only (before the answer to AddTrack), and GetTracksMetadata answers for the
// tracks it holds; --metadata-type M answers it wrongly instead: other-id (another track's id),
// no-url, url-int (the URL as a number), id-text (the id as a string), two (two tracks), a{sv},
// ao (a value of that type). --busy-ms N takes N ms over each GetTracksMetadata before the next
// call, as a player that looks each id up in a long playlist. --huge-strings MB answers every
// call with a string of MB megabytes: a property read gets it as the value, any other call as the
// answer's one argument.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QHash>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <cstdio>

namespace {

class Recorder : public QDBusVirtualObject {
public:
    QString name, status = QStringLiteral("Stopped");
    bool trackList = false, strict = false, quiet = false;
    int delayMs = -1;
    QString tracksType, metadataType = QStringLiteral("aa{sv}");
    bool hideTracks = false;
    int announce = 0;
    int busyMs = 0;
    QString huge;

    void AddTracks(int count) {
        for (int i = 0; i < count; ++i)
            tracks_.append(QDBusObjectPath(QStringLiteral("/org/tavrel/track/%1").arg(++lastTrack_)));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        if (!quiet) {
            QStringList line{message.interface() + QLatin1Char('.') + message.member()};
            for (const QVariant& argument : message.arguments()) line.append(Text(argument));
            std::printf("%s\n", line.join(QLatin1Char(' ')).toUtf8().constData());
            std::fflush(stdout);
        }

        QDBusMessage reply = Answer(message);
        if (!huge.isEmpty() && reply.type() == QDBusMessage::ReplyMessage) {
            const bool property = message.member() == QLatin1String("Get");
            reply.setArguments({property ? QVariant::fromValue(QDBusVariant(huge)) : QVariant(huge)});
        }
        if (!message.isReplyRequired()) return true;  // sent as one of a batch
        if (delayMs < 0) {
            connection.send(reply);
        } else {
            QTimer::singleShot(delayMs, Qt::PreciseTimer, [connection, reply] { QDBusConnection(connection).send(reply); });
        }
        return true;
    }

private:
    static QString Text(const QVariant& value) {
        if (value.userType() == qMetaTypeId<QDBusArgument>() &&
            value.value<QDBusArgument>().currentSignature() == QLatin1String("ao")) {
            QStringList paths;
            for (const QDBusObjectPath& path : qdbus_cast<QList<QDBusObjectPath>>(value)) paths.append(path.path());
            return paths.join(QLatin1Char(','));
        }
        if (value.canConvert<QDBusObjectPath>() && value.userType() == qMetaTypeId<QDBusObjectPath>())
            return value.value<QDBusObjectPath>().path();
        if (value.userType() == QMetaType::Bool) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return value.toString();
    }

    QDBusMessage Answer(const QDBusMessage& message) {
        const QString call = message.interface() + QLatin1Char('.') + message.member();
        if (!call.endsWith(QLatin1String(".RemoveTrack")) && !removed_.isEmpty()) {
            tracks_.removeIf([this](const QDBusObjectPath& track) { return removed_.contains(track.path()); });
            removed_.clear();
        }
        const QVariantList args = message.arguments();
        if (call == QLatin1String("org.freedesktop.DBus.Properties.Get") && args.size() == 2) {
            const QString property = args[0].toString() + QLatin1Char(' ') + args[1].toString();
            QVariant value;
            if (property == QLatin1String("org.mpris.MediaPlayer2 Identity")) value = name;
            if (property == QLatin1String("org.mpris.MediaPlayer2.Player PlaybackStatus")) value = status;
            if (trackList && property == QLatin1String("org.mpris.MediaPlayer2.TrackList CanEditTracks")) value = true;
            if (trackList && property == QLatin1String("org.mpris.MediaPlayer2.TrackList Tracks"))
                value = !tracksType.isEmpty() ? WrongTracks(tracksType)
                        : hideTracks          ? QVariant::fromValue(QList<QDBusObjectPath>{})
                                              : QVariant::fromValue(tracks_);
            if (!value.isValid())
                return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"), property);
            return message.createReply(QVariant::fromValue(QDBusVariant(value)));
        }
        if (trackList && call == QLatin1String("org.mpris.MediaPlayer2.TrackList.AddTrack") && args.size() == 3) {
            const QString after = args[1].value<QDBusObjectPath>().path();
            qsizetype at = -1;
            if (after == QLatin1String("/org/mpris/MediaPlayer2/TrackList/NoTrack")) at = 0;
            if (after == QLatin1String("/org/mpris/MediaPlayer2/TrackList/Append") && !strict) at = tracks_.size();
            for (qsizetype i = 0; i < tracks_.size(); ++i)
                if (tracks_[i].path() == after) at = i + 1;
            if (at < 0) return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"), after);
            const QDBusObjectPath track(QStringLiteral("/org/tavrel/track/%1").arg(++lastTrack_));
            tracks_.insert(at, track);
            urls_.insert(track.path(), args[0].toString());
            if (announce-- > 0) {
                QDBusMessage added = QDBusMessage::createSignal(QStringLiteral("/org/mpris/MediaPlayer2"),
                                                                QStringLiteral("org.mpris.MediaPlayer2.TrackList"),
                                                                QStringLiteral("TrackAdded"));
                added << QVariant::fromValue(Metadata(track.path(), args[0].toString())) << QVariant::fromValue(track);
                QDBusConnection::sessionBus().send(added);
            }
        }
        if (trackList && call == QLatin1String("org.mpris.MediaPlayer2.TrackList.GetTracksMetadata") && args.size() == 1) {
            if (busyMs > 0) QThread::msleep(static_cast<unsigned long>(busyMs));
            return message.createReply(TracksMetadata(qdbus_cast<QList<QDBusObjectPath>>(args[0])));
        }
        // Removed in bulk at the next read, so that a list of many thousands empties quickly.
        if (trackList && call == QLatin1String("org.mpris.MediaPlayer2.TrackList.RemoveTrack") && args.size() == 1)
            removed_.insert(args[0].value<QDBusObjectPath>().path());
        // Audacious's playlist, as far as its length.
        if (call == QLatin1String("org.atheme.audacious.Add")) ++length_;
        if (call == QLatin1String("org.atheme.audacious.Clear")) length_ = 0;
        if (call == QLatin1String("org.atheme.audacious.Length")) return message.createReply(length_);
        return message.createReply();
    }

    // Three elements of type `type`'s elements: what a broken player might give for Tracks.
    static QVariant WrongTracks(const QString& type) {
        if (type == QLatin1String("ai")) return QVariant::fromValue(QList<int>{1, 2, 3});
        if (type == QLatin1String("ax")) return QVariant::fromValue(QList<qlonglong>{1, 2, 3});
        if (type == QLatin1String("ad")) return QVariant::fromValue(QList<double>{1, 2, 3});
        if (type == QLatin1String("ab")) return QVariant::fromValue(QList<bool>{true, false, true});
        if (type == QLatin1String("aai")) return QVariant::fromValue(QList<QList<int>>{{1}, {2}, {3}});
        if (type == QLatin1String("av")) return QVariantList{1, QStringLiteral("x"), true};
        if (type == QLatin1String("a{sv}")) return QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), 2}};
        return {};
    }

    static QVariantMap Metadata(const QString& id, const QString& url) {
        return {{QStringLiteral("mpris:trackid"), QVariant::fromValue(QDBusObjectPath(id))},
                {QStringLiteral("xesam:url"), url}};
    }

    // The metadata of those of `ids` it holds, as --metadata-type has it.
    QVariant TracksMetadata(const QList<QDBusObjectPath>& ids) const {
        QList<QVariantMap> tracks;
        for (const QDBusObjectPath& id : ids) {
            if (!tracks_.contains(id)) continue;
            QVariantMap track = Metadata(id.path(), urls_.value(id.path()));
            if (metadataType == QLatin1String("other-id"))
                track[QStringLiteral("mpris:trackid")] = QVariant::fromValue(QDBusObjectPath(id.path() + QLatin1Char('0')));
            if (metadataType == QLatin1String("no-url")) track.remove(QStringLiteral("xesam:url"));
            if (metadataType == QLatin1String("url-int")) track[QStringLiteral("xesam:url")] = 7;
            if (metadataType == QLatin1String("id-text")) track[QStringLiteral("mpris:trackid")] = id.path();
            tracks.append(track);
            if (metadataType == QLatin1String("two")) tracks.append(track);
        }
        if (metadataType == QLatin1String("a{sv}")) return tracks.isEmpty() ? QVariantMap() : tracks.front();
        if (metadataType == QLatin1String("ao")) return QVariant::fromValue(ids);
        return QVariant::fromValue(tracks);
    }

    QList<QDBusObjectPath> tracks_;
    QHash<QString, QString> urls_;
    QSet<QString> removed_;
    int lastTrack_ = 0;
    int length_ = 0;
};

int Usage() {
    std::fputs("usage: tavrel-mpris-recorder NAME [--tracklist | --strict-tracklist] [--audacious] [--status S] "
               "[--delay-ms N] [--tracks N] [--tracks-type T] [--quiet] [--hide-tracks] [--announce N] "
               "[--metadata-type M] [--busy-ms N] [--huge-strings MB]\n",
               stderr);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty()) return Usage();
    Recorder recorder;
    recorder.name = args[0];
    bool audacious = false;
    for (qsizetype i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--tracklist")) {
            recorder.trackList = true;
        } else if (args[i] == QLatin1String("--strict-tracklist")) {
            recorder.trackList = recorder.strict = true;
        } else if (args[i] == QLatin1String("--audacious")) {
            audacious = true;
        } else if (args[i] == QLatin1String("--status") && i + 1 < args.size()) {
            recorder.status = args[++i];
        } else if (args[i] == QLatin1String("--delay-ms") && i + 1 < args.size()) {
            recorder.delayMs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--tracks") && i + 1 < args.size()) {
            recorder.AddTracks(args[++i].toInt());
        } else if (args[i] == QLatin1String("--tracks-type") && i + 1 < args.size()) {
            recorder.tracksType = args[++i];
        } else if (args[i] == QLatin1String("--hide-tracks")) {
            recorder.hideTracks = true;
        } else if (args[i] == QLatin1String("--announce") && i + 1 < args.size()) {
            recorder.announce = args[++i].toInt();
        } else if (args[i] == QLatin1String("--metadata-type") && i + 1 < args.size()) {
            recorder.metadataType = args[++i];
        } else if (args[i] == QLatin1String("--busy-ms") && i + 1 < args.size()) {
            recorder.busyMs = args[++i].toInt();
        } else if (args[i] == QLatin1String("--huge-strings") && i + 1 < args.size()) {
            recorder.huge = QString(args[++i].toInt() * 1024 * 1024, QLatin1Char('x'));
        } else if (args[i] == QLatin1String("--quiet")) {
            recorder.quiet = true;
        } else {
            return Usage();
        }
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.registerVirtualObject(QStringLiteral("/"), &recorder, QDBusConnection::SubPath)) return 1;
    QStringList names{QStringLiteral("org.mpris.MediaPlayer2.") + recorder.name};
    if (audacious) names.append(QStringLiteral("org.atheme.audacious"));
    for (const QString& name : names)
        if (!bus.registerService(name)) return 1;
    std::puts("ready");
    std::fflush(stdout);
    qDBusRegisterMetaType<QList<QList<int>>>();
    qDBusRegisterMetaType<QList<QVariantMap>>();
    return app.exec();
}
