/*
 * Works out a card's content from one outline item: of() settles label, emoji, title and link
 * first, since the host line and the tile depend on them. The tile's letter and colour come from
 * two helpers that use nothing but their argument.
 */
#include "Verrin/app/outline/OutlineCardFace.h"

#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/outlines/OutlineFields.h"
#include "base/UnicodeText.h"

namespace verrin {

namespace {

// The first user-perceived character of `text`, or an empty view.
QStringView firstCharacter(QStringView text)
{
    Characters characters(text);
    Character character;
    if (!characters.next(character))
        return {};
    return text.sliced(character.start, character.length);
}

}  // namespace

OutlineCardFace OutlineCardFace::of(const OPML::Outline& item, const URL& base)
{
    OutlineCardFace face;
    const std::optional<QString> link = outlineLink(item);
    const QString label = cleanOutlineText(outlineText(item));
    const QStringView first = firstCharacter(label);
    QString title = label;
    // `first` is a view into `label`, which therefore stays unchanged while the title is cut from
    // it.
    if (isEmojiCharacter(first)) {
        face.emoji = first.toString();
        title = trimmedWhiteSpace(QStringView(label).sliced(first.size())).toString();
    }
    // A label that is empty or a lone emoji leaves no title, so the link as written stands in, if
    // there is one.
    face.title = title.isEmpty() ? link.value_or(QString()) : title;
    face.description = cleanOutlineText(item.attributes.value(QStringLiteral("description")));
    face.url = link ? resolveLink(*link, base) : std::nullopt;
    if (face.url && face.url->host && !face.url->host->isEmpty() && face.url->host != base.host)
        face.hostLine = face.url->host;
    if (face.url && !face.emoji) {
        face.tileLetter = tileLetterOf(face.title);
        const bool hasHost = face.url->host && !face.url->host->isEmpty();
        face.tileColor = tileColorOf(hasHost ? *face.url->host : face.title);
    }
    return face;
}

QString OutlineCardFace::tileLetterOf(const QString& title)
{
    // The match is exact: "The Garden" gives "G", "the garden" gives "T".
    const QStringView rest = title.startsWith(u"The ") ? QStringView(title).sliced(4) : QStringView(title);
    const QStringView first = firstCharacter(rest);
    return first.isEmpty() ? QStringLiteral("?") : first.toString().toUpper();
}

OutlineCardFace::TileColor OutlineCardFace::tileColorOf(const QString& key)
{
    unsigned long long sum = 0;
    for (const char32_t scalar : key.toUcs4())
        sum += scalar;
    // "ab" sums to 97 + 98 = 195, and 195 modulo 10 is 5, green.
    return TileColor(int(sum % tileColorCount));
}

}  // namespace verrin
