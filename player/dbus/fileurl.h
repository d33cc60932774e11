// The file:// URL of a path given as bytes, as the desktop and the players take it.
#pragma once

#include <QByteArray>
#include <string_view>

namespace tavrel {

// "file://" and the absolute path with every byte but letters, digits, "-._~" and "/"
// percent-encoded, so any byte (a Shift-JIS name, "%", "#", "?", a space) arrives unchanged and
// nothing in it can read as a query, a fragment or another scheme. A relative path is taken from
// the current folder, as the shell would take it. Empty for an empty path.
QByteArray FileUrl(std::string_view path);

}  // namespace tavrel
