#include "Verrin/history/BookmarksFile.h"

#include "Verrin/loading/addresses/WebAddress.h"

#include <unicode/smpdtfmt.h>

#include <memory>

namespace verrin {

namespace {

icu::UnicodeString unicodeString(QStringView text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

// One formatter per thread: parsing changes the calendar it holds. It
// follows the device's time zone as ICU reads it when the formatter is made.
icu::SimpleDateFormat* rfc822Formatter()
{
    thread_local const std::unique_ptr<icu::SimpleDateFormat> formatter = [] {
        UErrorCode status = U_ZERO_ERROR;
        auto made = std::make_unique<icu::SimpleDateFormat>(
            icu::UnicodeString(u"EEE, dd MMM yyyy HH:mm:ss Z"), icu::Locale("en_US_POSIX"), status);
        if (U_FAILURE(status))
            return std::unique_ptr<icu::SimpleDateFormat>();
        made->setLenient(false);
        return made;
    }();
    return formatter.get();
}

bool isXMLCharacter(char32_t scalar)
{
    return scalar == U'\t' || scalar == U'\n' || scalar == U'\r' || (scalar >= 0x20 && scalar <= 0xD7FF)
        || (scalar >= 0xE000 && scalar <= 0xFFFD) || (scalar >= 0x10000 && scalar <= 0x10FFFF);
}

const QString* attribute(const OPML::Outline& outline, const char16_t* name)
{
    const auto found = outline.attributes.constFind(QString::fromUtf16(name));
    return found == outline.attributes.constEnd() ? nullptr : &*found;
}

const QString* addressText(const OPML::Outline& outline)
{
    for (const char16_t* name : {u"url", u"htmlUrl", u"xmlUrl"})
        if (const QString* text = attribute(outline, name))
            return text;
    return nullptr;
}

// An address a bookmark can open: a reference with a scheme.
std::optional<URL> bookmarkAddress(const QString& text)
{
    std::optional<URL> url = URL::parse(text);
    if (!url || !url->scheme)
        return std::nullopt;
    return url;
}

// How outlines are read: as they are (the program's own file), or as an
// import, which keeps only addresses the browser opens and counts the rest.
struct OutlineReading {
    bool onlyOpenable = false;
    int links = 0;
    int skipped = 0;
};

std::optional<Bookmark> bookmarkFromOutline(const OPML::Outline& outline, bool topLevel, OutlineReading& reading)
{
    Bookmark bookmark;
    const QString* address = addressText(outline);
    if (address)
        bookmark.url = bookmarkAddress(*address);
    if (reading.onlyOpenable && address && (!bookmark.url || !isBrowsableAddress(*bookmark.url))) {
        ++reading.skipped;
        return std::nullopt;
    }
    if (bookmark.url)
        ++reading.links;
    if (const QString* text = attribute(outline, u"text"))
        bookmark.title = *text;
    else if (const QString* title = attribute(outline, u"title"))
        bookmark.title = *title;
    else
        bookmark.title = address ? *address : QStringLiteral("Untitled");
    if (const QString* created = attribute(outline, u"created"))
        bookmark.created = parseRFC822Date(*created);
    for (const OPML::Outline& child : outline.children)
        if (std::optional<Bookmark> read = bookmarkFromOutline(child, false, reading))
            bookmark.children.push_back(std::move(*read));
    const QString* type = attribute(outline, u"type");
    bookmark.isFavorites = topLevel && !reading.onlyOpenable && !address && type && *type == u"favorites";
    return bookmark;
}

BookmarkList bookmarksFrom(const std::vector<OPML::Outline>& outlines, OutlineReading& reading)
{
    BookmarkList items;
    for (const OPML::Outline& outline : outlines)
        if (std::optional<Bookmark> read = bookmarkFromOutline(outline, true, reading))
            items.push_back(std::move(*read));
    return items;
}

void writeOutlines(const BookmarkList& items, int indent, QString& out)
{
    const QString space(indent, u' ');
    for (const Bookmark& item : items) {
        out += space;
        out += u"<outline text=\"";
        out += escapedXMLText(item.title);
        out += u'"';
        if (item.url) {
            out += u" type=\"link\" url=\"";
            out += escapedXMLText(item.url->toString());
            out += u'"';
            if (item.created) {
                out += u" created=\"";
                out += escapedXMLText(rfc822Date(*item.created));
                out += u'"';
            }
            out += u"/>\n";
            continue;
        }
        if (item.isFavorites)
            out += u" type=\"favorites\"";
        out += u">\n";
        writeOutlines(item.children, indent + 2, out);
        out += space;
        out += u"</outline>\n";
    }
}

}  // namespace

QString escapedXMLText(QStringView text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t scalar = text[i].unicode();
        qsizetype width = 1;
        if (QChar::isHighSurrogate(scalar) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            scalar = QChar::surrogateToUcs4(text[i], text[i + 1]);
            width = 2;
        }
        switch (scalar) {
        case U'&': escaped += u"&amp;"; break;
        case U'<': escaped += u"&lt;"; break;
        case U'>': escaped += u"&gt;"; break;
        case U'"': escaped += u"&quot;"; break;
        case U'\t': escaped += u"&#9;"; break;
        case U'\n': escaped += u"&#10;"; break;
        case U'\r': escaped += u"&#13;"; break;
        default:
            if (isXMLCharacter(scalar))
                escaped += text.sliced(i, width);
            break;
        }
        i += width - 1;
    }
    return escaped;
}

QString rfc822Date(const QDateTime& date)
{
    icu::SimpleDateFormat* formatter = rfc822Formatter();
    if (!formatter)
        return date.toString(Qt::RFC2822Date);
    icu::UnicodeString text;
    formatter->format(UDate(date.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

std::optional<QDateTime> parseRFC822Date(QStringView text)
{
    icu::SimpleDateFormat* formatter = rfc822Formatter();
    if (!formatter)
        return std::nullopt;
    const icu::UnicodeString source = unicodeString(text);
    icu::ParsePosition position(0);
    const UDate date = formatter->parse(source, position);
    if (position.getErrorIndex() >= 0 || position.getIndex() != source.length())
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(date), Qt::UTC);
}

QByteArray writeOPML(const BookmarkList& items, const QString& title, const QDateTime& now)
{
    QString out = u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<opml version=\"2.0\">\n  <head>\n"_qs;
    out += u"    <title>";
    out += escapedXMLText(title);
    out += u"</title>\n    <dateModified>";
    out += escapedXMLText(rfc822Date(now));
    out += u"</dateModified>\n  </head>\n  <body>\n";
    writeOutlines(items, 4, out);
    out += u"  </body>\n</opml>\n";
    return out.toUtf8();
}

BookmarkList bookmarksFromOutlines(const std::vector<OPML::Outline>& outlines)
{
    OutlineReading reading;
    return bookmarksFrom(outlines, reading);
}

ImportableBookmarks importableBookmarks(const std::vector<OPML::Outline>& outlines)
{
    OutlineReading reading{.onlyOpenable = true};
    BookmarkList items = bookmarksFrom(outlines, reading);
    return {std::move(items), reading.links, reading.skipped};
}

}  // namespace verrin
