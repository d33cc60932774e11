#include "player/dbus/dbusmessenger.h"

#include <QByteArray>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <algorithm>

#include "player/dbus/busname.h"

namespace tavrel {

DBusMessenger::DBusMessenger(QDBusConnection bus) : bus_(std::move(bus)) {}

WindowHandle DBusMessenger::FindWindowByClass(const std::string& windowClass) {
    if (!bus_.isConnected()) return kNoWindow;
    const std::string name = WindowBusName(windowClass);
    if (name.empty()) return kNoWindow;

    QDBusMessage lookup = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetNameOwner"));
    lookup << QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
    const QDBusMessage reply = bus_.call(lookup, QDBus::Block, kLookupTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1) return kNoWindow;
    const QString owner = reply.arguments().front().toString();
    if (owner.isEmpty()) return kNoWindow;

    auto known = std::find(owners_.begin(), owners_.end(), owner);
    if (known == owners_.end()) known = owners_.insert(owners_.end(), owner);
    return static_cast<WindowHandle>(known - owners_.begin()) + 1;
}

bool DBusMessenger::Call(WindowHandle window, const char* method, const QList<QVariant>& arguments) {
    if (window == kNoWindow || window > owners_.size() || !bus_.isConnected()) return false;
    QDBusMessage call =
        QDBusMessage::createMethodCall(owners_[window - 1], QLatin1String(kWindowPath),
                                       QLatin1String(kWindowInterface), QLatin1String(method));
    call.setArguments(arguments);
    call.setAutoStartService(false);
    // Block waits on the bus thread's answer without running this thread's event loop.
    const QDBusMessage reply = bus_.call(call, QDBus::Block, kSendTimeoutMs - kTimeoutDeliveryMs);
    return reply.type() == QDBusMessage::ReplyMessage;
}

bool DBusMessenger::SendMessageWithTimeout(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    return Call(window, kMessageMethod,
                {QVariant::fromValue(uint(message)), QVariant::fromValue(qulonglong(wParam)),
                 QVariant::fromValue(qlonglong(lParam))});
}

bool DBusMessenger::SendCopyData(WindowHandle window, std::uintptr_t wParam, std::uintptr_t dwData,
                                 const void* data, std::uint32_t cbData) {
    const QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(cbData));
    return Call(window, kCopyDataMethod,
                {QVariant::fromValue(qulonglong(wParam)), QVariant::fromValue(qulonglong(dwData)),
                 QVariant::fromValue(bytes)});
}

bool DBusMessenger::ShellOpen(WindowHandle, const std::string& path) {
    if (path.empty()) return false;
    QByteArray raw(path.data(), static_cast<qsizetype>(path.size()));
    // A relative path means the same file as it would to the shell: one in the current folder.
    if (!raw.startsWith('/')) raw.prepend(QFile::encodeName(QDir::currentPath()) + '/');
    // Percent-encoding every byte but unreserved ones and "/" keeps names that are not UTF-8 intact
    // and leaves nothing for xdg-open to read as a query, a fragment or an escape.
    const QString url = QStringLiteral("file://") + QString::fromLatin1(raw.toPercentEncoding("/"));
    return QProcess::startDetached(QStringLiteral("xdg-open"), {url});
}

}  // namespace tavrel
