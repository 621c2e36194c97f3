#include "svg/XMLReader.h"

#include "svg/SVGError.h"
#include "svg/TextMeasure.h"

#include <QHash>
#include <QStringConverter>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>
#include <optional>
#include <tuple>

namespace verrin::svg::XMLReader {

namespace {

const QString dtdEntities = QStringLiteral("DTD entities");

bool isXMLSpace(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
}

// The encoding an XML declaration names, if any.
QByteArray declaredEncoding(QByteArrayView bytes)
{
    if (!bytes.startsWith("<?xml"))
        return {};
    const qsizetype end = bytes.indexOf("?>");
    const QByteArrayView declaration = bytes.first(end < 0 ? 0 : end);
    qsizetype position = declaration.indexOf("encoding");
    if (position < 0)
        return {};
    position += 8;
    while (position < declaration.size() && (declaration[position] == '=' || declaration[position] == ' '))
        ++position;
    if (position >= declaration.size() || (declaration[position] != '"' && declaration[position] != '\''))
        return {};
    const qsizetype close = declaration.indexOf(declaration[position], position + 1);
    return close < 0 ? QByteArray() : declaration.sliced(position + 1, close - position - 1).toByteArray();
}

// The text of the document: in the encoding of its byte-order mark, else the
// one its XML declaration names when Qt knows it, else UTF-8. Invalid
// sequences become U+FFFD.
QString decode(QByteArrayView bytes)
{
    std::optional<QStringConverter::Encoding> encoding = QStringConverter::encodingForData(bytes, u'<');
    if (!encoding) {
        const QByteArray name = declaredEncoding(bytes);
        if (!name.isEmpty())
            encoding = QStringConverter::encodingForName(name.constData());
    }
    QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
    return decoder.decode(bytes);
}

// Reads the prolog and the internal subset of a DOCTYPE declaration token by
// token, the way an XML parser does: comments, processing instructions and
// quoted strings are skipped whole, so nothing in them is taken for markup.
class DocumentType {
public:
    explicit DocumentType(QStringView text) : m_text(text) {}

    // Finds the internal subset; false when the document has none.
    bool findSubset()
    {
        if (at(u"\uFEFF"))
            ++m_position;
        for (;;) {
            skipSpace();
            if (at(u"<?")) {
                if (!skipPast(u"?>"))
                    return false;
            } else if (at(u"<!--")) {
                if (!skipPast(u"-->"))
                    return false;
            } else if (at(u"<!DOCTYPE")) {
                m_position += 9;
                break;
            } else
                return false;
        }
        // The name and the external identifier, up to "[" or ">".
        while (m_position < m_text.size()) {
            const QChar c = m_text[m_position];
            if (c == u'"' || c == u'\'') {
                if (!skipQuoted())
                    return false;
            } else if (c == u'>')
                return false;
            else if (c == u'[') {
                m_subsetStart = ++m_position;
                return true;
            } else
                ++m_position;
        }
        return false;
    }

    // Reads the declarations of the subset up to its "]", keeping the general
    // entities. Throws SVGError.
    void readSubset()
    {
        for (;;) {
            skipSpace();
            if (m_position >= m_text.size())
                throw SVGError::malformed();
            if (m_text[m_position] == u']') {
                m_subsetEnd = m_position;
                return;
            }
            if (at(u"<!--")) {
                if (!skipPast(u"-->"))
                    throw SVGError::malformed();
            } else if (at(u"<?")) {
                if (!skipPast(u"?>"))
                    throw SVGError::malformed();
            } else if (at(u"<!ENTITY") && m_position + 8 < m_text.size() && isXMLSpace(m_text[m_position + 8])) {
                m_position += 8;
                readEntity();
            } else if (at(u"<!")) {
                skipDeclaration();
            } else if (m_text[m_position] == u'%') {
                throw SVGError::unsupported(dtdEntities);  // a parameter entity reference
            } else
                throw SVGError::malformed();
        }
    }

    qsizetype subsetStart() const { return m_subsetStart; }
    qsizetype subsetEnd() const { return m_subsetEnd; }
    const QHash<QString, QString>& entities() const { return m_entities; }

private:
    bool at(QStringView token) const { return m_text.sliced(m_position).startsWith(token); }

    void skipSpace()
    {
        while (m_position < m_text.size() && isXMLSpace(m_text[m_position]))
            ++m_position;
    }

    bool skipPast(QStringView end)
    {
        const qsizetype found = m_text.indexOf(end, m_position);
        if (found < 0)
            return false;
        m_position = found + end.size();
        return true;
    }

    bool skipQuoted()
    {
        const qsizetype close = m_text.indexOf(m_text[m_position], m_position + 1);
        if (close < 0)
            return false;
        m_position = close + 1;
        return true;
    }

    // Any other markup declaration (ELEMENT, ATTLIST, NOTATION), up to its ">".
    void skipDeclaration()
    {
        while (m_position < m_text.size()) {
            const QChar c = m_text[m_position];
            if (c == u'"' || c == u'\'') {
                if (!skipQuoted())
                    throw SVGError::malformed();
            } else if (c == u'>') {
                ++m_position;
                return;
            } else
                ++m_position;
        }
        throw SVGError::malformed();
    }

    // After "<!ENTITY" and a space: a name, a quoted value, ">".
    void readEntity()
    {
        skipSpace();
        if (m_position < m_text.size() && m_text[m_position] == u'%')
            throw SVGError::unsupported(dtdEntities);  // a parameter entity
        const qsizetype nameStart = m_position;
        while (m_position < m_text.size() && !isXMLSpace(m_text[m_position]) && m_text[m_position] != u'>')
            ++m_position;
        const QString name = m_text.sliced(nameStart, m_position - nameStart).toString();
        skipSpace();
        if (name.isEmpty() || m_position >= m_text.size())
            throw SVGError::malformed();
        const QChar quote = m_text[m_position];
        if (quote != u'"' && quote != u'\'')
            throw SVGError::unsupported(dtdEntities);  // an external entity
        const qsizetype valueStart = m_position + 1;
        if (!skipQuoted())
            throw SVGError::malformed();
        const QStringView value = m_text.sliced(valueStart, m_position - 1 - valueStart);
        if (value.isEmpty() || value.contains(u'&'))
            throw SVGError::unsupported(dtdEntities);
        skipSpace();
        if (m_position >= m_text.size() || m_text[m_position] != u'>')
            throw SVGError::malformed();
        ++m_position;
        if (++m_declared > maxEntities)
            throw SVGError::unsupported(dtdEntities);
        // A name declared twice keeps its first value.
        if (!m_entities.contains(name))
            m_entities.insert(name, value.toString());
    }

    QStringView m_text;
    qsizetype m_position = 0;
    qsizetype m_subsetStart = -1;
    qsizetype m_subsetEnd = -1;
    int m_declared = 0;
    QHash<QString, QString> m_entities;
};

// Replaces the references to `entities` in `text` from `from` on, in one pass;
// `size` is the text's UTF-8 size and grows with each replacement.
QString replaceReferences(const QString& text, qsizetype from, const QHash<QString, QString>& entities, qint64 size)
{
    const QStringView all(text);
    QString out;
    out.reserve(text.size());
    out.append(all.first(from));
    qsizetype position = from;
    for (;;) {
        const qsizetype ampersand = text.indexOf(u'&', position);
        if (ampersand < 0)
            break;
        out.append(all.sliced(position, ampersand - position));
        qsizetype end = ampersand + 1;
        while (end < text.size() && text[end] != u';' && text[end] != u'&' && text[end] != u'<'
               && !isXMLSpace(text[end]))
            ++end;
        if (end == text.size() || text[end] != u';') {
            out.append(all.sliced(ampersand, end - ampersand));
            position = end;
            continue;
        }
        const QStringView reference = all.sliced(ampersand, end + 1 - ampersand);
        const auto found = entities.constFind(reference.sliced(1, reference.size() - 2).toString());
        if (found == entities.constEnd()) {
            out.append(reference);
        } else {
            size += utf8Length(*found) - utf8Length(reference);
            if (size > maxExpandedBytes)
                throw SVGError::limit();
            out.append(*found);
        }
        position = end + 1;
    }
    out.append(all.sliced(position));
    return out;
}

// The local name of a qualified name: its last piece between colons.
QString localName(QStringView qualified)
{
    qsizetype end = qualified.size();
    while (end > 0 && qualified[end - 1] == u':')
        --end;
    const qsizetype colon = qualified.first(end).lastIndexOf(u':');
    if (end == 0)
        return qualified.toString();
    return qualified.sliced(colon + 1, end - colon - 1).toString();
}

bool isNamespaceDeclaration(QStringView qualified)
{
    return qualified == u"xmlns" || qualified.startsWith(u"xmlns:");
}

// An element's attributes by local name. An unprefixed name wins over
// prefixed ones of the same local name, whatever their order; of several
// prefixed ones the first wins.
Attributes attributesOf(const QXmlStreamAttributes& parsed)
{
    struct Parsed {
        QString name;
        QString value;
        bool prefixed;
        qsizetype order;
    };
    std::vector<Parsed> all;
    all.reserve(size_t(parsed.size()));
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        const QStringView qualified = parsed[i].qualifiedName();
        if (isNamespaceDeclaration(qualified))
            continue;
        all.push_back({localName(qualified), parsed[i].value().toString(), qualified.contains(u':'), i});
    }
    std::sort(all.begin(), all.end(), [](const Parsed& a, const Parsed& b) {
        return std::tie(a.name, a.prefixed, a.order) < std::tie(b.name, b.prefixed, b.order);
    });
    std::vector<Attributes::Entry> entries;
    entries.reserve(all.size());
    for (Parsed& attribute : all)
        if (entries.empty() || entries.back().first != attribute.name)
            entries.emplace_back(std::move(attribute.name), std::move(attribute.value));
    return Attributes(std::move(entries));
}

// Builds the tree from the parser's tokens under the element and depth limits.
class Builder {
public:
    Element build(const QString& text)
    {
        QXmlStreamReader xml(text);
        // Real files use an "xlink:" prefix they never declare; names are
        // taken by their local part instead.
        xml.setNamespaceProcessing(false);
        while (!xml.atEnd()) {
            switch (xml.readNext()) {
            case QXmlStreamReader::StartElement:
                start(xml);
                break;
            case QXmlStreamReader::EndElement:
                end();
                break;
            case QXmlStreamReader::Characters:
                characters(xml.text());
                break;
            default:
                break;
            }
            if (m_failed)
                throw SVGError::limit();
        }
        if (xml.hasError() || !m_root)
            throw SVGError::malformed();
        if (m_root->name() != u"svg")
            throw SVGError::notSVG();
        return *m_root;
    }

private:
    void start(const QXmlStreamReader& xml)
    {
        if (++m_count > maxElements || m_stack.size() >= size_t(maxDepth)) {
            m_failed = true;
            return;
        }
        Element::Data data;
        data.name = localName(xml.qualifiedName());
        data.attributes = attributesOf(xml.attributes());
        data.index = m_stack.empty() ? 0 : int(m_stack.back().children.size());
        data.serial = m_count;
        m_stack.push_back(std::move(data));
    }

    void end()
    {
        if (m_stack.empty())
            return;
        Element element(std::move(m_stack.back()));
        m_stack.pop_back();
        if (m_stack.empty()) {
            m_root = std::move(element);
            return;
        }
        Element::Data& parent = m_stack.back();
        parent.content.push_back({QString(), int(parent.children.size())});
        parent.children.push_back(std::move(element));
    }

    // Character data and CDATA sections join the run before them.
    void characters(QStringView text)
    {
        if (m_stack.empty())
            return;
        std::vector<Element::Content>& content = m_stack.back().content;
        if (!content.empty() && content.back().isText())
            content.back().text.append(text);
        else
            content.push_back({text.toString(), -1});
    }

    std::vector<Element::Data> m_stack;
    std::optional<Element> m_root;
    int m_count = 0;
    bool m_failed = false;
};

}  // namespace

QString expandEntities(QString text)
{
    DocumentType doctype(text);
    if (!doctype.findSubset())
        return text;
    doctype.readSubset();
    text.remove(doctype.subsetStart(), doctype.subsetEnd() - doctype.subsetStart());
    if (doctype.entities().isEmpty())
        return text;
    return replaceReferences(text, doctype.subsetStart(), doctype.entities(), utf8Length(text));
}

Element read(QByteArrayView bytes)
{
    if (bytes.size() > maxDocumentBytes)
        throw SVGError::tooLarge();
    return Builder().build(expandEntities(decode(bytes)));
}

}  // namespace verrin::svg::XMLReader
