/*
 * Lets QTextLayout break the text, then copies each line's characters into a string of its own,
 * trimmed of the spaces at the break.
 */
#include "Verrin/app/outline/WrappedLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

namespace verrin {

std::vector<QString> wrappedLines(const QString& text, const QFont& font, double width, int maxLines)
{
    std::vector<QString> lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    bool more = false;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // Tested before the line is kept: with maxLines 2, a valid third line proves that text
        // remains, and it is dropped.
        if (maxLines > 0 && int(lines.size()) == maxLines) {
            more = true;
            break;
        }
        line.setLineWidth(width);
        lines.push_back(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    if (more)
        lines.back() = QFontMetricsF(font).elidedText(lines.back() + u'\u2026', Qt::ElideRight, width);
    return lines;
}

}  // namespace verrin
