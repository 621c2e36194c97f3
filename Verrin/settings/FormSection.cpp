/*
 * Builds the shared widgets of settings panes and wires the ones that act. A section stacks a form
 * layout for its callers' rows above a footer label that takes up space only while it has text.
 * The check box and the file row work through closures: one writes its flag to the settings, the
 * other passes its path to the given function. The free functions return widgets without a parent,
 * so the caller must place them in a layout or otherwise own them.
 */
#include "Verrin/settings/FormSection.h"

#include "base/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace verrin {
namespace {

// The orange of warnings, legible on light and dark backgrounds.
const QColor warningColor(0xE0, 0x70, 0x00);

}  // namespace

QLabel* secondaryLabel(const QString& text)
{
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

FormSection::FormSection(const QString& header, QWidget* parent)
    : QGroupBox(header, parent)
    , m_rows(new QFormLayout)
    , m_footer(secondaryLabel({}))
{
    auto* layout = new QVBoxLayout(this);
    m_rows->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    layout->addLayout(m_rows);
    m_footer->setObjectName(u"footer"_qs);
    m_footer->hide();
    layout->addWidget(m_footer);
}

void FormSection::setFooter(const QString& text)
{
    m_footer->setText(text);
    m_footer->setVisible(!text.isEmpty());
}

WarningLabel::WarningLabel(const QString& text, QWidget* parent) : QWidget(parent), m_text(new QLabel(text))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* sign = new QLabel;
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize);
    sign->setPixmap(QIcon::fromTheme(u"dialog-warning"_qs, style()->standardIcon(QStyle::SP_MessageBoxWarning)).pixmap(size, size));
    layout->addWidget(sign);
    m_text->setWordWrap(true);
    QPalette orange = m_text->palette();
    orange.setColor(QPalette::WindowText, warningColor);
    m_text->setPalette(orange);
    layout->addWidget(m_text, 1);
    // Hidden explicitly, so that showing the parent does not bring the warning up with it; that
    // takes a setVisible(true) on the label itself.
    hide();
}

void WarningLabel::setText(const QString& text)
{
    m_text->setText(text);
}

QCheckBox* flagCheckBox(const QString& title, const QString& key, Settings& settings)
{
    auto* box = new QCheckBox(title);
    box->setObjectName(key);
    // Set before the connection is made, so loading the stored value does not write it back.
    box->setChecked(boolSetting(settings, key));
    // The closure keeps a reference to the settings, which must outlive the box; the key is
    // copied.
    QObject::connect(box, &QCheckBox::toggled, box, [&settings, key](bool on) { settings.setValue(key, on); });
    return box;
}

QWidget* fileLocationRow(const QString& path, std::function<void(const QString&)> show)
{
    auto* row = new QWidget;
    auto* layout = new QVBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* shown = new QLabel(path);
    shown->setObjectName(u"location"_qs);
    shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    shown->setWordWrap(true);
    layout->addWidget(shown);
    auto* button = new QPushButton(QApplication::translate("FileLocation", "Show in File Manager"));
    button->setObjectName(u"showInFileManager"_qs);
    // The closure holds its own copy of the path, and the connection ends with the row.
    QObject::connect(button, &QPushButton::clicked, row, [path, show = std::move(show)] { show(path); });
    layout->addWidget(button, 0, Qt::AlignLeft);
    return row;
}

}  // namespace verrin
