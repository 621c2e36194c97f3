#include "tests/history/TreeText.h"

#include <QStringList>

#include <stdexcept>

namespace verrin::test {

namespace {

class Reader {
public:
    // Keeps a reference, so the text must outlive the reader.
    explicit Reader(const QString& text) : m_text(text) {}

    BookmarkList list()
    {
        BookmarkList items;
        for (;;) {
            skipSpaces();
            // The closing bracket is left in place for node(), which opened the folder and steps
            // past it.
            if (m_at >= m_text.size() || m_text[m_at] == u']')
                return items;
            items.push_back(node());
        }
    }

private:
    // Called only with a character left to read, which the first test relies on.
    Bookmark node()
    {
        Bookmark bookmark;
        if (m_text[m_at] == u'*') {
            bookmark.isFavorites = true;
            ++m_at;
        }
        const qsizetype start = m_at;
        while (m_at < m_text.size() && !QStringView(u" []=").contains(m_text[m_at]))
            ++m_at;
        bookmark.title = m_text.sliced(start, m_at - start);
        if (m_at < m_text.size() && m_text[m_at] == u'=') {
            // An address ends only at a space or "]", so it may itself contain "=" or "[".
            const qsizetype address = ++m_at;
            while (m_at < m_text.size() && !QStringView(u" ]").contains(m_text[m_at]))
                ++m_at;
            bookmark.url = URL::parse(m_text.sliced(address, m_at - address));
            if (!bookmark.url)
                throw std::invalid_argument("bad address in a tree text");
        } else if (m_at < m_text.size() && m_text[m_at] == u'[') {
            ++m_at;
            bookmark.children = list();
            // list() stops at a bracket or at the end; the end here means the folder was never
            // closed.
            if (m_at >= m_text.size())
                throw std::invalid_argument("unclosed folder in a tree text");
            ++m_at;
        } else {
            throw std::invalid_argument("a node is neither a link nor a folder");
        }
        return bookmark;
    }

    void skipSpaces()
    {
        while (m_at < m_text.size() && m_text[m_at] == u' ')
            ++m_at;
    }

    const QString& m_text;
    qsizetype m_at = 0;
};

QString nodeText(const Bookmark& bookmark)
{
    // Titles are written as they are, so one with a space, a bracket or "=" does not read back the
    // same.
    QString text = (bookmark.isFavorites ? u"*"_qs : QString()) + bookmark.title;
    if (bookmark.url)
        return text + u'=' + bookmark.url->toString();
    return text + u'[' + treeText(bookmark.children) + u']';
}

}  // namespace

BookmarkList tree(const QString& text)
{
    return Reader(text).list();
}

QString treeText(const BookmarkList& items)
{
    QStringList nodes;
    for (const Bookmark& item : items)
        nodes.append(nodeText(item));
    return nodes.join(u' ');
}

QUuid idOf(const BookmarkList& items, const QString& title)
{
    // Goes depth first, so of several equal titles the first in reading order wins. A null id
    // means none was found.
    for (const Bookmark& item : items) {
        if (item.title == title)
            return item.id;
        if (const QUuid inner = idOf(item.children, title); !inner.isNull())
            return inner;
    }
    return {};
}

}  // namespace verrin::test
