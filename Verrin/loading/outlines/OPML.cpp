/*
 * Builds a tree of outlines from a stream of XML tokens without recursion. An opening "outline"
 * tag pushes onto a stack, and its closing tag moves the finished outline into the one below it,
 * or into the top-level list. Passing a bound stops the loop, and read() then returns what was
 * closed so far.
 */
#include "Verrin/loading/outlines/OPML.h"

#include "base/UnicodeText.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace verrin::OPML {

namespace {

// Serves one read() only, which moves the outlines out. The input bytes are not copied and must
// outlive the reader.
class Reader {
public:
    explicit Reader(QByteArrayView data)
        : m_xml(QByteArray::fromRawData(data.data(), std::min(data.size(), maxDocumentBytes)))
    {
        // Prefixes need not be declared: names are compared as written.
        m_xml.setNamespaceProcessing(false);
    }

    Document read()
    {
        bool withinBounds = true;
        while (withinBounds && !m_xml.atEnd()) {
            switch (m_xml.readNext()) {
            case QXmlStreamReader::StartElement:
                withinBounds = start();
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                if (m_inTitle) {
                    withinBounds = countText(m_xml.text());
                    // The XML reader may report one text in several pieces, so they are appended;
                    // trimming waits until the end.
                    m_title += m_xml.text();
                }
                break;
            default:
                break;
            }
        }
        Document document;
        const QString title = trimmedWhiteSpace(m_title).toString();
        if (!title.isEmpty())
            document.title = title;
        document.outlines = std::move(m_root);
        // An outline still on the stack was never closed and is not in the result.
        document.complete = withinBounds && !m_xml.hasError() && m_stack.empty();
        return document;
    }

private:
    bool start()
    {
        const QStringView name = m_xml.qualifiedName();
        if (name == u"title" && m_stack.empty()) {
            m_inTitle = true;
            return true;
        }
        if (name != u"outline")
            return true;
        // The stack holds the open ancestors: with 64 of them open, a further level ends the read.
        // The 100,000th outline is still taken, the next is not.
        if (int(m_stack.size()) >= maxOutlineDepth || ++m_outlineCount > maxOutlineCount)
            return false;
        Outline outline;
        for (const QXmlStreamAttribute& attribute : m_xml.attributes()) {
            if (!countText(attribute.value()))
                return false;
            outline.attributes.insert(attribute.qualifiedName().toString(), attribute.value().toString());
        }
        m_stack.push_back(std::move(outline));
        return true;
    }

    void end()
    {
        const QStringView name = m_xml.qualifiedName();
        if (name == u"title") {
            m_inTitle = false;
        } else if (name == u"outline" && !m_stack.empty()) {
            // The outline is moved out before pop_back destroys its slot; after that the back of
            // the stack is its parent. Siblings close in document order, so appending keeps that
            // order.
            Outline outline = std::move(m_stack.back());
            m_stack.pop_back();
            (m_stack.empty() ? m_root : m_stack.back().children).push_back(std::move(outline));
        }
    }

    // Whether the text read so far stays within the expansion bound.
    bool countText(QStringView text)
    {
        // Counts title and attribute text together, so many small values reach the bound just as
        // one large value does.
        m_textLength += text.size();
        return m_textLength <= maxTextLength;
    }

    QXmlStreamReader m_xml;
    std::vector<Outline> m_root;
    std::vector<Outline> m_stack;
    QString m_title;
    bool m_inTitle = false;
    qsizetype m_outlineCount = 0;
    qsizetype m_textLength = 0;
};

}  // namespace

Document parse(QByteArrayView data)
{
    return Reader(data).read();
}

}  // namespace verrin::OPML
