#pragma once

// What a copy of a rendered page's selection offers: its plain text and its
// HTML, each written when first asked for. A selection is offered each time
// it changes (the system's primary selection), and writing the HTML of a
// long page takes seconds, where most selections are never pasted. The
// page's text is kept, unchanged, for as long as the copy is. GUI thread only.

#include <QMimeData>
#include <QString>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <optional>

namespace verrin {

class SelectionMimeData final : public QMimeData {
public:
    // `selection` lies in `page`.
    SelectionMimeData(std::shared_ptr<QTextDocument> page, QTextCursor selection);

    QStringList formats() const override;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    const QString& text() const;
    const QString& html() const;

    std::shared_ptr<QTextDocument> m_page;
    QTextCursor m_selection;  // after the page: it goes first
    mutable std::optional<QString> m_text;
    mutable std::optional<QString> m_html;
};

}  // namespace verrin
