#pragma once

// The home page setting as the General pane edits it: typed text made into
// the address to store, or refused.

#include <QString>

#include <optional>

namespace verrin {

class Settings;

struct HomePage {
    static inline const QString key = QStringLiteral("homePage");
    static inline const QString startPage = QStringLiteral("about:home");

    // The field's text for the stored value: empty for the start page.
    static QString fieldText(const Settings& settings);
    // The address to store for `text` (spaces and tabs trimmed): the start
    // page for no text; an address with "://" as typed; a path beginning
    // with "/" or "~" (`home` standing for "~") as a file address; any
    // other text with "https://" before it. Only "http" and "https"
    // addresses with a host and "file" addresses are accepted; none when
    // the text is refused.
    static std::optional<QString> addressFor(const QString& text, const QString& home);
};

}  // namespace verrin
