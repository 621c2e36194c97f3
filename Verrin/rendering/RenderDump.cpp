#include "Verrin/rendering/RenderDump.h"

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/FloatPicture.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"
#include "Verrin/rendering/Theme.h"

#include <QTextBlock>

#include <algorithm>
#include <cmath>

namespace verrin {

namespace {

QString number(double value)
{
    const double rounded = std::round(value * 10) / 10;
    // Whole numbers are written the same way, much faster.
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e7 && !std::signbit(rounded))
        return QString::number(qint64(rounded));
    return QString::number(rounded, 'g', 8);
}

bool needsEscape(QChar c)
{
    const char16_t code = c.unicode();
    // Most characters are printable ASCII, decided by the first test.
    if (code >= 0x20 && code < 0x7F)
        return code == u'"' || code == u'\\';
    return code < 0x20 || code == 0x2028 || code == 0x200B || code == 0xFFFC || code == 0xFE0E || code == 0x2003
        || code == 0xA0;
}

// Appends `text` to `out` with quotes, backslashes and invisible characters
// escaped; the stretches between them are appended whole.
void appendEscaped(QString& out, QStringView text)
{
    static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
    qsizetype clean = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!needsEscape(c))
            continue;
        out += text.sliced(clean, i - clean);
        clean = i + 1;
        if (c == u'"' || c == u'\\') {
            const char16_t escape[] = {u'\\', c.unicode()};
            out += QStringView(escape, 2);
        } else if (c == u'\t') {
            out += u"\\t";
        } else {
            const char16_t code = c.unicode();
            const char16_t escape[] = {u'\\', u'u', hexDigits[code >> 12], hexDigits[(code >> 8) & 0xF],
                                       hexDigits[(code >> 4) & 0xF], hexDigits[code & 0xF]};
            out += QStringView(escape, 6);
        }
    }
    out += text.sliced(clean);
}

QString escaped(QStringView text)
{
    QString out;
    appendEscaped(out, text);
    return out;
}

QString alignmentName(Qt::Alignment alignment)
{
    if (alignment & Qt::AlignHCenter)
        return QStringLiteral("center");
    if (alignment & Qt::AlignJustify)
        return QStringLiteral("justify");
    if (alignment & Qt::AlignRight)
        return QStringLiteral("right");
    if (alignment & Qt::AlignAbsolute)
        return QStringLiteral("left");
    return QStringLiteral("natural");
}

QString numbersText(const std::vector<double>& values)
{
    QStringList parts;
    for (double value : values)
        parts.append(number(value));
    return u'[' + parts.join(u',') + u']';
}

QString setText(const QSet<double>& bars)
{
    std::vector<double> sorted(bars.begin(), bars.end());
    std::sort(sorted.begin(), sorted.end());
    return numbersText(sorted);
}

// A row, and with the header row its table's geometry.
QString tableRowText(const TableRow& row)
{
    const std::vector<double> starts(row.cellStarts.begin(), row.cellStarts.end());
    QString text = QStringLiteral("tableRow(%1 cells=%2 natural=%3)")
                       .arg(row.index)
                       .arg(numbersText(starts), numbersText(row.cellNatural));
    if (row.index > 0)
        return text;
    QStringList alignments;
    for (Qt::Alignment alignment : row.geometry->alignments)
        alignments.append(alignmentName(alignment));
    return text
        + QStringLiteral(" table(align=[%1] natural=%2 minimum=%3 rows=%4%5)")
              .arg(alignments.join(u','), numbersText(row.geometry->natural), numbersText(row.geometry->minimum))
              .arg(row.geometry->rowCount)
              .arg(row.geometry->centered ? QStringLiteral(" centered") : QString());
}

QString kindText(const BlockDecoration::Kind& kind)
{
    if (const auto* code = std::get_if<BlockDecoration::Code>(&kind))
        return QStringLiteral("code(%1)").arg(code->language.value_or(QStringLiteral("-")));
    if (const auto* underline = std::get_if<BlockDecoration::Underline>(&kind))
        return QStringLiteral("underline(%1)").arg(underline->level);
    if (const auto* row = std::get_if<BlockDecoration::TableRow>(&kind))
        return tableRowText(*row->row);
    if (std::holds_alternative<BlockDecoration::Rule>(kind))
        return QStringLiteral("rule");
    return QStringLiteral("plain");
}

QString groupText(const BlockGroup* group)
{
    if (!group)
        return QStringLiteral("-");
    QStringList parts;
    for (const BlockGroup* link : group->chain()) {
        if (const auto* list = std::get_if<BlockGroup::List>(&link->kind))
            parts.append(QStringLiteral("list(%1,%2)").arg(list->ordered ? QStringLiteral("ordered") : QStringLiteral("bullet")).arg(list->count));
        else if (const auto* item = std::get_if<BlockGroup::Item>(&link->kind))
            parts.append(QStringLiteral("item(%1)").arg(escaped(item->marker)));
        else
            parts.append(QStringLiteral("quote"));
    }
    return parts.join(u'>');
}

// A decoration but for its group.
QString decorationText(const BlockDecoration& decoration)
{
    QString text = kindText(decoration.kind) + QStringLiteral(" indent=") + number(decoration.indent);
    if (!decoration.bars.empty())
        text += QStringLiteral(" bars=") + numbersText(decoration.bars) + QStringLiteral(" above=")
            + setText(decoration.barsAbove) + QStringLiteral(" below=") + setText(decoration.barsBelow);
    if (decoration.task)
        text += QStringLiteral(" task=") + (*decoration.task ? QStringLiteral("checked") : QStringLiteral("unchecked"));
    if (decoration.hasInlineCode)
        text += QStringLiteral(" inlineCode");
    return text;
}

QString blockFormatText(const QTextBlockFormat& format)
{
    QString text = QStringLiteral("align=") + alignmentName(format.alignment()) + QStringLiteral(" left=")
        + number(format.leftMargin());
    if (format.textIndent() != 0)
        text += QStringLiteral(" first=") + number(format.textIndent());
    if (format.rightMargin() != 0)
        text += QStringLiteral(" right=") + number(format.rightMargin());
    text += QStringLiteral(" before=") + number(format.topMargin()) + QStringLiteral(" after=")
        + number(format.bottomMargin());
    if (format.doubleProperty(TextProperty::hyphenation) > 0)
        text += QStringLiteral(" hyphenation=") + number(format.doubleProperty(TextProperty::hyphenation));
    QStringList tabs;
    for (const QTextOption::Tab& tab : format.tabPositions())
        tabs.append((tab.type == QTextOption::RightTab ? QStringLiteral("R") : QStringLiteral("L")) + number(tab.position));
    if (!tabs.isEmpty())
        text += QStringLiteral(" tabs=") + tabs.join(u',');
    return text;
}

QString attachmentText(const QTextCharFormat& format)
{
    const QVariant value = format.property(TextProperty::attachment);
    if (format.objectType() == TextObject::formula) {
        const auto formula = value.value<std::shared_ptr<const MathAttachment>>();
        return QStringLiteral(" formula=\"") + escaped(formula ? formula->latex : QString()) + u'"';
    }
    const auto picture = value.value<std::shared_ptr<const RemoteImageAttachment>>();
    if (!picture)
        return {};
    QString text = picture->video ? QStringLiteral(" video=") + picture->video->toString() : QString();
    text += QStringLiteral(" picture=") + (picture->url ? picture->url->toString() : QStringLiteral("-"));
    text += QStringLiteral(" alt=\"") + escaped(picture->alt) + u'"';
    if (picture->isLinked)
        text += QStringLiteral(" linked");
    if (picture->floated)
        text += QStringLiteral(" floated");
    return text;
}

QString charFormatText(const QTextCharFormat& format)
{
    // Written part by part into one string: a page may have a format for
    // each of its links.
    const QFont font = format.font();
    QString text = font.family();
    text += u' ';
    text += number(font.pointSizeF() / fontPointsPerPagePixel);
    if (font.weight() != QFont::Normal) {
        text += u" w";
        text += QString::number(int(font.weight()));
    }
    if (font.italic())
        text += u" italic";
    text += u' ';
    text += format.foreground().color().name(QColor::HexArgb);
    if (format.hasProperty(TextProperty::markdownHeading)) {
        text += u" heading=";
        text += QString::number(format.intProperty(TextProperty::markdownHeading));
    }
    if (format.boolProperty(TextProperty::pictureCaption))
        text += u" caption";
    if (format.boolProperty(TextProperty::inlineCode))
        text += u" code";
    if (format.boolProperty(TextProperty::mathGap))
        text += u" mathGap";
    if (format.fontStrikeOut()) {
        text += u" strike=";
        text += format.colorProperty(TextProperty::strikeColor).name(QColor::HexArgb);
    }
    if (format.fontUnderline())
        text += u" underline";
    if (format.isAnchor()) {
        text += u" link=";
        text += format.anchorHref();
    }
    if (format.hasProperty(TextProperty::shadowColor)) {
        text += u" glow=";
        text += format.colorProperty(TextProperty::shadowColor).name(QColor::HexArgb);
        text += u'/';
        text += number(format.doubleProperty(TextProperty::shadowBlur));
    }
    text += attachmentText(format);
    return text;
}

}  // namespace

QString RenderDump::paragraph(const QTextBlock& block)
{
    // The runs' texts are read from the paragraph's, which holds them in order.
    const QString text = block.text();
    QString dump;
    dump.reserve(text.size() * 2);
    dump += u'"';
    appendEscaped(dump, text);
    dump += u"\"\n  block ";
    if (const BlockDecoration* decoration = blockDecoration(block))
        dump += decorationText(*decoration) + QStringLiteral(" group=") + groupText(decoration->group.get());
    else
        dump += QStringLiteral("none");
    if (const FloatPicture* picture = floatPicture(block))
        dump += QStringLiteral(" float(gap=") + number(picture->gap) + u')';
    dump += u"\n  style ";
    dump += styleText(block);
    dump += u'\n';
    // Each run begins where the one before it ends.
    qsizetype start = 0;
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment piece = fragment.fragment();
        const int length = piece.length();
        dump += u"  run \"";
        appendEscaped(dump, QStringView(text).sliced(start, length));
        start += length;
        dump += u"\" ";
        dump += formatText(piece);
        dump += u'\n';
    }
    return dump;
}

const QString& RenderDump::formatText(const QTextFragment& fragment)
{
    auto found = m_formats.find(fragment.charFormatIndex());
    if (found == m_formats.end())
        found = m_formats.insert(fragment.charFormatIndex(), charFormatText(fragment.charFormat()));
    return *found;
}

const QString& RenderDump::styleText(const QTextBlock& block)
{
    auto found = m_styles.find(block.blockFormatIndex());
    if (found == m_styles.end())
        found = m_styles.insert(block.blockFormatIndex(), blockFormatText(block.blockFormat()));
    return *found;
}

const QString& RenderDump::groupText(const BlockGroup* group)
{
    auto found = m_groups.find(group);
    if (found == m_groups.end())
        found = m_groups.insert(group, verrin::groupText(group));
    return *found;
}

QString dumpRenderedText(const QTextDocument& document)
{
    RenderDump dump;
    QString text;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        text += dump.paragraph(block);
    return text;
}

}  // namespace verrin
