/*
 * Builds the calls that the profiles send and checks the replies by D-Bus type before a value is
 * used. PropertyValue turns an error, a time-out or a wrongly typed answer into an invalid
 * QVariant, so callers get false or an empty text from it.
 */
#include "player/linux/profilebase/mprisplayers.h"

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusVariant>

namespace tavrel {

QDBusMessage MprisCall(const QString& player, const char* path, const char* interface, const char* method,
                       const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(player, QLatin1String(path), QLatin1String(interface),
                                                       QLatin1String(method));
    call.setArguments(arguments);
    call.setAutoStartService(false);
    return call;
}

QDBusMessage MprisGet(const QString& player, const char* interface, const char* property) {
    return MprisCall(player, kMprisPath, kPropertiesInterface, "Get",
                     {QLatin1String(interface), QLatin1String(property)});
}

QString BusSignature(const QVariant& value) {
    // Arrays of other than bytes and texts, and dictionaries, come as the marshalled data itself.
    if (value.metaType() == QMetaType::fromType<QDBusArgument>()) return value.value<QDBusArgument>().currentSignature();
    const char* signature = QDBusMetaType::typeToSignature(value.metaType());
    // Qt gives null for a type not registered with D-Bus, hence the empty text.
    return signature ? QString::fromLatin1(signature) : QString();
}

QVariant PropertyValue(const QDBusMessage& reply, const char* signature) {
    // The signature "v" means exactly one argument, a variant, so front() has something to return.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v")) return {};
    const QVariant value = reply.arguments().front().value<QDBusVariant>().variant();
    // Asked for "b", a player that answers with a text has signature "s", and toBool() on the
    // result gives false.
    return BusSignature(value) == QLatin1String(signature) ? value : QVariant();
}

QDBusMessage MprisProbe(const QString& player) { return MprisGet(player, kMprisRootInterface, "Identity"); }

}  // namespace tavrel
