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
class QScrollArea;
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

    // Which ends of the strip have buttons scrolled away beyond them; those
    // ends fade out.
    struct HiddenEnds {
        bool leading = false;
        bool trailing = false;
        bool operator==(const HiddenEnds&) const = default;
    };
    HiddenEnds hiddenEnds() const { return m_hiddenEnds; }
    QScrollArea* strip() const { return m_strip; }

Q_SIGNALS:
    // Words for assistive technology after a change the bar does not show
    // at once: the paragraph's style after "Heading" ("Body text", "Heading 2").
    void announced(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // The gradient over one end of the strip.
    class EndFade : public QWidget {
    public:
        static constexpr int width = 16;
        EndFade(Qt::Edge edge, QWidget* parent);
        void setColor(const QColor& color);

    protected:
        void paintEvent(QPaintEvent* event) override;

    private:
        Qt::Edge m_edge;
        QColor m_color;
    };

    void paintBar();
    void followStrip();
    QToolButton* addButton(QHBoxLayout* row, const QString& title, const QString& iconName, const QString& glyph,
                           std::function<void(RichEditorController&)> action);
    // Puts `button` at the end of `row`; its name is its title.
    QToolButton* placeButton(QHBoxLayout* row, QToolButton* button, std::function<void(RichEditorController&)> action);
    void addDivider(QHBoxLayout* row);
    void announceHeading(int level);
    void refresh();

    Options m_options;
    QPointer<RichEditorController> m_controller;
    QMetaObject::Connection m_stateConnection;
    QLabel* m_counter = nullptr;
    QStringList m_order;
    QScrollArea* m_strip = nullptr;
    EndFade* m_leadingFade = nullptr;
    EndFade* m_trailingFade = nullptr;
    HiddenEnds m_hiddenEnds;
};

}  // namespace verrin
