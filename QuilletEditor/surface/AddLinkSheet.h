#pragma once

// The small modal sheet in which the user makes a link or changes one: the
// words that carry it and its address. The address is completed ("https://"
// in front of a bare domain name) and checked as it is typed: it needs a
// host, and LinkRule refuses the schemes a link may not take ("javascript:",
// "data:", "file:" from a web page), saying why; the confirming button stays
// off until the address resolves. Return in either field commits, Escape
// cancels; the sheet never touches the text of the block itself.

#include "base/LinkRule.h"
#include "base/URL.h"

#include <QColor>
#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace verrin {

class AddLinkSheet : public QDialog {
    Q_OBJECT
public:
    using Insert = std::function<void(const QString& text, const URL& address)>;

    // `initialURL` empty: a new link ("Add link", "Insert"); else the link
    // being changed ("Edit link", "Save"). `page` is the address of the page
    // being edited, which decides whether local files may be linked.
    AddLinkSheet(const QString& initialText, const QString& initialURL, std::optional<QColor> tint,
                 std::optional<URL> page, Insert onInsert, QWidget* parent = nullptr);

    // The address the URL field's text stands for, or why there is none.
    static LinkRule::Target resolvedURL(const QString& typed, const std::optional<URL>& page);

    // Hands the text, exactly as typed, and the address to onInsert when the
    // address resolves; closes the sheet in every case.
    void commit();

    QLineEdit* textField() const { return m_text; }
    QLineEdit* urlField() const { return m_url; }
    QPushButton* confirmButton() const { return m_confirm; }
    QLabel* refusalLabel() const { return m_refusal; }

private:
    void check();
    QString fieldStyle(const QColor& tint) const;

    std::optional<URL> m_page;
    Insert m_onInsert;
    QLineEdit* m_text;
    QLineEdit* m_url;
    QLabel* m_refusal;
    QPushButton* m_confirm;
};

}  // namespace verrin
