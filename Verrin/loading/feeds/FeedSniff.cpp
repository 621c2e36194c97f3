/*
 * Tells a feed or an outline from other data by the name of its root element, without parsing the
 * XML. The first bytes are decoded to text, white space, comments and declarations ahead of the
 * root are skipped, and the name is compared in lower case.
 */
#include "Verrin/loading/feeds/Feed.h"

#include "base/UnicodeText.h"

#include <QStringDecoder>

#include <algorithm>

namespace verrin::Feed {

namespace {

QString sniffedText(QByteArrayView bytes)
{
    const QByteArrayView head = bytes.first(std::min(bytes.size(), sniffedBytes));
    const bool littleEndian = head.startsWith("\xFF\xFE");
    if (!littleEndian && !head.startsWith("\xFE\xFF"))
        return decodeUTF8(std::string_view(head.data(), size_t(head.size())));
    // The flag keeps the byte order mark as a character, and sniffFeed() steps over it.
    QStringDecoder decoder(littleEndian ? QStringConverter::Utf16LE : QStringConverter::Utf16BE,
                           QStringConverter::Flag::ConvertInitialBom);
    QString text = decoder.decode(head);
    // Empty text has no "<", so a decoding error ends as Kind::neither.
    return decoder.hasError() ? QString() : text;
}

}  // namespace

Kind sniffFeed(QByteArrayView bytes)
{
    const QString text = sniffedText(bytes);
    qsizetype at = text.startsWith(QChar(0xFEFF)) ? 1 : 0;
    while (true) {
        while (at < text.size() && isWhiteSpace(scalarAt(text, at)))
            at += scalarAt(text, at) > 0xFFFF ? 2 : 1;
        const QStringView rest = QStringView(text).sliced(at);
        if (!rest.startsWith(u'<'))
            return Kind::neither;
        // "<!--" is tested before "<!", since a comment may hold a ">" before its end.
        const QStringView terminator = rest.startsWith(u"<!--") ? QStringView(u"-->")
                                       : rest.startsWith(u"<?") ? QStringView(u"?>")
                                       : rest.startsWith(u"<!") ? QStringView(u">")
                                                                : QStringView();
        if (terminator.isEmpty())
            break;
        // A comment or declaration that does not close within the sniffed bytes hides the root, so
        // the answer is neither.
        const qsizetype end = rest.indexOf(terminator);
        if (end < 0)
            return Kind::neither;
        at += end + terminator.size();
    }
    const QStringView rest = QStringView(text).sliced(at + 1);
    qsizetype length = 0;
    while (length < rest.size() && (rest[length].isLetter() || rest[length] == u':'))
        ++length;
    const QString name = lowercased(rest.first(length));
    if (name == u"rss" || name == u"feed" || name == u"rdf:rdf")
        return Kind::feed;
    return name == u"opml" ? Kind::outline : Kind::neither;
}

}  // namespace verrin::Feed
