/*
 * Shows the model's rows as a form and sends what the user does back as texts to write. Control
 * runs in a circle: a control calls write() on the model, the model signals a change, and
 * scheduleRebuild() queues one rebuild() that makes the whole form anew from the model. The
 * controls are not updated in place, so the model stays the one source of the values. Widgets are
 * mostly made without a parent and get their owner when their layout is placed in a widget.
 */
#include "Verrin/themes/StyleEditor.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardItemModel>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {
namespace {

QString text(const char* source)
{
    return QCoreApplication::translate("StyleEditor", source);
}

std::optional<QColor> askForColor(const QColor& initial, QWidget* parent)
{
    // A cancelled dialog returns an invalid colour, which becomes no value here so that nothing
    // gets written.
    const QColor chosen = QColorDialog::getColor(initial, parent, QString(), QColorDialog::ShowAlphaChannel);
    return chosen.isValid() ? std::optional(chosen) : std::nullopt;
}

// Text in the secondary style: explanations under a section.
QLabel* secondaryLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A button filled with a colour, drawn over a checkerboard so that its
// opacity shows.
class ColorWell : public QToolButton {
public:
    explicit ColorWell(const QColor& color) : m_color(color) { setFixedSize(44, 24); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect area = rect().adjusted(2, 2, -2, -2);
        // The 44 by 24 button leaves an area of 40 by 20, so the board has 8 columns and 4 rows of
        // squares; column plus row, odd or even, picks grey or white. The clipping to the area
        // matters only for sizes that 5 does not divide.
        constexpr int square = 5;
        for (int y = area.top(); y <= area.bottom(); y += square)
            for (int x = area.left(); x <= area.right(); x += square)
                painter.fillRect(QRect(x, y, square, square).intersected(area),
                    ((x - area.left()) / square + (y - area.top()) / square) % 2 ? Qt::lightGray : Qt::white);
        painter.fillRect(area, m_color);
        painter.setPen(palette().color(hasFocus() ? QPalette::Highlight : QPalette::Mid));
        // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the
        // smaller rectangle.
        painter.drawRect(area.adjusted(0, 0, -1, -1));
    }

private:
    QColor m_color;
};

}  // namespace

StyleEditor::StyleEditor(ThemeSheet::Element element, const QString& themeID, ThemeLibrary& library, QWidget* parent)
    : QWidget(parent)
    , m_model(element, themeID, library)
    , m_pickColor(askForColor)
{
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    m_layout = new QVBoxLayout(content);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    connect(&m_model, &StyleEditorModel::changed, this, &StyleEditor::scheduleRebuild);
    // Called directly rather than queued: no control is in the middle of a signal yet, and form()
    // has a widget as soon as the constructor returns.
    rebuild();
}

void StyleEditor::scheduleRebuild()
{
    // Several changes in one turn of the event loop lead to a single rebuild.
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, &StyleEditor::rebuild);
}

void StyleEditor::rebuild()
{
    // Cleared before the model is read, so that a change arriving from here on queues another
    // rebuild instead of being lost.
    m_rebuildQueued = false;
    if (m_form) {
        // The old form lives on until the event loop deletes it; hiding it takes it out of the
        // layout's space, so that it is not seen beside the new one.
        m_form->hide();
        m_form->deleteLater();
    }
    auto* form = new QWidget;
    form->setObjectName(u"form"_qs);
    auto* sections = new QVBoxLayout(form);
    sections->setContentsMargins(12, 12, 12, 12);

    auto* header = new QLabel(m_model.header());
    header->setObjectName(u"header"_qs);
    QFont bold = header->font();
    bold.setBold(true);
    header->setFont(bold);
    sections->addWidget(header);

    auto* rows = new QFormLayout;
    rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    const bool canChange = m_model.canChange();
    for (const StyleRow& row : m_model.rows()) {
        QWidget* control = makeControl(row);
        control->setObjectName(u"row:"_qs + row.label);
        control->setEnabled(canChange);
        // A checkbox carries its own label and so takes both columns.
        if (row.control == StyleRow::Control::toggle)
            rows->addRow(control);
        else
            rows->addRow(row.label, control);
    }
    sections->addLayout(rows);
    if (const std::optional<QString> footer = m_model.footer()) {
        QLabel* note = secondaryLabel(*footer);
        note->setObjectName(u"footer"_qs);
        sections->addWidget(note);
    }

    if (const std::optional<StyleEditorModel::ResetOffer> offer = m_model.resetOffer()) {
        sections->addSpacing(12);
        auto* reset = new QPushButton(QIcon::fromTheme(u"edit-undo"_qs), offer->title);
        reset->setObjectName(u"reset"_qs);
        connect(reset, &QPushButton::clicked, this, [this] { m_model.reset(); });
        auto* line = new QHBoxLayout;
        line->addWidget(reset);
        line->addStretch();
        sections->addLayout(line);
        QLabel* note = secondaryLabel(offer->footer);
        note->setObjectName(u"resetFooter"_qs);
        sections->addWidget(note);
    }
    sections->addStretch();
    m_form = form;
    m_layout->addWidget(form);
}

QWidget* StyleEditor::makeControl(const StyleRow& row)
{
    const QString key = row.key;
    switch (row.control) {
    case StyleRow::Control::font:
    case StyleRow::Control::choice: {
        auto* picker = new QComboBox;
        for (const StyleRow::Choice& choice : row.choices) {
            picker->addItem(choice.label, choice.word);
            // A separator is an item too and shifts those after it: with three choices and a
            // divider after 0, the choices sit at 0, 2 and 3. That is why the selection and the
            // write go by item data and not by position in row.choices.
            if (picker->count() - 1 == row.dividerAfter)
                picker->insertSeparator(picker->count());
        }
        picker->setCurrentIndex(picker->findData(row.selected));
        // activated comes only from the user's choice, so setting the index from code writes
        // nothing.
        connect(picker, &QComboBox::activated, this, [this, picker, key](int index) {
            m_model.write(key, picker->itemData(index).toString());
        });
        return picker;
    }
    case StyleRow::Control::toggle: {
        auto* toggle = new QCheckBox(row.label);
        toggle->setChecked(row.on);
        // clicked, unlike toggled, is not emitted by setChecked(). The text to write comes ready
        // from the row, not from the box's state.
        connect(toggle, &QCheckBox::clicked, this, [this, key, written = row.toggledText] { m_model.write(key, written); });
        return toggle;
    }
    case StyleRow::Control::stepper: return makeStepper(row);
    case StyleRow::Control::colors: return makeColors(row);
    }
    return new QWidget;
}

QWidget* StyleEditor::makeStepper(const StyleRow& row)
{
    auto* stepper = new QWidget;
    auto* line = new QHBoxLayout(stepper);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto* shown = new QLabel(row.shownText);
    shown->setObjectName(u"value"_qs);
    shown->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    line->addWidget(shown);
    const auto addStep = [&](Qt::ArrowType arrow, const QString& name, const std::optional<QString>& written) {
        auto* button = new QToolButton;
        button->setArrowType(arrow);
        button->setObjectName(name);
        // A step without a text has nowhere to go: its button is shown but disabled, and is left
        // unconnected.
        button->setEnabled(written.has_value());
        // The click comes after this call has returned, so key and text are copied rather than
        // read through `row`.
        if (written)
            connect(button, &QToolButton::clicked, this, [this, key = row.key, value = *written] {
                m_model.write(key, value);
            });
        line->addWidget(button);
    };
    addStep(Qt::DownArrow, u"down"_qs, row.stepDownText);
    addStep(Qt::UpArrow, u"up"_qs, row.stepUpText);
    line->addStretch();
    return stepper;
}

QWidget* StyleEditor::makeColors(const StyleRow& row)
{
    auto* wells = new QWidget;
    auto* line = new QHBoxLayout(wells);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(16);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        const bool dark = scheme == ColorScheme::dark;
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        auto* well = new ColorWell(row.color.resolved(scheme));
        well->setObjectName((dark ? u"dark:"_qs : u"light:"_qs) + row.label);
        well->setToolTip(dark ? text("Dark") : text("Light"));
        // The row is copied whole because pickedColorText() takes it beside the scheme and the
        // picked colour. A cancelled picker writes nothing.
        connect(well, &QToolButton::clicked, this, [this, row, scheme] {
            if (const std::optional<QColor> picked = m_pickColor(row.color.resolved(scheme), this))
                m_model.write(row.key, pickedColorText(row, scheme, *picked));
        });
        column->addWidget(well, 0, Qt::AlignHCenter);
        QLabel* caption = secondaryLabel(dark ? text("Dark") : text("Light"));
        QFont small = caption->font();
        small.setPointSizeF(small.pointSizeF() * 0.85);
        caption->setFont(small);
        caption->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption);
        line->addLayout(column);
    }
    line->addStretch();
    return wells;
}

}  // namespace verrin
