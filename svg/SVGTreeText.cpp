/*
 * Writes a parsed picture as indented plain text: a header with sizes and sheet counts, a summary
 * of the animations, a block per element, and last the work spent. treeText() hands the picture to
 * a Writer, which walks the tree depth first and cascades each element's style from its parent's,
 * so a style is computed once and passed down. Beneath an element stand its animated values and
 * the style properties that differ from its parent, which styleDifferences() collects. The small
 * functions at the top each turn one kind of value into text, and styleDifferences() picks one for
 * each property. One budget and one list of open ancestors are shared by the whole walk.
 */
#include "svg/SVGTreeText.h"

#include "svg/Numbers.h"

#include <QStringList>

namespace verrin::svg {

namespace {

QString quoted(QStringView text)
{
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == u'"' || c == u'\\')
            out += u'\\' + QString(c);
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c.unicode() < 0x20)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out + u'"';
}

QString number(double value)
{
    return formatShort(value);
}

// Scales the channels by 255, so a red of 1 is written as 255. Alpha is added after a slash only
// when it is not exactly 1.
QString color(const RGBA& rgba)
{
    QString text = QStringLiteral("rgb(%1 %2 %3").arg(number(rgba.r * 255), number(rgba.g * 255), number(rgba.b * 255));
    if (rgba.a != 1)
        text += QStringLiteral(" / %1").arg(number(rgba.a));
    return text + u')';
}

// A server's fallback is itself a paint, so it is written by recursion after the reference,
// separated by a space.
QString paint(const Paint& value)
{
    switch (value.kind()) {
    case Paint::Kind::color:
        return color(value.rgba());
    case Paint::Kind::server:
        return u"url(#"_qs + value.serverID() + u')' + (value.fallback() ? u' ' + paint(*value.fallback()) : QString());
    case Paint::Kind::none:
        return QStringLiteral("none");
    case Paint::Kind::currentColor:
        return QStringLiteral("currentColor");
    case Paint::Kind::contextFill:
        return QStringLiteral("context-fill");
    case Paint::Kind::contextStroke:
        return QStringLiteral("context-stroke");
    }
    // Reached only by a value outside the cases above, each of which returns.
    return {};
}

// Writes the main value with its unit, user units bare, then adds the separate percent and em
// parts if either is non-zero. A value of 10 user units with percent 50 and em 0 becomes calc(10 +
// 50% + 0em).
QString length(const Length& value)
{
    QString text = number(value.value);
    switch (value.unit) {
    case Length::Unit::user:
        break;
    case Length::Unit::percent:
        text += u'%';
        break;
    case Length::Unit::em:
        text += QStringLiteral("em");
        break;
    case Length::Unit::ex:
        text += QStringLiteral("ex");
        break;
    }
    // Both extra parts must be zero for the short form; if just one is set, the other is still
    // written as 0.
    if (value.percent == 0 && value.em == 0)
        return text;
    return QStringLiteral("calc(%1 + %2% + %3em)").arg(text, number(value.percent), number(value.em));
}

QString flag(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Present text is quoted, so a value that reads none stays distinct from a missing one, which is
// written bare.
QString optionalText(const std::optional<QString>& value)
{
    return value ? quoted(*value) : QStringLiteral("none");
}

// The leading # does here what quotes do in optionalText(): an element whose id is none still
// differs from no reference.
QString optionalID(const std::optional<QString>& value)
{
    return value ? u'#' + *value : QStringLiteral("none");
}

QString fillRule(Qt::FillRule rule)
{
    return rule == Qt::OddEvenFill ? QStringLiteral("evenodd") : QStringLiteral("nonzero");
}

// QMap iterates in key order, so equal maps give equal text whatever the order of insertion. An
// empty map gives a bare pair of braces.
QString map(const QMap<QString, QString>& entries)
{
    QStringList list;
    for (auto entry = entries.begin(); entry != entries.end(); ++entry)
        list.push_back(entry.key() + u": "_qs + quoted(entry.value()));
    return u'{' + list.join(QStringLiteral(", ")) + u'}';
}

QString blendMode(const std::optional<Style::BlendMode>& mode)
{
    // Indexed by the enumerator's integer value, so the names must stay in the order of
    // Style::BlendMode, and a new mode needs its name at the matching place. No mode at all is
    // written as normal.
    static const char* const names[] = {"multiply", "screen", "overlay", "darken", "lighten", "color-dodge",
                                        "color-burn", "hard-light", "soft-light", "difference", "exclusion",
                                        "hue", "saturation", "color", "luminosity", "plus-lighter"};
    return mode ? QString::fromLatin1(names[int(*mode)]) : QStringLiteral("normal");
}

QString paintOrder(const std::array<Style::PaintStep, 3>& steps)
{
    QStringList words;
    for (Style::PaintStep step : steps)
        words.push_back(step == Style::PaintStep::fill     ? QStringLiteral("fill")
                            : step == Style::PaintStep::stroke ? QStringLiteral("stroke")
                                                               : QStringLiteral("markers"));
    return words.join(u' ');
}

QString dashes(const std::vector<Length>& list)
{
    if (list.empty())
        return QStringLiteral("none");
    QStringList words;
    for (const Length& dash : list)
        words.push_back(length(dash));
    return words.join(u' ');
}

QString lineCap(Qt::PenCapStyle cap)
{
    return cap == Qt::RoundCap ? QStringLiteral("round") : cap == Qt::SquareCap ? QStringLiteral("square") : QStringLiteral("butt");
}

// Every join other than round and bevel is written as miter, which covers both of Qt's miter
// variants.
QString lineJoin(Qt::PenJoinStyle join)
{
    return join == Qt::RoundJoin ? QStringLiteral("round") : join == Qt::BevelJoin ? QStringLiteral("bevel") : QStringLiteral("miter");
}

QString textAnchor(Style::TextAnchor anchor)
{
    return anchor == Style::TextAnchor::middle ? QStringLiteral("middle")
        : anchor == Style::TextAnchor::end     ? QStringLiteral("end")
                                               : QStringLiteral("start");
}

QString baseline(Style::Baseline value)
{
    return value == Style::Baseline::middle    ? QStringLiteral("middle")
        : value == Style::Baseline::hanging ? QStringLiteral("hanging")
                                               : QStringLiteral("auto");
}

// Keeps three states apart: unset, true and false.
QString upright(const std::optional<bool>& value)
{
    return value ? flag(*value) : QStringLiteral("none");
}

// Tests for just the four XML white space characters, so a no-break space counts as text. Empty
// text passes as space only.
bool isXMLSpaceOnly(const QString& text)
{
    for (QChar c : text)
        if (c != u' ' && c != u'\t' && c != u'\n' && c != u'\r')
            return false;
    return true;
}

// Holds the picture by reference, so the picture must outlive the writer. Output and budget
// accumulate in members, so a writer serves one run.
class Writer {
public:
    explicit Writer(const SVGImage& image) : m_image(image), m_budget(SVGImage::drawingBudget) {}

    QString run()
    {
        const StyleSheet& sheet = m_image.sheet();
        m_out += QStringLiteral("size: %1 x %2\n").arg(number(m_image.size().width()), number(m_image.size().height()));
        m_out += u"own size: "_qs + flag(m_image.hasOwnSize()) + u'\n';
        m_out += u"wide gamut: "_qs + flag(m_image.wideGamut()) + u'\n';
        m_out += QStringLiteral("sheet: %1 rules, %2 keyframes sets, %3 font faces, %4 scheme\n")
                     .arg(sheet.rules().size())
                     .arg(sheet.keyframes().size())
                     .arg(sheet.fontFaces().size())
                     .arg(sheet.scheme() == StyleSheet::Scheme::dark ? QStringLiteral("dark") : QStringLiteral("light"));
        animationLines();
        // The root has no parent, so it is compared with a default style and lists whatever
        // departs from that.
        const Style initial;
        element(m_image.root(), initial, 0);
        // Must follow the walk, because the cascades in element() are what spend this budget.
        m_out += QStringLiteral("budget: %1 of %2\n").arg(m_budget.spent()).arg(m_budget.limit());
        return m_out;
    }

private:
    void animationLines()
    {
        const AnimationSet& animations = m_image.animations();
        // Reached bounds are reported even when no animation is left, so both must be empty for
        // the summary to be skipped.
        if (animations.isEmpty() && animations.boundsReached.isEmpty())
            return;
        const std::optional<double> duration = animations.duration();
        m_out += QStringLiteral("animations: %1 SMIL, %2 CSS, duration %3\n")
                     .arg(animations.animations.size())
                     .arg(animations.css.size())
                     .arg(duration ? number(*duration) : QStringLiteral("none"));
        if (!animations.boundsReached.isEmpty())
            m_out += u"bounds reached: "_qs + animations.boundsReached.join(u", "_qs) + u'\n';
    }

    // Each entry starts with a space, so the list can directly follow a name or mark, and an empty
    // list adds nothing.
    static QString attributeList(const Attributes& attributes)
    {
        QString list;
        for (const auto& [name, value] : attributes)
            list += u' ' + name + u'=' + quoted(value);
        return list;
    }

    // Writes one element and, by recursion, its content, two spaces deeper per level. Lines marked
    // ~ hold animated values, the line marked = the style differences.
    void element(const Element& node, const Style& parent, int depth)
    {
        const QString indent(2 * depth, u' ');
        m_out += indent + u'<' + node.name() + QStringLiteral(" #") + QString::number(node.serial())
            + attributeList(node.attributes()) + QStringLiteral(">\n");
        if (!node.animated().isEmpty())
            m_out += indent + QStringLiteral("  ~") + attributeList(node.animated()) + u'\n';
        if (!node.animatedStyle().isEmpty())
            m_out += indent + QStringLiteral("  ~ style") + attributeList(node.animatedStyle()) + u'\n';
        // At this point m_ancestors runs from the root to the parent and does not yet include the
        // node itself.
        const Style style = Style::cascade(node, parent, m_image.sheet(), m_ancestors, m_budget);
        const QString differences = styleDifferences(style, parent);
        if (!differences.isEmpty())
            m_out += indent + QStringLiteral("  = ") + differences + u'\n';
        // Pushed only after the node's own cascade and popped after its content, so each child is
        // cascaded with its parent last in the list, and siblings never see each other there.
        m_ancestors.push_back(node);
        // Goes through the content rather than the children, which keeps text and child elements
        // in their mixed order; an entry that is not text holds an index into children(). Text
        // made of white space alone is dropped, other text is kept untrimmed.
        for (const Element::Content& entry : node.content()) {
            if (!entry.isText())
                element(node.children()[size_t(entry.child)], style, depth + 1);
            else if (!isXMLSpaceOnly(entry.text))
                m_out += indent + QStringLiteral("  ") + quoted(entry.text) + u'\n';
        }
        m_ancestors.pop_back();
    }

    const SVGImage& m_image;
    Budget m_budget;
    std::vector<Element> m_ancestors;
    QString m_out;
};

}  // namespace

// Compares with the parent, not with the initial values: an opacity of 1 under a parent of 0.5 is
// listed, while 0.5 under 0.5 is not. Equal styles give an empty string, which element() uses to
// leave out the line.
QString styleDifferences(const Style& style, const Style& parent)
{
    QStringList list;
    // Needs only == from a property's type, and formats a value only when it differs. The writer
    // is passed as a deduced argument, so it must be a single function; an overloaded name would
    // not compile here.
    const auto field = [&](const char* name, const auto& value, const auto& parentValue, auto write) {
        if (!(value == parentValue))
            list.push_back(QString::fromLatin1(name) + u": "_qs + write(value));
    };
    // The order of these calls is the order in the text. A property added to Style shows up only
    // once it has a call here.
    field("fill", style.fill, parent.fill, paint);
    field("fillOpacity", style.fillOpacity, parent.fillOpacity, number);
    field("fillRule", style.fillRule, parent.fillRule, fillRule);
    field("stroke", style.stroke, parent.stroke, paint);
    field("strokeWidth", style.strokeWidth, parent.strokeWidth, length);
    field("strokeOpacity", style.strokeOpacity, parent.strokeOpacity, number);
    field("lineCap", style.lineCap, parent.lineCap, lineCap);
    field("lineJoin", style.lineJoin, parent.lineJoin, lineJoin);
    field("miterLimit", style.miterLimit, parent.miterLimit, number);
    field("dashes", style.dashes, parent.dashes, dashes);
    field("dashOffset", style.dashOffset, parent.dashOffset, length);
    field("color", style.color, parent.color, color);
    field("fontFamily", style.fontFamily, parent.fontFamily, quoted);
    field("fontSize", style.fontSize, parent.fontSize, number);
    field("bold", style.bold, parent.bold, flag);
    field("italic", style.italic, parent.italic, flag);
    field("textAnchor", style.textAnchor, parent.textAnchor, textAnchor);
    field("baseline", style.baseline, parent.baseline, baseline);
    field("letterSpacing", style.letterSpacing, parent.letterSpacing, number);
    field("wordSpacing", style.wordSpacing, parent.wordSpacing, number);
    field("visible", style.visible, parent.visible, flag);
    field("clipRule", style.clipRule, parent.clipRule, fillRule);
    field("rightToLeft", style.rightToLeft, parent.rightToLeft, flag);
    field("vertical", style.vertical, parent.vertical, flag);
    field("upright", style.upright, parent.upright, upright);
    field("underline", style.underline, parent.underline, flag);
    field("overline", style.overline, parent.overline, flag);
    field("lineThrough", style.lineThrough, parent.lineThrough, flag);
    field("markerStart", style.markerStart, parent.markerStart, optionalID);
    field("markerMid", style.markerMid, parent.markerMid, optionalID);
    field("markerEnd", style.markerEnd, parent.markerEnd, optionalID);
    field("paintOrder", style.paintOrder, parent.paintOrder, paintOrder);
    field("filtersInLinearRGB", style.filtersInLinearRGB, parent.filtersInLinearRGB, flag);
    field("custom", style.custom, parent.custom, map);
    field("opacity", style.opacity, parent.opacity, number);
    field("displayed", style.displayed, parent.displayed, flag);
    field("clipPath", style.clipPath, parent.clipPath, optionalID);
    field("clipShape", style.clipShape, parent.clipShape, optionalText);
    field("mask", style.mask, parent.mask, optionalID);
    field("stopColor", style.stopColor, parent.stopColor, color);
    field("stopOpacity", style.stopOpacity, parent.stopOpacity, number);
    field("unicodeBidi", style.unicodeBidi, parent.unicodeBidi, quoted);
    field("baselineShift", style.baselineShift, parent.baselineShift, optionalText);
    field("filter", style.filter, parent.filter, optionalID);
    field("filterFunctions", style.filterFunctions, parent.filterFunctions, optionalText);
    field("cssTransform", style.cssTransform, parent.cssTransform, optionalText);
    field("transformOrigin", style.transformOrigin, parent.transformOrigin, optionalText);
    field("transformBox", style.transformBox, parent.transformBox, optionalText);
    field("floodColor", style.floodColor, parent.floodColor, color);
    field("floodOpacity", style.floodOpacity, parent.floodOpacity, number);
    field("lightingColor", style.lightingColor, parent.lightingColor, color);
    field("blendMode", style.blendMode, parent.blendMode, blendMode);
    field("isolated", style.isolated, parent.isolated, flag);
    field("overflowVisible", style.overflowVisible, parent.overflowVisible, flag);
    field("nonScalingStroke", style.nonScalingStroke, parent.nonScalingStroke, flag);
    field("maskByAlpha", style.maskByAlpha, parent.maskByAlpha, flag);
    field("geometry", style.geometry, parent.geometry, map);
    return list.join(QStringLiteral("; "));
}

// Uses a fresh writer for each call, so output and spent work start from nothing.
QString treeText(const SVGImage& image)
{
    return Writer(image).run();
}

}  // namespace verrin::svg
