// Text across the widget boundary. The program keeps every text as bytes (encoding.h) and a widget
// holds a QString: these two are the only ways between them. Decoding shows a byte that does not
// decode as U+FFFD; the way back gives the file-name encoding's bytes ("?" for a character it
// lacks), so a text that was shown with replacement marks never comes back as its original bytes:
// whoever needs those keeps them.
#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/text/encoding.h"

namespace tavrel {

// How stored bytes are decoded: tag texts are code page 932; file and folder names and the
// program's own texts are in the platform's file-name encoding.
enum class TextEncoding { Cp932, Native };

// Stored bytes as a widget shows them.
inline QString DecodeText(std::string_view bytes, TextEncoding encoding = TextEncoding::Native) {
    if (bytes.empty()) return QString();
    const std::string utf8 = encoding == TextEncoding::Cp932 ? Cp932ToUtf8(bytes) : NativeToUtf8(bytes);
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// A widget's text as bytes in the file-name encoding.
inline std::string EncodeText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    return Utf8ToNative(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
}

}  // namespace tavrel
