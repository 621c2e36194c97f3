#pragma once

// Writes a FontFile as a new, minimal TrueType font: the eleven tables a
// font loader needs (ten without kerning), every one built from the model's
// values, no hinting, every number clamped or cut to its field. The same
// model and name always give the same bytes.

#include "fonts/FontFile.h"

#include <QByteArray>
#include <QString>

namespace verrin::FontWriter {

// `name` becomes the family, full and PostScript names. Never fails.
QByteArray write(const FontFile& font, const QString& name);

}  // namespace verrin::FontWriter
