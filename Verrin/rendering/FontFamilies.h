#pragma once

// Font families through fontconfig: the one lookup by which the renderer
// makes its fonts and the style editor names them, so a family the editor
// offers is the family the page is drawn in.

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

namespace verrin {

// The installed families in fontconfig's order, without duplicates and
// without hidden names (those that begin with ".").
QStringList fontFamilies();

// The installed spelling of `family`, compared ignoring case; none when no
// installed family has that name.
std::optional<QString> installedFamily(const QString& family);

// The nearest of Qt's nine named weights to a CSS weight (1 to 1000); a tie
// goes to the lighter weight.
QFont::Weight nearestNamedWeight(int cssWeight);

// A font of `family` at `pointSize` and `weight`. Besides installed families
// (found as installedFamily finds them) it knows the generic names "system"
// (the desktop's sans-serif), "monospace", "serif" and "rounded": this
// desktop has no rounded design, so that is the system font too. None when
// nothing fits.
std::optional<QFont> familyFont(const QString& family, double pointSize, QFont::Weight weight);

// `font` with italic and bold added when asked, keeping its own style.
QFont fontWithTraits(QFont font, bool italic, bool bold);

}  // namespace verrin
