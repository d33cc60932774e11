// An error whose message holds the program's own texts. what() gives it in the file-name
// encoding, which on a Western Windows cannot spell them; the error box shows this form instead.
#pragma once

#include <string>

namespace tavrel {

class ShownMessage {
public:
    // The message as the screen shows it, in UTF-8: the program's texts as written, a name inside
    // it as the system shows it.
    virtual const std::string& ShownText() const = 0;

protected:
    ~ShownMessage() = default;
};

}  // namespace tavrel
