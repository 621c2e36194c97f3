/*
 * Writes a laid-out text document as readable text, one block after another. RenderDump::paragraph
 * gives a block its quoted text, a block line, a style line and then its runs, cut where a
 * laid-over format or a link's address changes. The helpers before it turn one format, decoration
 * or group into text, and the class keeps what they make in tables keyed by format index, format
 * value or group pointer. A link's format text is kept in two parts, so that links sharing a
 * format can differ in address.
 */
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

// Appends `value` to one decimal. A paragraph's dump is written into one
// string, as its many small pieces each made apart cost more than the page's
// rendering took for them.
void appendNumber(QString& out, double value)
{
    // Halves round away from zero: 2.25 becomes 22.5, then 23, and is written 2.3.
    const double rounded = std::round(value * 10) / 10;
    // Whole numbers are written the same way, much faster.
    if (rounded == std::trunc(rounded) && std::abs(rounded) < 1e7 && !std::signbit(rounded)) {
        // Filled from the back. Eight places are enough, as values here stay below 1e7 and so have
        // at most seven digits.
        char16_t digits[8];
        char16_t* first = std::end(digits);
        // The first test makes zero write one digit; 120 puts down 0, then 2, then 1, each in
        // front of the last.
        for (auto whole = qint64(rounded); first == std::end(digits) || whole > 0; whole /= 10)
            *--first = char16_t(u'0' + whole % 10);
        out += QStringView(first, std::end(digits));
        return;
    }
    // Fractions, negative values and numbers from 1e7 up come here. Eight significant digits keep
    // the decimal of values below 1e7, such as 1234567.5.
    out += QString::number(rounded, 'g', 8);
}

QString number(double value)
{
    QString text;
    appendNumber(text, value);
    return text;
}

bool needsEscape(QChar c)
{
    const char16_t code = c.unicode();
    // Most characters are printable ASCII, decided by the first test.
    if (code >= 0x20 && code < 0x7F)
        return code == u'"' || code == u'\\';
    // Beside control characters these are the line separator, zero-width space, object replacement
    // character, text variation selector, em space and no-break space, all hard to see or tell
    // apart in a dump.
    return code < 0x20 || code == 0x2028 || code == 0x200B || code == 0xFFFC || code == 0xFE0E || code == 0x2003
        || code == 0xA0;
}

// Appends `text` with its quotes, backslashes and invisible characters
// escaped, the stretches between them whole.
void appendEscaped(QString& out, QStringView text)
{
    static constexpr char16_t hexDigits[] = u"0123456789ABCDEF";
    // Start of the stretch not yet copied; moving it past an escaped character is what keeps the
    // raw one out of the dump.
    const QChar* plain = text.begin();
    for (const QChar* at = text.begin(); at != text.end(); ++at) {
        const QChar c = *at;
        if (!needsEscape(c))
            continue;
        out += QStringView(plain, at);
        plain = at + 1;
        if (c == u'"' || c == u'\\') {
            const char16_t escape[] = {u'\\', c.unicode()};
            out += QStringView(escape, 2);
        } else if (c == u'\t') {
            out += u"\\t";
        } else {
            const char16_t code = c.unicode();
            // Four hex digits whatever the value: a no-break space, 0xA0, ends in 00A0.
            const char16_t escape[] = {u'\\', u'u', hexDigits[code >> 12], hexDigits[(code >> 8) & 0xF],
                                       hexDigits[(code >> 4) & 0xF], hexDigits[code & 0xF]};
            out += QStringView(escape, 6);
        }
    }
    // The loop copies a stretch only on meeting an escape, so the last one is still due.
    out += QStringView(plain, text.end());
}

QString escaped(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 4);
    appendEscaped(out, text);
    return out;
}

// The tests run in order, so centre wins over the rest. Plain AlignLeft reads as natural, since Qt
// mirrors it in right-to-left text; AlignAbsolute is what makes it a fixed left.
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

template<typename Numbers>
void appendNumbers(QString& out, const Numbers& values)
{
    out += u'[';
    for (auto value = values.begin(); value != values.end(); ++value) {
        if (value != values.begin())
            out += u',';
        appendNumber(out, double(*value));
    }
    out += u']';
}

QString numbersText(const std::vector<double>& values)
{
    QString text;
    appendNumbers(text, values);
    return text;
}

QString setText(const QSet<double>& bars)
{
    // A QSet has no fixed order, so the values are sorted to make equal sets read alike.
    std::vector<double> sorted(bars.begin(), bars.end());
    std::sort(sorted.begin(), sorted.end());
    return numbersText(sorted);
}

// A row, and with the header row its table's geometry.
void appendTableRow(QString& out, const TableRow& row)
{
    out += u"tableRow(";
    appendNumber(out, row.index);
    out += u" cells=";
    appendNumbers(out, row.cellStarts);
    out += u" natural=";
    appendNumbers(out, row.cellNatural);
    out += u')';
    // Later rows stop here, so the geometry they share is written once for the table.
    if (row.index > 0)
        return;
    QStringList alignments;
    for (Qt::Alignment alignment : row.geometry->alignments)
        alignments.append(alignmentName(alignment));
    out += QStringLiteral(" table(align=[%1] natural=%2 minimum=%3 rows=%4%5)")
               .arg(alignments.join(u','), numbersText(row.geometry->natural), numbersText(row.geometry->minimum))
               .arg(row.geometry->rowCount)
               .arg(row.geometry->centered ? QStringLiteral(" centered") : QString());
}

// Code without a language is written code(-), and a kind that matches none of the tests reads as
// plain.
void appendKind(QString& out, const BlockDecoration::Kind& kind)
{
    if (const auto* code = std::get_if<BlockDecoration::Code>(&kind))
        out += QStringLiteral("code(%1)").arg(code->language.value_or(QStringLiteral("-")));
    else if (const auto* underline = std::get_if<BlockDecoration::Underline>(&kind))
        out += QStringLiteral("underline(%1)").arg(underline->level);
    else if (const auto* row = std::get_if<BlockDecoration::TableRow>(&kind))
        appendTableRow(out, *row->row);
    else if (std::holds_alternative<BlockDecoration::Rule>(kind))
        out += u"rule";
    else
        out += u"plain";
}

// A block in no group gives a dash. Otherwise the links are joined in the order chain() gives
// them, as in list(bullet,3)>item(x)>quote; a link that is neither list nor item reads as quote.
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
void appendDecoration(QString& out, const BlockDecoration& decoration)
{
    appendKind(out, decoration.kind);
    out += u" indent=";
    appendNumber(out, decoration.indent);
    if (!decoration.bars.empty())
        out += QStringLiteral(" bars=") + numbersText(decoration.bars) + QStringLiteral(" above=")
            + setText(decoration.barsAbove) + QStringLiteral(" below=") + setText(decoration.barsBelow);
    // The first test asks whether there is a task at all, the second for its value: no task writes
    // nothing, a false one unchecked.
    if (decoration.task)
        out += *decoration.task ? u" task=checked" : u" task=unchecked";
    if (decoration.hasInlineCode)
        out += u" inlineCode";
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
    // Only right tabs are told apart, as in R300; centre and delimiter tabs read as L too.
    for (const QTextOption::Tab& tab : format.tabPositions())
        tabs.append((tab.type == QTextOption::RightTab ? QStringLiteral("R") : QStringLiteral("L")) + number(tab.position));
    if (!tabs.isEmpty())
        text += QStringLiteral(" tabs=") + tabs.join(u',');
    return text;
}

// The object type tells which kind of pointer the property holds. A formula whose pointer is null
// still writes an empty formula, while text without a picture gives nothing.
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

// The text of a format with the address of its link left out: `linkAt` is
// where the address goes, none for a format without a link.
struct FormatText {
    QString text;
    qsizetype linkAt = -1;
};

// Parts may only be added at the end: linkAt is a position in the text built so far, and anything
// put in before it later would make it wrong.
FormatText charFormatText(const QTextCharFormat& format)
{
    // Written part by part into one string.
    const QFont font = format.font();
    QString text = font.family();
    text += u' ';
    // Dividing undoes the factor from page pixels to points, so sizes read in page pixels.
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
    qsizetype linkAt = -1;
    if (format.isAnchor()) {
        text += u" link=";
        linkAt = text.size();
    }
    if (format.hasProperty(TextProperty::shadowColor)) {
        text += u" glow=";
        text += format.colorProperty(TextProperty::shadowColor).name(QColor::HexArgb);
        text += u'/';
        text += number(format.doubleProperty(TextProperty::shadowBlur));
    }
    text += attachmentText(format);
    return {text, linkAt};
}

}  // namespace

// Returns a string that shares its characters with m_paragraph. A caller that keeps it makes the
// next call allocate afresh, but the text it holds does not change.
QString RenderDump::paragraph(const QTextBlock& block)
{
    // Written into the room the paragraph before took, once its caller has
    // let that go.
    QString& dump = m_paragraph;
    // Unlike clear(), resize(0) keeps the allocated room.
    dump.resize(0);
    // The paragraph's text, read once: each run's text is a part of it.
    const QString text = block.text();
    dump += u'"';
    appendEscaped(dump, text);
    dump += u"\"\n  block ";
    if (const BlockDecoration* decoration = blockDecoration(block)) {
        appendDecoration(dump, *decoration);
        dump += u" group=";
        dump += groupText(decoration->group.get());
    } else {
        dump += u"none";
    }
    if (const FloatPicture* picture = floatPicture(block)) {
        dump += u" float(gap=";
        appendNumber(dump, picture->gap);
        dump += u')';
    }
    dump += u"\n  style ";
    dump += styleText(block);
    dump += u'\n';
    // Opens a run's line as far as the space after its quoted text; the caller adds the format and
    // the line feed.
    const auto openRun = [&](int start, int length) {
        dump += u"  run \"";
        appendEscaped(dump, QStringView(text).sliced(start, length));
        dump += u"\" ";
    };
    const QList<QTextLayout::FormatRange>& overlays = laidOverFormats(block);
    const std::vector<LinkSpan>& links = linkSpans(block);
    // Asked once: a block finds its position in the document's tree of blocks.
    const int blockStart = block.position();
    for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
        const QTextFragment piece = fragment.fragment();
        // This refers into m_formats, so nothing may be inserted there until this fragment's
        // stretches are written; the code below adds only to m_overlayFormats.
        const FormatParts& parts = formatParts(piece);
        // Fragments are placed in the document, overlays in the block: a piece at 104 in a block
        // at 100 starts at 4.
        forEachStretch(overlays, piece.position() - blockStart, piece.length(),
                       [&](int at, int length, const QTextLayout::FormatRange* overlay) {
                           // A laid-over format stands in for the run's own in the dump, even
                           // inside a link.
                           if (overlay || !parts.isLink) {
                               openRun(at, length);
                               dump += overlay ? overlayFormatText(overlay->format) : parts.text;
                               dump += u'\n';
                               return;
                           }
                           // Neighbouring links of one style can share a fragment, as the address
                           // is no part of the format; cutting by span gives each its own line.
                           forEachStretch(links, at, length, [&](int from, int stretch, const LinkSpan* link) {
                               openRun(from, stretch);
                               dump += parts.text;
                               // A stretch no span covers keeps link= with nothing after it.
                               if (link)
                                   dump += link->address;
                               dump += parts.afterLink;
                               dump += u'\n';
                           });
                       });
    }
    return dump;
}

const QString& RenderDump::overlayFormatText(const QTextCharFormat& format)
{
    // These formats come with no document index, so they are compared by value, one by one.
    auto kept = std::find_if(m_overlayFormats.begin(), m_overlayFormats.end(),
                             [&format](const auto& known) { return known.first == format; });
    if (kept == m_overlayFormats.end()) {
        m_overlayFormats.emplace_back(format, charFormatText(format).text);
        kept = m_overlayFormats.end() - 1;
    }
    return kept->second;
}

const RenderDump::FormatParts& RenderDump::formatParts(const QTextFragment& fragment)
{
    if (const auto found = m_formats.constFind(fragment.charFormatIndex()); found != m_formats.cend())
        return *found;
    const FormatText made = charFormatText(fragment.charFormat());
    // A link's text is cut at linkAt, so the first part ends in link= and the second starts with
    // what follows the address. Without a link, afterLink stays empty.
    FormatParts parts;
    if (made.linkAt < 0)
        parts.text = made.text;
    else
        parts = {made.text.first(made.linkAt), made.text.sliced(made.linkAt), true};
    return *m_formats.insert(fragment.charFormatIndex(), std::move(parts));
}

const QString& RenderDump::styleText(const QTextBlock& block)
{
    auto found = m_styles.find(block.blockFormatIndex());
    if (found == m_styles.end())
        found = m_styles.insert(block.blockFormatIndex(), blockFormatText(block.blockFormat()));
    return *found;
}

// Keyed by address, so groups must outlive this object: a new group at a freed address would get
// the old text. Null is a key too and gives the dash.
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
    // Each returned dump is let go at the end of its statement, so the next block writes into the
    // same room.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        text += dump.paragraph(block);
    return text;
}

}  // namespace verrin
