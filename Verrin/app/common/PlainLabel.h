#pragma once

// A label whose text is shown as written (never read as rich text), drawn
// in a tint.

#include "Verrin/app/common/Icons.h"

#include <QString>

class QLabel;
class QWidget;

namespace verrin {

QLabel* plainLabel(const QString& text, Tint tint, QWidget* parent);

}  // namespace verrin
