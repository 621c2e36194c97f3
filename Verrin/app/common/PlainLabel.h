#pragma once

// A label whose text is shown as written (never read as rich text), drawn
// in a tint, and the look of a sheet's secondary note.

#include "Verrin/app/common/Icons.h"

#include <QString>

class QLabel;
class QWidget;

namespace verrin {

QLabel* plainLabel(const QString& text, Tint tint, QWidget* parent);

// `label` as a note under a sheet's controls: wrapped, in the placeholder colour.
QLabel* secondaryNote(QLabel* label);

}  // namespace verrin
