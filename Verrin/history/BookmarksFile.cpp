/*
 * Turns bookmark trees into OPML text and parsed OPML outlines into bookmark trees. Writing
 * recurses through the tree and appends to one string, which becomes UTF-8 only at the end;
 * titles, addresses and dates go through the XML escaping on their way in. Reading recurses
 * through the outlines with one OutlineReading passed down by reference, which decides how strict
 * the reading is and gathers the counts of the whole tree. The program's own file and an import
 * take the same path and differ only in that state.
 */
#include "Verrin/history/BookmarksFile.h"

#include "Verrin/loading/addresses/WebAddress.h"

#include <QRegularExpression>

#include <array>
#include <cstdlib>
#include <optional>

namespace verrin {

namespace {

// RFC 822 spells days and months in English, whatever the user's language:
// the dates are written and read in the C locale, which needs none of ICU's
// locale data (megabytes a first start would otherwise map for one date).
constexpr std::array<const char*, 7> dayNames = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
constexpr std::array<const char*, 12> monthNames = {
    "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The index of `name` in `names`, if it is one of them.
template <std::size_t count>
std::optional<int> nameIndex(const std::array<const char*, count>& names, QStringView name)
{
    for (std::size_t i = 0; i < count; ++i)
        if (name == QLatin1StringView(names[i]))
            return int(i);
    return std::nullopt;
}

bool isXMLCharacter(char32_t scalar)
{
    return scalar == U'\t' || scalar == U'\n' || scalar == U'\r' || (scalar >= 0x20 && scalar <= 0xD7FF)
        || (scalar >= 0xE000 && scalar <= 0xFFFD) || (scalar >= 0x10000 && scalar <= 0x10FFFF);
}

// The pointer leads into the outline's own attributes, so it holds only while the outline lives
// unchanged. Null means the attribute is absent; one that is present but empty still gives a
// pointer.
const QString* attribute(const OPML::Outline& outline, const char16_t* name)
{
    const auto found = outline.attributes.constFind(QString::fromUtf16(name));
    return found == outline.attributes.constEnd() ? nullptr : &*found;
}

const QString* addressText(const OPML::Outline& outline)
{
    // The first attribute present wins, whatever its text: with url="news" and a full address in
    // htmlUrl, "news" is the answer and htmlUrl is not looked at.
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
    // This comes before the children are read, so an outline left out takes its subtree along and
    // counts once: one holding three links adds 1 to `skipped` and nothing to `links`. An outline
    // without an address attribute is a folder and passes.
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
    // The test is on the attribute, not on the parsed address, so an outline whose address could
    // not be read is not taken for the favorites folder.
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

// `indent` counts spaces, not levels: writeOPML starts at 4, so a top-level folder puts its
// children at 6.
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
        // A valid pair is joined so that the range check sees the whole character: D83D DE00
        // becomes U+1F600 with width 2 and is copied as two units. A high surrogate without its
        // partner keeps width 1 and fails the check.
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
    const QDateTime local = date.toLocalTime();
    const QDate day = local.date();
    const QTime time = local.time();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    // The sign is written apart from the digits, as quotient and remainder of a negative offset
    // would each carry it: -210 minutes gives 210, then 3 and 30, hence "-0330".
    const int offset = std::abs(offsetMinutes);
    return QString::asprintf("%s, %02d %s %04d %02d:%02d:%02d %c%02d%02d", dayNames[day.dayOfWeek() - 1], day.day(),
        monthNames[day.month() - 1], day.year(), time.hour(), time.minute(), time.second(),
        offsetMinutes < 0 ? '-' : '+', offset / 60, offset % 60);
}

std::optional<QDateTime> parseRFC822Date(QStringView text)
{
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
        R"(([A-Z][a-z]{2}), ([0-9]{1,2}) ([A-Z][a-z]{2}) ([0-9]{4}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) ([+-])([0-9]{2})([0-9]{2}))")));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const std::optional<int> month = nameIndex(monthNames, match.capturedView(3));
    // The weekday has only to be a known name; it is not compared with the date.
    if (!nameIndex(dayNames, match.capturedView(1)) || !month)
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate day(number(4), *month + 1, number(2));
    const QTime time(number(5), number(6), number(7));
    const int offsetHours = number(9);
    const int offsetMinutes = number(10);
    // The pattern admits any digits, so the ranges are checked here: 31 Feb, hour 24 or an offset
    // of +2460 gives none.
    if (!day.isValid() || !time.isValid() || offsetHours > 23 || offsetMinutes > 59)
        return std::nullopt;
    const int sign = match.capturedView(8) == u"-" ? -1 : 1;
    // Local time is UTC plus the offset, so the offset is taken away again: 05:12:09 +0100 gives
    // 04:12:09 UTC.
    return QDateTime(day, time, Qt::UTC).addSecs(-sign * (offsetHours * 3600 + offsetMinutes * 60));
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
    // The counts are complete only once bookmarksFrom has returned, so that call must stay ahead
    // of this line.
    return {std::move(items), reading.links, reading.skipped};
}

}  // namespace verrin
