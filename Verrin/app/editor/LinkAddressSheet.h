#pragma once

// The sheet that asks where selected words should link to. It takes web
// addresses, "mailto:" addresses and paths on the page's own site; a local
// page may link to local files too. Any other scheme ("javascript:",
// "data:", "file:" from a web page) is refused by LinkRule, with a line
// saying why, and "Link" stays off until the address is one it takes.

#include "base/LinkRule.h"
#include "base/URL.h"

#include <QDialog>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace verrin {

class LinkAddressSheet : public QDialog {
    Q_OBJECT
public:
    // The address `typed` leads to from the page at `page` (none: no page),
    // or, when it leads nowhere it may, why not (empty when there is
    // nothing to say, as for an empty field).
    using Target = LinkRule::Target;
    static Target targetAddress(const QString& typed, const std::optional<URL>& page);
    // What the field opens with, given the text of the clipboard: a web
    // address the clipboard holds, trimmed, else nothing.
    static QString prefill(const QString& clipboard);

    using Link = std::function<void(const QString& words, const URL& address)>;

    // Opens filled from the clipboard; `link` runs when the user links.
    // Return in the field does what "Link" does.
    LinkAddressSheet(QString words, std::optional<URL> page, Link link, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QPushButton* linkButton() const { return m_link; }
    QLabel* refusalLabel() const { return m_refusal; }

private:
    void check();
    void link();

    QString m_words;
    std::optional<URL> m_page;
    Link m_onLink;
    QLineEdit* m_field;
    QLabel* m_refusal;
    QPushButton* m_link;
};

}  // namespace verrin
