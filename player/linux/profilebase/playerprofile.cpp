#include "player/linux/profilebase/playerprofile.h"

#include <QDir>
#include <QFile>

#include "player/linux/profilebase/mprisplayers.h"
#include "player/linux/profilebase/remotecommand.h"

namespace tavrel {

namespace {

// The process id the bus daemon knows for a connection; 0 when it does not say.
qint64 ProcessOf(const QDBusConnection& bus, const QString& owner) {
    if (!bus.isConnected() || owner.isEmpty()) return 0;
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"));
    question << owner;
    const QDBusMessage reply = bus.call(question, QDBus::Block, 1000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("u")) return 0;
    return reply.arguments().front().toUInt();
}

// A small file of /proc, at most `most` bytes.
QByteArray ReadProc(qint64 pid, const char* entry, qint64 most) {
    QFile file(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(entry)));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(most);
}

}  // namespace

PlayerInstance DescribePlayer(const QDBusConnection& bus, const QString& owner) {
    PlayerInstance instance;
    instance.owner = owner;
    instance.pid = ProcessOf(bus, owner);
    if (instance.pid <= 0) return instance;
    // The kernel keeps at most 15 bytes of the name; a script's is its own file's name.
    instance.program = QString::fromUtf8(ReadProc(instance.pid, "comm", 64)).trimmed();
    const QByteArray line = ReadProc(instance.pid, "cmdline", qint64{256} * 1024);
    for (const QByteArray& argument : line.split('\0')) instance.arguments.append(QFile::decodeName(argument));
    if (!instance.arguments.isEmpty() && line.endsWith('\0')) instance.arguments.removeLast();
    const QByteArray environ = ReadProc(instance.pid, "environ", qint64{1024} * 1024);
    for (const QByteArray& entry : environ.split('\0')) {
        const qsizetype equals = entry.indexOf('=');
        if (equals > 0)
            instance.environment.insert(QFile::decodeName(entry.left(equals)), QFile::decodeName(entry.mid(equals + 1)));
    }
    return instance;
}

PlayerLink::PlayerLink(QDBusConnection bus, PeerCalls& calls, TrackListWatch& watch, RemoteCommands& remote,
                       PlayerInstance instance)
    : bus_(std::move(bus)),
      calls_(calls),
      watch_(watch),
      remote_(remote),
      instance_(std::move(instance)),
      probe_(MprisProbe(instance_.owner)) {}

QDBusMessage PlayerLink::Method(const char* path, const char* interface, const char* method,
                                const QVariantList& arguments) const {
    return MprisCall(instance_.owner, path, interface, method, arguments);
}

QDBusMessage PlayerLink::Send(const QDBusMessage& call, int timeoutMs) { return calls_.Call(call, probe_, timeoutMs); }

bool PlayerLink::Post(const QDBusMessage& call) { return calls_.Post(call); }

bool PlayerLink::Run(const QString& program, const QStringList& arguments, int timeoutMs, QByteArray* output,
                     const QByteArray* input) {
    // The player's own session: the program finds the running instance where the player keeps it.
    const QProcessEnvironment environment =
        instance_.environment.isEmpty() ? QProcessEnvironment::systemEnvironment() : instance_.environment;
    return remote_.Run(instance_.owner, program, arguments, environment, timeoutMs, output, input);
}

QString AbsolutePath(const std::string& path) {
    QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    if (!raw.startsWith('/')) raw.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    return QFile::decodeName(raw);
}

bool IsUtf8(const std::string& path) {
    const QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    // A name that is no UTF-8 comes back from the text with replacement characters in its place.
    return QString::fromUtf8(raw).toUtf8() == raw;
}

}  // namespace tavrel
