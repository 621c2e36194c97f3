#pragma once

// The sheet in which the user names a new page: a path relative to the page
// shown (or absolute from its site's root), the address it resolves to, and
// whether the page shown gets a link to it. Creating it is the browser
// model's, which checks the path and tells of problems itself.

#include "base/URL.h"

#include <QDialog>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace verrin {

class NewPageSheet : public QDialog {
    Q_OBJECT
public:
    // The page the sheet is opened over.
    struct Page {
        std::optional<URL> url;  // none: no page shown
        QString title;
        bool acceptsPut = false;
    };
    using Create = std::function<void(const QString& path, bool linkFromHere)>;

    static constexpr QLatin1StringView initialPath{"new-page.md"};

    // The address `path` names from `current`: ".md" added to a path
    // without a dot that does not end in "/"; none when it does not resolve.
    static std::optional<URL> resolvedAddress(const QString& path, const std::optional<URL>& current);

    NewPageSheet(Page page, Create create, QWidget* parent = nullptr);

    QLineEdit* pathField() const { return m_path; }
    QLabel* resolvedLabel() const { return m_resolved; }
    QCheckBox* linkFromHere() const { return m_link; }
    QPushButton* createButton() const { return m_create; }

private:
    void showResolved();
    void create();

    Page m_page;
    Create m_onCreate;
    QLineEdit* m_path;
    QLabel* m_resolved;
    QCheckBox* m_link;
    QPushButton* m_create;
};

}  // namespace verrin
