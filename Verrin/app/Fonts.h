#pragma once

// Font families through fontconfig, the way the renderer and the style
// editor name them.

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace verrin {

// The installed families in fontconfig's order, without duplicates and
// without hidden names (those that begin with ".").
QStringList fontFamilies();

// The nearest of Qt's nine named weights to a CSS weight (1 to 1000); a tie
// goes to the lighter weight.
QFont::Weight nearestNamedWeight(int cssWeight);

// A font of the family `family` (compared ignoring case, with the installed
// spelling), `pointSize` and the nearest named weight to `cssWeight`. The
// generic family "serif" is the desktop's serif font; "rounded" has no
// counterpart on this desktop. None when nothing fits.
std::optional<QFont> familyFont(const QString& family, double pointSize, int cssWeight);

// `font` with italic and bold added when asked, keeping its own style.
QFont fontWithTraits(QFont font, bool italic, bool bold);

}  // namespace verrin
