/*
 * Turns feed XML into a Contents in a single forward pass. A start tag opens a context and empties
 * the text buffer, characters fill it, and an end tag files the buffer under the field that the
 * closing element names. Inside an item or entry the fields go to the open post, otherwise to the
 * feed. Titles and bodies are kept as HTML, so Atom plain text is escaped and XHTML is written out
 * as tags again. Malformed input or a passed limit ends the pass, and the posts closed until then
 * are still returned.
 */
#include "Verrin/loading/feeds/Feed.h"

#include "base/URL.h"
#include "base/UnicodeText.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace verrin::Feed {

namespace {

// Text as it reads inside HTML markup or a quoted attribute value.
QString escapedHTML(QStringView text)
{
    // The ampersand goes first; after the others it would turn their "&lt;" into "&amp;lt;".
    QString result = text.toString();
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'"', QStringLiteral("&quot;"));
    return result;
}

bool hasContent(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isWhiteSpace(scalarAt(text, i)))
            return true;
    }
    return false;
}

// `reference` resolved against an xml:base, which may itself be relative;
// with no base (or text that is no reference) it stays as written.
QString resolvedAgainst(const QString& reference, const QString& base)
{
    if (base.isEmpty())
        return reference;
    const std::optional<URL> url = URL::parse(trimmedWhiteSpace(reference));
    const std::optional<URL> baseURL = URL::parse(base);
    return url && baseURL ? url->resolved(*baseURL).toString() : reference;
}

// Collects a feed from the XML reader's events. Element names are compared
// lower-cased with their prefix as written; attribute names and values exactly.
class Parser {
public:
    // fromRawData() makes no copy, so the caller's bytes must outlive the parser. Input past
    // maxFeedBytes is cut off and then reads as a document that ends too early.
    explicit Parser(QByteArrayView bytes)
        : m_xml(QByteArray::fromRawData(bytes.data(), std::min(bytes.size(), maxFeedBytes)))
    {
        // Feeds use prefixes ("content:", "dc:") they often never declare.
        m_xml.setNamespaceProcessing(false);
    }

    Contents read()
    {
        bool reading = true;
        // atEnd() is also true after an XML error, so malformed input leaves the loop here.
        while (reading && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                reading = start();
                break;
            case QXmlStreamReader::EndElement:
                reading = end();
                break;
            case QXmlStreamReader::Characters:
                reading = characters(m_xml.text());
                break;
            default:
                break;
            }
        }
        return std::move(m_contents);
    }

private:
    bool start()
    {
        const QString name = lowercased(m_xml.qualifiedName());
        const QXmlStreamAttributes attributes = m_xml.attributes();
        // m_path does not grow inside XHTML, so the depth there has to come from m_markup.
        if (int(m_path.size()) + m_markup >= maxElementDepth)
            return false;
        // The reader has already decoded the attribute values, so they are escaped again. Nothing
        // is pushed on m_path or m_bases for these elements, which is why end() returns for them
        // before it pops.
        if (m_markup >= 1) {
            ++m_markup;
            m_text += u'<' + name;
            for (const QXmlStreamAttribute& attribute : attributes)
                m_text += u' ' + attribute.qualifiedName().toString() + QStringLiteral("=\"") + escapedHTML(attribute.value()) + u'"';
            m_text += u'>';
            return true;
        }
        m_path.push_back(name);
        const QString parentBase = m_bases.empty() ? QString() : m_bases.back();
        m_bases.push_back(attributes.hasAttribute(QLatin1StringView("xml:base"))
                              ? resolvedAgainst(attributes.value(QLatin1StringView("xml:base")).toString(), parentBase)
                              : parentBase);
        // Text ahead of a child element is dropped, so outside XHTML an element keeps only what
        // follows its last child.
        m_text.clear();

        const std::optional<QString> type =
            attributes.hasAttribute(QLatin1StringView("type")) ? std::optional(lowercased(attributes.value(QLatin1StringView("type")))) : std::nullopt;
        if (name == u"title" || name == u"subtitle" || name == u"summary" || name == u"content") {
            // An Atom construct without a type is plain text, and "A < B" is stored as "A &lt; B".
            // Outside Atom the text is taken as HTML already.
            m_plain = m_atom && (!type || *type == u"text");
            if (type == u"xhtml")
                m_markup = 1;
        } else {
            m_plain = false;
        }

        if (name == u"feed" && m_path.size() == 1)
            m_atom = true;
        else if (name == u"item" || name == u"entry")
            m_post = Post();
        else if (name == u"link" && attributes.hasAttribute(QLatin1StringView("href")))
            linkAttribute(attributes);
        return true;
    }

    void linkAttribute(const QXmlStreamAttributes& attributes)
    {
        const QString href = resolvedAgainst(attributes.value(QLatin1StringView("href")).toString(), m_bases.back());
        if (attributes.hasAttribute(QLatin1StringView("rel"))) {
            const QStringView rel = attributes.value(QLatin1StringView("rel"));
            // A related link becomes the post's permalink, never its link, and the last one wins.
            // Of the others, only those with no rel or "alternate" count, and there the first
            // wins.
            if (rel == u"related") {
                if (m_post)
                    m_post->permalink = href;
                return;
            }
            if (rel != u"alternate")
                return;
        }
        if (m_post) {
            if (!m_post->link)
                m_post->link = href;
        } else if (!m_contents.site) {
            m_contents.site = href;
        }
    }

    bool characters(QStringView text)
    {
        // The count runs over the whole feed and is never reset, so it also covers text that no
        // field takes.
        m_textLength += text.size();
        if (m_textLength > maxTextLength)
            return false;
        if (m_markup >= 1)
            m_text += escapedHTML(text);
        else
            m_text += text;
        return true;
    }

    bool end()
    {
        const QString name = lowercased(m_xml.qualifiedName());
        // Above 1 an element within the markup closes; at 1 it is the construct itself. A div
        // inside content takes the depth from 1 to 2 and back, and the end of content then sets 0.
        if (m_markup > 1) {
            --m_markup;
            m_text += QStringLiteral("</") + name + u'>';
            return true;
        }
        m_markup = 0;
        if (m_plain) {
            m_text = escapedHTML(m_text);
            m_plain = false;
        }
        const QString parent = m_path.size() >= 2 ? m_path[m_path.size() - 2] : QString();
        bool reading = true;
        // Only direct children count, so the title of an image inside channel does not replace the
        // channel's own.
        if (!m_post && (parent == u"channel" || parent == u"feed"))
            endFeedElement(name);
        else if (m_post)
            reading = endPostElement(name, parent);
        // Popped only now, because the handlers above resolve links against m_bases.back(), the
        // closing element's own base.
        if (!m_path.empty()) {
            m_path.pop_back();
            m_bases.pop_back();
        }
        m_text.clear();
        return reading;
    }

    void endFeedElement(const QString& name)
    {
        if (name == u"title")
            m_contents.title = m_text;
        else if (name == u"description" || name == u"subtitle")
            m_contents.subtitle = m_text;
        else if (name == u"link" && hasContent(m_text) && !m_contents.site)
            m_contents.site = resolvedAgainst(m_text, m_bases.back());
    }

    // False once the last post that is read has been closed.
    bool endPostElement(const QString& name, const QString& parent)
    {
        Post& post = *m_post;
        const bool content = hasContent(m_text);
        if (name == u"item" || name == u"entry") {
            m_contents.posts.push_back(std::move(post));
            m_post.reset();
            return qsizetype(m_contents.posts.size()) < maxPosts;
        }
        // Published replaces updated, and content replaces a description, whichever comes first. A
        // guid serves as the link only while there is none, and a later link element with text
        // replaces it. The parent check keeps a title nested deeper from becoming the post's.
        if (name == u"title" && (parent == u"item" || parent == u"entry"))
            post.title = m_text;
        else if (name == u"link" && content)
            post.link = resolvedAgainst(m_text, m_bases.back());
        else if (name == u"guid" && !post.link && m_text.startsWith(u"http"))
            post.link = m_text;
        else if (name == u"pubdate" || name == u"published" || name == u"dc:date")
            post.date = m_text;
        else if (name == u"updated" && post.date.isEmpty())
            post.date = m_text;
        else if (name == u"source:markdown" && content)
            post.markdown = m_text;
        else if ((name == u"description" || name == u"summary") && content && post.html.isEmpty())
            post.html = m_text;
        else if ((name == u"content:encoded" || name == u"content") && content)
            post.html = m_text;
        return true;
    }

    QXmlStreamReader m_xml;
    Contents m_contents;
    std::optional<Post> m_post;
    std::vector<QString> m_path;   // open elements outside XHTML markup
    std::vector<QString> m_bases;  // the xml:base in effect for each of them; empty for none
    QString m_text;
    bool m_atom = false;
    bool m_plain = false;  // an Atom text construct of type text is being read
    int m_markup = 0;      // depth inside XHTML markup
    qsizetype m_textLength = 0;
};

}  // namespace

Contents parseFeed(QByteArrayView bytes)
{
    return Parser(bytes).read();
}

}  // namespace verrin::Feed
