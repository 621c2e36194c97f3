#pragma once

// Character formats that carry one font and nothing else, made once per font
// of a rendering: QTextCharFormat::setFont writes more than a dozen
// properties one at a time, and a page's runs use only a handful of fonts.
// One instance belongs to one rendering and its thread.

#include <QFont>
#include <QHash>
#include <QTextCharFormat>

namespace verrin {

class FontFormats {
public:
    // A format with `font` set in full; copies share its data until changed.
    QTextCharFormat format(const QFont& font);

private:
    QHash<QFont, QTextCharFormat> m_formats;
};

}  // namespace verrin
