#pragma once

// The small window where a link's text and address are written: opened for
// the link at the caret (its text and address filled in) or for a new link.

#include <QDialog>

class QLineEdit;

namespace verrin {

class LinkDialog : public QDialog {
    Q_OBJECT
public:
    LinkDialog(const QString& text, const QString& url, QWidget* parent = nullptr);

    QString text() const;
    QString url() const;
    QLineEdit* textField() const { return m_text; }
    QLineEdit* urlField() const { return m_url; }

private:
    QLineEdit* m_text = nullptr;
    QLineEdit* m_url = nullptr;
};

}  // namespace verrin
