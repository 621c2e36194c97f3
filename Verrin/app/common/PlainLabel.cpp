/*
 * Makes labels and styles them; both functions hand back the label they worked on, so a
 * secondaryNote call can wrap a plainLabel call.
 */
#include "Verrin/app/common/PlainLabel.h"

#include "Verrin/app/common/Tints.h"

#include <QLabel>

namespace verrin {

QLabel* plainLabel(const QString& text, Tint tint, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    applyTint(*label, tint);
    return label;
}

QLabel* secondaryNote(QLabel* label)
{
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

}  // namespace verrin
