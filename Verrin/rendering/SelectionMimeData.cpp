/*
 * Serves a copied selection through two Qt overrides: `formats` names the types without writing
 * anything, and `retrieveData` has `text` or `html` write the one requested. Without a page it
 * offers no type and leaves requests to the base class.
 */
#include "Verrin/rendering/SelectionMimeData.h"

#include "Verrin/rendering/CopiedText.h"
#include "Verrin/rendering/SelectionHtml.h"

namespace verrin {

namespace {

const QString plainType = QStringLiteral("text/plain");
const QString htmlType = QStringLiteral("text/html");

}  // namespace

SelectionMimeData::SelectionMimeData(std::shared_ptr<QTextDocument> page, QTextCursor selection)
    : m_page(std::move(page)), m_selection(std::move(selection))
{
}

QStringList SelectionMimeData::formats() const
{
    return m_page ? QStringList{plainType, htmlType} : QStringList();
}

QVariant SelectionMimeData::retrieveData(const QString& mimeType, QMetaType type) const
{
    if (m_page && mimeType == plainType)
        return text();
    if (m_page && mimeType == htmlType)
        return html();
    return QMimeData::retrieveData(mimeType, type);
}

const QString& SelectionMimeData::text() const
{
    // An empty optional means not written yet, so even an empty text is written once only.
    if (!m_text)
        m_text = copiedText(*m_page, m_selection.selectionStart(), m_selection.selectionEnd());
    return *m_text;
}

const QString& SelectionMimeData::html() const
{
    if (!m_html)
        m_html = selectionHtml(m_selection);
    return *m_html;
}

}  // namespace verrin
