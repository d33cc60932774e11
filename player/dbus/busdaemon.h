// Questions to the bus daemon itself, which answers at once; the time-out only bounds a stuck one.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <QStringList>

namespace tavrel {

inline constexpr int kBusDaemonTimeoutMs = 1000;

// The unique connection name that owns `name`, or an empty text when nobody does.
QString NameOwner(const QDBusConnection& bus, const QString& name);

// Every name on the bus, well-known and unique.
QStringList ListNames(const QDBusConnection& bus);

}  // namespace tavrel
