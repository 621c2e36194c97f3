#pragma once

// The values that a host hands to the rich editor or receives from it, apart
// from the configuration (MarkdownEditorConfiguration.h). They are nested in
// MarkdownEditorTypes so that the editor's view, which derives from it,
// offers them as MarkdownEditor::Appearance, MarkdownEditor::Mode and so on.

#include "base/URL.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <variant>
#include <vector>

namespace verrin {

struct MarkdownEditorTypes {
    enum class Mode { rich, source };

    // What one change that the user types is.
    enum class Keystroke {
        character,
        space,
        newline,
        deletion,  // the text removes text
    };
    // The change's replacement text: empty deletes, one space, one line feed
    // or carriage return, anything else (letters and whole pastes) a character.
    static Keystroke classify(QStringView replacement);

    enum class ColorScheme { light, dark };

    // The host's look. The first twelve fields are given on construction, the
    // rest set afterwards; all can be changed.
    struct Appearance {
        Appearance(std::optional<QString> fontName, double fontScale, QColor textColor, QColor secondaryTextColor,
                   QColor tint, QColor codeBackground, QColor background, std::optional<ColorScheme> colorScheme,
                   bool blockCaret, bool glassToolbar, bool keyboard, std::function<void(Keystroke)> onKeystroke);

        std::optional<QString> fontName;  // body and code text, when makeFont is not given
        double fontScale = 1;             // applied to every point size
        QColor textColor;
        QColor secondaryTextColor;
        QColor tint;  // wins over the configuration's tintColor
        QColor codeBackground;
        QColor background;  // of the bars when glassToolbar is false
        std::optional<ColorScheme> colorScheme;  // carried; the editor takes no action on it
        bool blockCaret = false;
        bool glassToolbar = true;
        bool keyboard = false;  // carried; the editor takes no action on it
        std::function<void(Keystroke)> onKeystroke;  // told of every change the user types
        std::function<QFont(double pointSize)> makeFont;
        std::function<QFont(int level, double pointSize)> makeHeadingFont;
        std::function<std::optional<QColor>(int level)> headingColor;
        std::optional<QColor> quoteBar;  // quote bars and rules
    };

    // A person or site to mention.
    struct Mention {
        enum class Origin { network, web };

        Mention(QString handle, URL url, std::optional<QString> subtitle = std::nullopt,
                std::optional<URL> iconURL = std::nullopt, std::optional<QString> title = std::nullopt,
                Origin origin = Origin::network, std::optional<bool> isFollowing = std::nullopt,
                std::optional<QString> followKey = std::nullopt);

        // The first four are fixed by the host; the rest may change.
        QString handle;  // inserted after "@"
        URL url;         // the candidate's page
        std::optional<QString> subtitle;
        std::optional<URL> iconURL;
        std::optional<QString> title;
        Origin origin = Origin::network;
        std::optional<bool> isFollowing;  // none when the host cannot tell
        std::optional<QString> followKey;

        // The address in absolute form, "|", the handle.
        QString id() const;
        bool operator==(const Mention& other) const;
    };

    struct MentionSearch {
        enum class Status { found, known, noFeed, unreachable, rateLimited };
        struct Lookup {
            QString host;  // the site that was looked up
            Status status = Status::found;
            bool operator==(const Lookup&) const = default;
        };

        QList<Mention> results;
        std::optional<Lookup> lookup;
    };

    // The host's social network as the mention sheet shows it.
    struct MentionNetwork {
        QString name;
        QIcon mark;
        QColor tint;  // carried; the editor does not read it
    };

    // One pasted picture, video or file, loaded when it is asked for.
    struct ItemProvider {
        QString mimeType;
        QString suggestedName;
        std::function<QByteArray()> loadData;
    };

    // What the editor offers to the host's onPasteMedia.
    using PastedMedia = std::variant<std::vector<ItemProvider>, URL>;
};

size_t qHash(const MarkdownEditorTypes::Mention& mention, size_t seed = 0);

}  // namespace verrin
