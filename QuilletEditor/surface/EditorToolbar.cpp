/*
 * Builds the formatting bar as one row: a strip of feature buttons that scrolls sideways, and
 * beside it a fixed group with the counter and the host's own buttons. A click runs its action on
 * the current controller, and refresh() then reads the on states back, as it also does when the
 * controller signals a change or is replaced. Buttons are found again by their translated title,
 * which serves as their object name, so the titles in the constructor, paintBar() and refresh()
 * must stay the same. followStrip() keeps the fades over the strip's ends in step with scrolling
 * and size.
 */
#include "QuilletEditor/surface/EditorToolbar.h"

#include "QuilletEditor/surface/DecoratingTextView.h"
#include "QuilletEditor/surface/EditorBarButton.h"
#include "QuilletEditor/surface/RichEditorController.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace verrin {

namespace {

using Feature = MarkdownFeature;
using Command = RichEditorController::BlockCommand;

// The bar's buttons: 36 by 30 points, as the glyphs want.
constexpr int dividerHeight = 22;

bool has(const MarkdownFeatures& features, Feature feature)
{
    return features.contains(feature);
}

// Stops at the first wanted feature found; an empty list gives false.
bool hasAny(const MarkdownFeatures& features, std::initializer_list<Feature> wanted)
{
    for (Feature feature : wanted)
        if (features.contains(feature))
            return true;
    return false;
}

// These two groups only decide where dividers stand, not which buttons appear. Each list is
// initialised directly from its braces, so the array behind it lives as long as the list itself.
const std::initializer_list<Feature> insertionFeatures{Feature::mention, Feature::link};
const std::initializer_list<Feature> blockFeatures{Feature::heading,   Feature::bulletList, Feature::orderedList,
                                                   Feature::blockquote, Feature::codeBlock,  Feature::image};

}  // namespace

// The order of work matters: the strip is filled before its height is measured, the fades exist
// before the scrollbar signals that move them are connected, and both layouts are in place before
// paintBar() and refresh() look the buttons up as children of this widget.
EditorToolbar::EditorToolbar(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options))
{
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(0);

    // Made without a parent; setWidget() below hands it to the scroll area, which then owns it.
    auto* stripContent = new QWidget;
    auto* strip = new QHBoxLayout(stripContent);
    strip->setContentsMargins(8, 5, 8, 5);
    strip->setSpacing(1);
    const MarkdownFeatures& features = m_options.features;

    if (has(features, Feature::mention))
        addButton(strip, tr("Insert mention"), QString(), QStringLiteral("@"),
                  [](RichEditorController& c) {
                      // Without a text view the click changes nothing. With a selection the
                      // trigger is armed at its start, whichever end the caret is on.
                      if (DecoratingTextView* view = c.textView())
                          c.armMentionTrigger(view->textCursor().selectionStart());
                  });
    if (has(features, Feature::link))
        addButton(strip, tr("Link"), QStringLiteral("insert-link"), QStringLiteral("↗"),
                  [](RichEditorController& c) { c.requestLink(); });
    // The divider after the insertion buttons needs something to divide them from: {mention, link}
    // alone gets none, while {mention, bold} gives mention, divider, bold.
    bool nonInsertion = false;
    for (Feature feature : features)
        nonInsertion = nonInsertion || (feature != Feature::mention && feature != Feature::link);
    if (hasAny(features, insertionFeatures) && nonInsertion)
        addDivider(strip);
    if (has(features, Feature::bold))
        placeButton(strip, editorGlyphButton(tr("Bold"), QStringLiteral("B"), {.bold = true}),
                    [](RichEditorController& c) { c.toggleBold(); });
    if (has(features, Feature::italic))
        placeButton(strip, editorGlyphButton(tr("Italic"), QStringLiteral("I"), {.italic = true}),
                    [](RichEditorController& c) { c.toggleItalic(); });
    if (has(features, Feature::strikethrough))
        placeButton(strip, editorGlyphButton(tr("Strikethrough"), QStringLiteral("S"), {.struck = true}),
                    [](RichEditorController& c) { c.toggleStrikethrough(); });
    if (has(features, Feature::inlineCode))
        addButton(strip, tr("Inline code"), QStringLiteral("format-text-code"), QStringLiteral("</>"),
                  [](RichEditorController& c) { c.toggleInlineCode(); });
    if (hasAny(features, blockFeatures))
        addDivider(strip);
    if (has(features, Feature::heading))
        addButton(strip, tr("Heading"), QStringLiteral("format-text-heading"), QStringLiteral("H"),
                  [this](RichEditorController& c) {
                      // The command runs first and the level is read afterwards, so the words
                      // announced name the new style and not the one just left.
                      c.applyBlockCommand(Command::cycleHeading);
                      announceHeading(c.blockStateAtCaret().headingLevel);
                  });
    if (has(features, Feature::bulletList))
        addButton(strip, tr("Bulleted list"), QStringLiteral("format-list-unordered"), QStringLiteral("•"),
                  [](RichEditorController& c) { c.applyBlockCommand(Command::bulletList); });
    if (has(features, Feature::orderedList))
        addButton(strip, tr("Numbered list"), QStringLiteral("format-list-ordered"), QStringLiteral("1."),
                  [](RichEditorController& c) { c.applyBlockCommand(Command::numberedList); });
    if (has(features, Feature::blockquote))
        addButton(strip, tr("Blockquote"), QStringLiteral("format-text-blockquote"), QStringLiteral("❝"),
                  [](RichEditorController& c) { c.applyBlockCommand(Command::quote); });
    if (has(features, Feature::codeBlock))
        addButton(strip, tr("Code block"), QStringLiteral("format-text-code-block"), QStringLiteral("{}"),
                  [](RichEditorController& c) { c.applyBlockCommand(Command::codeBlock); });
    // Indent and outdent come with either kind of list and have no feature of their own: {bold,
    // bulletList} gives bold, divider, bulleted list, divider, outdent, indent.
    if (hasAny(features, {Feature::bulletList, Feature::orderedList})) {
        addDivider(strip);
        addButton(strip, tr("Outdent"), QStringLiteral("format-indent-less"), QStringLiteral("⇤"),
                  [](RichEditorController& c) { c.outdentOrUnlist(); });
        addButton(strip, tr("Indent"), QStringLiteral("format-indent-more"), QStringLiteral("⇥"),
                  [](RichEditorController& c) { c.indentAtCaret(); });
    }
    // The content is stretched to the scroll area's width when there is room to spare; this takes
    // up the surplus and keeps the buttons together at the start.
    strip->addStretch(1);

    auto* scroll = new QScrollArea;
    scroll->setWidget(stripContent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Measured only now that the buttons are in. The vertical scrollbar is off, so a lower strip
    // would cut the buttons with no sign of it.
    scroll->setFixedHeight(stripContent->sizeHint().height());
    bar->addWidget(scroll, 1);
    m_strip = scroll;
    // The fades are children of the scroll area and not of its content, so they stay at the ends
    // while the buttons move beneath them.
    m_leadingFade = new EndFade(Qt::LeftEdge, scroll);
    m_trailingFade = new EndFade(Qt::RightEdge, scroll);
    // The value changes as the strip is scrolled, the range as the room or the content changes;
    // either can hide or uncover buttons at an end.
    connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EditorToolbar::followStrip);
    connect(scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &EditorToolbar::followStrip);

    // One of these is enough for the whole trailing group, label and divider included. With none
    // of them m_counter stays null, which setCounter() allows for.
    if (m_options.counter || m_options.onImage || m_options.onAudio || m_options.onToggleMode) {
        auto* trailing = new QHBoxLayout;
        trailing->setContentsMargins(0, 5, 8, 5);
        trailing->setSpacing(1);
        m_counter = new QLabel;
        m_counter->setForegroundRole(QPalette::PlaceholderText);
        m_counter->setContentsMargins(6, 0, 6, 0);
        trailing->addWidget(m_counter);
        setCounter(m_options.counter);
        addDivider(trailing);
        // Fits a host action to the signature of the formatting actions, leaving the controller
        // unused. It still passes through placeButton(), so it runs only while a controller is
        // set.
        auto call = [](const std::function<void()>& action) {
            return [action](RichEditorController&) { action(); };
        };
        if (m_options.onImage)
            addButton(trailing, tr("Add image"), QStringLiteral("insert-image"), QStringLiteral("▣"), call(m_options.onImage));
        if (m_options.onAudio)
            addButton(trailing, tr("Record audio"), QStringLiteral("audio-input-microphone"), QStringLiteral("●"),
                      call(m_options.onAudio));
        if (m_options.onToggleMode) {
            QToolButton* toggle = addButton(trailing, tr("Markdown"), QStringLiteral("text-x-generic"),
                                            QStringLiteral("</>"), call(m_options.onToggleMode));
            toggle->setAccessibleDescription(tr("Shows the Markdown source."));
        }
        bar->addLayout(trailing);
    }
    paintBar();
    refresh();
}

// Works from the widget's present palette and replaces only the roles the host's appearance gives.
// Without an appearance the palette stays as it was.
void EditorToolbar::paintBar()
{
    const std::optional<MarkdownEditorTypes::Appearance>& look = m_options.appearance;
    QPalette colors = palette();
    if (look) {
        colors.setColor(QPalette::WindowText, look->textColor);
        colors.setColor(QPalette::ButtonText, look->textColor);
    }
    // A plain bar is painted in the host's colours; a glass one lets the
    // window's own show through.
    const bool plain = look && !look->glassToolbar;
    // False without an appearance as well, so in that case too the bar fills no background of its
    // own.
    if (plain)
        colors.setColor(QPalette::Window, look->background);
    setAutoFillBackground(plain);
    setPalette(colors);
    QColor highlight = look ? look->textColor : colors.color(QPalette::Text);
    // A quarter of the host's text colour, or a tenth of the palette's. HexArgb below writes this
    // alpha into the style sheet; the default name() would drop it and give a solid fill.
    highlight.setAlphaF(look ? 0.25F : 0.1F);
    // Only the inline styles show their on state as a fill; block buttons are
    // selected without one.
    const QString on = QStringLiteral("QToolButton:checked { background: %1; border: none; border-radius: 7px; }")
                           .arg(highlight.name(QColor::HexArgb));
    const QString off = QStringLiteral("QToolButton:checked { background: transparent; border: none; }");
    // A title whose feature is missing finds no button and is passed over.
    for (const QString& title : {tr("Bold"), tr("Italic"), tr("Strikethrough"), tr("Inline code")})
        if (QToolButton* b = button(title))
            b->setStyleSheet(on);
    for (const QString& title : {tr("Heading"), tr("Bulleted list"), tr("Numbered list"), tr("Blockquote"), tr("Code block")})
        if (QToolButton* b = button(title))
            b->setStyleSheet(off);
    // The same role the bar is filled with when plain, so the buttons seem to run out into the
    // bar.
    m_leadingFade->setColor(colors.color(QPalette::Window));
    m_trailingFade->setColor(colors.color(QPalette::Window));
}

void EditorToolbar::followStrip()
{
    // With a range of 0 to 120, value 0 fades only the trailing end, 60 fades both and 119 only
    // the leading end. When everything fits, minimum and maximum are equal and neither end fades.
    const QScrollBar* scroll = m_strip->horizontalScrollBar();
    // More than a pixel beyond an end: buttons lie hidden there.
    m_hiddenEnds = {scroll->value() > scroll->minimum() + 1, scroll->value() < scroll->maximum() - 1};
    m_leadingFade->setVisible(m_hiddenEnds.leading);
    m_trailingFade->setVisible(m_hiddenEnds.trailing);
    // The viewport's geometry is in the scroll area's coordinates, the same as the fades use as
    // its children.
    const QRect area = m_strip->viewport()->geometry();
    m_leadingFade->setGeometry(area.left(), area.top(), EndFade::width, area.height());
    // QRect::right() is the last pixel inside, hence the 1: an area from 0 that is 300 wide has
    // right() 299, and a fade of 16 starts at 284.
    m_trailingFade->setGeometry(area.right() + 1 - EndFade::width, area.top(), EndFade::width, area.height());
    m_leadingFade->raise();
    m_trailingFade->raise();
}

void EditorToolbar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // While everything fits, a resize changes neither the scrollbar's value nor its range, so its
    // signals alone would not place the fades again.
    followStrip();
}

EditorToolbar::EndFade::EndFade(Qt::Edge edge, QWidget* parent) : QWidget(parent), m_edge(edge)
{
    // Clicks go through to the button lying under the fade.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Hidden explicitly, so showing the bar does not show the fade; followStrip() decides that.
    hide();
}

void EditorToolbar::EndFade::setColor(const QColor& color)
{
    m_color = color;
    update();
}

void EditorToolbar::EndFade::paintEvent(QPaintEvent*)
{
    // From the bar's colour at the edge to clear inwards: the buttons fade out.
    QLinearGradient fade(rect().topLeft(), rect().topRight());
    QColor clear = m_color;
    clear.setAlpha(0);
    // Position 0 is the left side, so the left fade is solid at 0 and clear at 1, and the right
    // fade the other way round.
    fade.setColorAt(m_edge == Qt::LeftEdge ? 0 : 1, m_color);
    fade.setColorAt(m_edge == Qt::LeftEdge ? 1 : 0, clear);
    QPainter(this).fillRect(rect(), fade);
}

QToolButton* EditorToolbar::addButton(QHBoxLayout* row, const QString& title, const QString& iconName,
                                      const QString& glyph, std::function<void(RichEditorController&)> action)
{
    return placeButton(row, editorBarButton(title, iconName, glyph), std::move(action));
}

// Common path of all the bar's buttons. m_order grows in the order of these calls, so controls
// must be placed in the order in which they stand.
QToolButton* EditorToolbar::placeButton(QHBoxLayout* row, QToolButton* button,
                                        std::function<void(RichEditorController&)> action)
{
    connect(button, &QToolButton::clicked, this, [this, action = std::move(action)] {
        // The pointer clears itself when the controller is destroyed; a click after that only
        // refreshes.
        if (m_controller)
            action(*m_controller);
        // A click never leaves a button toggled by itself: its state is the controller's.
        refresh();
    });
    row->addWidget(button);
    m_order.append(button->objectName());
    return button;
}

void EditorToolbar::announceHeading(int level)
{
    // Level 0 means a paragraph that is no heading, as after the cycle has come round.
    const QString text = level < 1 ? tr("Body text") : tr("Heading %1").arg(level);
    // Qt 6.4 has no announcement event: the words go to whoever listens,
    // and the button's own value follows the level.
    Q_EMIT announced(text);
}

void EditorToolbar::addDivider(QHBoxLayout* row)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::VLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setFixedHeight(dividerHeight);
    line->setContentsMargins(4, 0, 4, 0);
    row->addWidget(line);
    // Dividers are recorded too, so layoutDescription() shows the grouping as well as the titles.
    m_order.append(QStringLiteral("|"));
}

void EditorToolbar::setController(RichEditorController* controller)
{
    if (m_controller == controller)
        return;
    // Without this the former controller would go on refreshing a bar that no longer shows it. On
    // the first call the connection is empty and disconnecting it does nothing.
    disconnect(m_stateConnection);
    m_controller = controller;
    if (controller)
        m_stateConnection = connect(controller, &RichEditorController::stateChanged, this, &EditorToolbar::refresh);
    // Needed at once, since the new controller may not signal until its state next changes; a null
    // one clears the on states.
    refresh();
}

void EditorToolbar::setCounter(const std::optional<QString>& counter)
{
    // The value is kept even when there is no label. With a label, no value hides it, while an
    // empty text leaves it shown.
    m_options.counter = counter;
    if (m_counter) {
        m_counter->setText(counter.value_or(QString()));
        m_counter->setVisible(counter.has_value());
    }
}

QToolButton* EditorToolbar::button(const QString& title) const
{
    return findChild<QToolButton*>(title);
}

QStringList EditorToolbar::layoutDescription() const
{
    return m_order;
}

void EditorToolbar::refresh()
{
    const RichEditorController* c = m_controller;
    // Without a controller the default state stands in, and the inline states below are false
    // through the check on c.
    const RichEditorController::BlockState block = c ? c->activeBlock() : RichEditorController::BlockState{};
    const std::pair<QString, bool> states[] = {
        {tr("Bold"), c && c->activeBold()},
        {tr("Italic"), c && c->activeItalic()},
        {tr("Strikethrough"), c && c->activeStrikethrough()},
        {tr("Inline code"), c && c->activeCode()},
        {tr("Heading"), block.headingLevel >= 1},
        {tr("Bulleted list"), block.bulletList},
        {tr("Numbered list"), block.numberedList},
        {tr("Blockquote"), block.quote},
        {tr("Code block"), block.codeBlock},
    };
    for (const auto& [title, on] : states) {
        if (QToolButton* b = button(title)) {
            // setChecked() has no effect on a button that is not checkable, so this comes first.
            // It emits toggled() and not clicked(), so bringing the state up to date never runs
            // the button's action.
            b->setCheckable(true);
            b->setChecked(on);
        }
    }
    // The on state says only that there is a heading; the description adds which level, and is
    // emptied when the caret leaves it.
    if (QToolButton* heading = button(tr("Heading")))
        heading->setAccessibleDescription(block.headingLevel >= 1 ? tr("Level %1").arg(block.headingLevel) : QString());
}

}  // namespace verrin
