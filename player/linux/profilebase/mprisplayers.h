// Calls to the MPRIS players on the session bus (org.mpris.MediaPlayer2.*) and reading their
// answers.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace tavrel {

inline constexpr char kMprisNamePrefix[] = "org.mpris.MediaPlayer2.";
inline constexpr char kMprisPath[] = "/org/mpris/MediaPlayer2";
inline constexpr char kMprisRootInterface[] = "org.mpris.MediaPlayer2";
inline constexpr char kMprisPlayerInterface[] = "org.mpris.MediaPlayer2.Player";
inline constexpr char kMprisTrackListInterface[] = "org.mpris.MediaPlayer2.TrackList";
inline constexpr char kPropertiesInterface[] = "org.freedesktop.DBus.Properties";

// A method call to an MPRIS player's object (its unique name), not started by the bus when the
// player is gone.
QDBusMessage MprisCall(const QString& player, const char* path, const char* interface, const char* method,
                       const QVariantList& arguments = {});

// A property read, Properties.Get(interface, property).
QDBusMessage MprisGet(const QString& player, const char* interface, const char* property);

// The value of a Properties.Get reply when the player answered with a value of D-Bus type
// `signature` ("s", "b", "ao" ...); otherwise none, as if it had not answered. A value of another
// type is never read: an array read as the wrong kind would never end.
QVariant PropertyValue(const QDBusMessage& reply, const char* signature);

// The D-Bus type of a value as Qt gives it from the bus ("" when it has none).
QString BusSignature(const QVariant& value);

// The call that tells whether a player answers again: it reads its name, which a player answers
// from its own main loop and which changes nothing.
QDBusMessage MprisProbe(const QString& player);

}  // namespace tavrel
