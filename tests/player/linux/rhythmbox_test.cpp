// The player commands against Rhythmbox from Debian, on a session bus and an X server of the
// test's own: its play queue for the list, its play action to start it, MPRIS for the rest. It
// plays through GStreamer's automatic output, which falls back to a null one without a sound
// server.
#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusVariant>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include "tests/player/linux/playercases.h"
#include "tests/player/linux/realplayer.h"

namespace tavrel {
namespace {

using namespace Qt::StringLiterals;

class Rhythmbox : public testing::PlayerCases {
protected:
    const QString kName = u"org.mpris.MediaPlayer2.rhythmbox"_s;
    // Its queue is read from a file it rewrites every ten seconds at most: no track may end
    // meanwhile.
    int TrackSeconds() const override { return 600; }

    void SetUp() override {
        RealPlayer::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(StartDisplay());
        ASSERT_TRUE(StartPlayer(u"rhythmbox"_s, {}, kName));
    }

    static QString PathOf(const QString& url) { return url.isEmpty() ? QString() : QUrl(url).toLocalFile(); }

    // The queue's length as Rhythmbox names it at once: "Play Queue (3)", or "Play Queue" when
    // empty, among its MPRIS playlists.
    int QueueLength() const {
        QDBusMessage get = QDBusMessage::createMethodCall(kName, u"/org/mpris/MediaPlayer2"_s,
                                                          u"org.mpris.MediaPlayer2.Playlists"_s, u"GetPlaylists"_s);
        get << 0u << 100u << u"Alphabetical"_s << false;
        const QDBusMessage reply = bus_.Connection().call(get, QDBus::Block, 5000);
        if (reply.type() != QDBusMessage::ReplyMessage) return -1;
        static const QRegularExpression queue(u"^Play Queue(?: \\((\\d+)\\))?$"_s);
        const QDBusArgument lists = reply.arguments().front().value<QDBusArgument>();
        lists.beginArray();
        while (!lists.atEnd()) {
            QDBusObjectPath path;
            QString name, icon;
            lists.beginStructure();
            lists >> path >> name >> icon;
            lists.endStructure();
            const auto match = queue.match(name);
            if (match.hasMatch()) {
                lists.endArray();
                return match.captured(1).isEmpty() ? 0 : match.captured(1).toInt();
            }
        }
        lists.endArray();
        return -1;
    }

    // The play queue as Rhythmbox keeps it in its own file, once the file has caught up with the
    // length it names: the paths of the playlist of type "queue".
    QStringList Queue() const {
        QStringList paths;
        testing::WaitUntil(
            [&] {
                paths.clear();
                QFile file(playerHome_ + u"/.local/share/rhythmbox/playlists.xml"_s);
                if (!file.open(QIODevice::ReadOnly)) return false;
                const QString text = QString::fromUtf8(file.readAll());
                const qsizetype queue = text.indexOf(u"type=\"queue\""_s);
                if (queue >= 0) {
                    const qsizetype end = text.indexOf(u"</playlist>"_s, queue);
                    static const QRegularExpression location(u"<location>([^<]*)</location>"_s);
                    for (const auto& match : location.globalMatch(text.mid(queue, end < 0 ? -1 : end - queue)))
                        paths.append(PathOf(match.captured(1).replace(u"&amp;"_s, u"&"_s)));
                }
                return paths.size() == QueueLength();
            },
            15000);
        return paths;
    }

    QString Current() const {
        QVariantMap metadata;
        Property(kName, "org.mpris.MediaPlayer2.Player", "Metadata").value<QDBusArgument>() >> metadata;
        return PathOf(metadata.value(u"xesam:url"_s).toString());
    }
};

TEST_F(Rhythmbox, EveryCommandReadBack) {
    // Rhythmbox drops from its queue each track once it has played it: the previous button has
    // nothing there to go back to.
    CheckCommands({[&] { return Status(kName); }, [&] { return Current(); }, [&] { return Queue(); }},
                  {.previousInList = false});
}

}  // namespace
}  // namespace tavrel
