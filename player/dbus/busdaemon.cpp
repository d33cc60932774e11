#include "player/dbus/busdaemon.h"

#include <QDBusMessage>

namespace tavrel {

namespace {

QDBusMessage AskDaemon(const QDBusConnection& bus, const char* method, const QVariantList& arguments) {
    QDBusMessage question = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QLatin1String(method));
    question.setArguments(arguments);
    return bus.call(question, QDBus::Block, kBusDaemonTimeoutMs);
}

}  // namespace

QString NameOwner(const QDBusConnection& bus, const QString& name) {
    if (!bus.isConnected()) return {};
    const QDBusMessage reply = AskDaemon(bus, "GetNameOwner", {name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s")) return {};
    return reply.arguments().front().toString();
}

QStringList ListNames(const QDBusConnection& bus) {
    if (!bus.isConnected()) return {};
    const QDBusMessage reply = AskDaemon(bus, "ListNames", {});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("as")) return {};
    return reply.arguments().front().toStringList();
}

}  // namespace tavrel
