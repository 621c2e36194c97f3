#pragma once

// The green strip above the editor while a page is edited: what is being
// edited, the keyboard shortcuts of the mode, the pages that publishing will
// also create, and the message of a failed drafting. It follows the editing
// session live and keeps no state of its own.

#include <QPointer>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;

namespace verrin {

class EditorState;

class EditorBanner : public QWidget {
    Q_OBJECT
public:
    // How much the banner says: `full` adds the title line and the shortcuts.
    enum class Details { full, brief };
    // `canDraft` tells whether drafting is offered now, `draft` starts it;
    // without them the banner offers no drafting.
    struct Drafting {
        std::function<bool()> canDraft;
        std::function<void()> draft;
    };

    EditorBanner(EditorState& editor, Details details, Drafting drafting = {}, QWidget* parent = nullptr);

    QLabel* title() const { return m_title; }
    QLabel* address() const { return m_address; }
    QLabel* shortcuts() const { return m_shortcuts; }
    QPushButton* draftButton() const { return m_draft; }
    // The chips of the pages that publishing will create, in their order.
    QStringList newPageChips() const;
    QLabel* draftError() const { return m_error; }

    // The shortcut line for the mode.
    static QString shortcutHint(bool rich);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void showTitle();
    void showDrafting();
    void showNewPages();
    void showError();

    QPointer<EditorState> m_editor;
    Details m_details;
    Drafting m_drafting;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_address;
    QLabel* m_shortcuts;
    QPushButton* m_draft;
    QWidget* m_newPagesRow;
    QHBoxLayout* m_chips;
    QLabel* m_error;
};

}  // namespace verrin
