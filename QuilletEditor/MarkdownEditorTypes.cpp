/*
 * Implements the values a host and the editor exchange. Typed text is sorted into a keystroke kind
 * by its exact content. A mention has a narrow identity, its address and handle, and a wider
 * equality over all its fields, which the hash follows.
 */
#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QHashFunctions>

namespace verrin {

MarkdownEditorTypes::Keystroke MarkdownEditorTypes::classify(QStringView replacement)
{
    if (replacement.isEmpty())
        return Keystroke::deletion;
    if (replacement == u" ")
        return Keystroke::space;
    if (replacement == u"\n" || replacement == u"\r")
        return Keystroke::newline;
    // Only exact matches count above, so a tab, two spaces or a CR LF pair ends up here too.
    return Keystroke::character;
}

// makeFont, makeHeadingFont, headingColor and quoteBar are not parameters and start empty.
MarkdownEditorTypes::Appearance::Appearance(std::optional<QString> fontName, double fontScale, QColor textColor,
                                            QColor secondaryTextColor, QColor tint, QColor codeBackground,
                                            QColor background, std::optional<ColorScheme> colorScheme,
                                            bool blockCaret, bool glassToolbar, bool keyboard,
                                            std::function<void(Keystroke)> onKeystroke)
    : fontName(std::move(fontName))
    , fontScale(fontScale)
    , textColor(textColor)
    , secondaryTextColor(secondaryTextColor)
    , tint(tint)
    , codeBackground(codeBackground)
    , background(background)
    , colorScheme(colorScheme)
    , blockCaret(blockCaret)
    , glassToolbar(glassToolbar)
    , keyboard(keyboard)
    , onKeystroke(std::move(onKeystroke))
{
}

MarkdownEditorTypes::Mention::Mention(QString handle, URL url, std::optional<QString> subtitle,
                                      std::optional<URL> iconURL, std::optional<QString> title, Origin origin,
                                      std::optional<bool> isFollowing, std::optional<QString> followKey)
    : handle(std::move(handle))
    , url(std::move(url))
    , subtitle(std::move(subtitle))
    , iconURL(std::move(iconURL))
    , title(std::move(title))
    , origin(origin)
    , isFollowing(isFollowing)
    , followKey(std::move(followKey))
{
}

// Stays the same when the title, subtitle or follow state changes, so two unequal mentions can
// share an id.
QString MarkdownEditorTypes::Mention::id() const
{
    return url.toString() + u'|' + handle;
}

bool MarkdownEditorTypes::Mention::operator==(const Mention& other) const
{
    return handle == other.handle && url == other.url && subtitle == other.subtitle && iconURL == other.iconURL
        && title == other.title && origin == other.origin && isFollowing == other.isFollowing
        && followKey == other.followKey;
}

// Draws on every field that operator== compares, so a mention must not change while it is a key in
// a hash container.
size_t qHash(const MarkdownEditorTypes::Mention& mention, size_t seed)
{
    QtPrivate::QHashCombine combine;
    seed = combine(seed, mention.handle);
    seed = combine(seed, mention.url.toString());
    // An absent text hashes like an empty one. operator== still tells them apart, so the cost is
    // only a collision.
    seed = combine(seed, mention.subtitle.value_or(QString()));
    seed = combine(seed, mention.iconURL ? mention.iconURL->toString() : QString());
    seed = combine(seed, mention.title.value_or(QString()));
    seed = combine(seed, int(mention.origin));
    // Keeps three states apart: none gives 0, false 1 and true 2.
    seed = combine(seed, mention.isFollowing ? int(*mention.isFollowing) + 1 : 0);
    return combine(seed, mention.followKey.value_or(QString()));
}

}  // namespace verrin
