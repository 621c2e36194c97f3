#pragma once

// The formatting bar above the rich editor's blocks: inline styles, block
// commands, indent and outdent for the controller of the active block, and
// the host's picture, recording and mode buttons when given. A feature
// missing from the set removes its control; an absent host action removes its
// button. On states are read from the controller whenever it publishes.

#include "QuilletEditor/MarkdownEditorConfiguration.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QHBoxLayout;
class QToolButton;

namespace verrin {

class RichEditorController;

class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    struct Options {
        MarkdownFeatures features;
        std::optional<MarkdownEditorTypes::Appearance> appearance;
        std::function<void()> onImage;
        std::function<void()> onAudio;
        std::function<void()> onToggleMode;
        std::optional<QString> counter;
    };

    explicit EditorToolbar(Options options, QWidget* parent = nullptr);

    void setController(RichEditorController* controller);
    RichEditorController* controller() const { return m_controller; }
    void setCounter(const std::optional<QString>& counter);

    // The button of this title (its tooltip and accessible name), if shown.
    QToolButton* button(const QString& title) const;
    // The controls in the order they stand: titles, "|" for a divider.
    QStringList layoutDescription() const;

Q_SIGNALS:
    // Words for assistive technology after a change the bar does not show
    // at once: the paragraph's style after "Heading" ("Body text", "Heading 2").
    void announced(const QString& text);

private:
    QToolButton* addButton(QHBoxLayout* row, const QString& title, const QString& iconName, const QString& glyph,
                           std::function<void(RichEditorController&)> action);
    void addDivider(QHBoxLayout* row);
    void announceHeading(int level);
    void refresh();

    Options m_options;
    QPointer<RichEditorController> m_controller;
    QMetaObject::Connection m_stateConnection;
    QLabel* m_counter = nullptr;
    QStringList m_order;
};

}  // namespace verrin
