/*
 * Turns a node tree into one line of text by a recursive walk. The two functions at the end each
 * start a fresh Writer, which appends to a single string. Its node method picks the write overload
 * for the case a node holds, and that overload opens a parenthesis, writes its fields and closes
 * it, calling back into node, list or lists for children. The small helpers above the class format
 * single values. The fields of a case come out in a fixed order, so equal trees give equal text
 * and a changed order changes the output.
 */
#include "math/NodeText.h"

#include <QStringList>

namespace verrin::math {

namespace {

QString name(Kind kind)
{
    // The enumerator's number is the index, so the words must stand in the order in which Kind
    // declares its values. A new enumerator needs a word here, or the lookup reads past the array.
    // The same holds for the three tables below.
    static const char* const names[] = {"ord", "op", "bin", "rel", "open", "close", "punct", "inner"};
    return QString::fromLatin1(names[int(kind)]);
}

QString name(Style style)
{
    static const char* const names[] = {"display", "text", "script", "scriptScript"};
    return QString::fromLatin1(names[int(style)]);
}

QString name(TextFont font)
{
    static const char* const names[] = {"roman", "bold", "italic", "boldItalic", "sans", "mono"};
    return QString::fromLatin1(names[int(font)]);
}

QString name(MathTable::Align align)
{
    static const char* const names[] = {"left", "center", "right"};
    return QString::fromLatin1(names[int(align)]);
}

QString boolean(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Six significant digits, and "0" for negative zero.
QString number(double value)
{
    // Negative zero compares equal to 0, so this test catches it before QString::number can print
    // "-0". Other values are rounded: 1.0 / 18 comes out as 0.0555556.
    return value == 0 ? QStringLiteral("0") : QString::number(value, 'g', 6);
}

// Quoted; quotes and backslashes escaped, and every scalar that would not
// show as itself (controls, marks, separators, format characters, white
// space other than the space) written as \u{XXXX}.
QString quoted(const QString& text)
{
    QString result = QStringLiteral("\"");
    // Walks whole code points rather than UTF-16 units, so a character outside the basic plane is
    // classified and written once, not as two surrogates.
    for (const char32_t c : text.toUcs4()) {
        const QChar::Category category = QChar::category(c);
        const bool hidden = category == QChar::Other_Control || category == QChar::Other_Format
            || category == QChar::Other_Surrogate || category == QChar::Other_NotAssigned
            || category == QChar::Mark_NonSpacing || category == QChar::Mark_SpacingCombining
            || category == QChar::Mark_Enclosing || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph || (category == QChar::Separator_Space && c != U' ');
        // The padding in the branch below sets a minimum of four hex digits, so five-digit code
        // points keep all of theirs.
        if (c == U'"' || c == U'\\')
            result += QLatin1Char('\\') + QChar(c);
        else if (hidden)
            result += QStringLiteral("\\u{") + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0')
                + QLatin1Char('}');
        else
            result += QString::fromUcs4(&c, 1);
    }
    return result + QLatin1Char('"');
}

// The alpha is written even when it is 1, so a colour has four numbers in every case, for instance
// rgba(1 0.501961 0 1).
QString color(const RGBA& rgba)
{
    return QStringLiteral("rgba(%1 %2 %3 %4)")
        .arg(number(rgba.red), number(rgba.green), number(rgba.blue), number(rgba.alpha));
}

// The bare word none cannot be confused with a text that reads "none", because a present text is
// put in quotes.
QString optionalText(const std::optional<QString>& text)
{
    return text ? quoted(*text) : QStringLiteral("none");
}

// Collects the output of one walk in text. Each field helper writes the space in front of itself,
// so a write overload needs no separators of its own except before a direct call to node or lists.
// Every open must be matched by a close.
class Writer {
public:
    QString text;

    void list(const NodeList& nodes)
    {
        text += QLatin1Char('[');
        for (size_t k = 0; k < nodes.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(' ');
            node(nodes[k]);
        }
        text += QLatin1Char(']');
    }
    // Adds one more level of brackets around list: two lists, the second of them empty, give
    // [[...] []].
    void lists(const std::vector<NodeList>& lists)
    {
        text += QLatin1Char('[');
        for (size_t k = 0; k < lists.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(' ');
            list(lists[k]);
        }
        text += QLatin1Char(']');
    }
    void node(const Node& node)
    {
        // The overload is chosen at compile time for each case of the variant, so a case added to
        // Node without a matching write does not compile.
        std::visit([this](const auto& payload) { write(payload); }, node.value());
    }

private:
    void open(const char* caseName) { text += QLatin1Char('(') + QString::fromLatin1(caseName); }
    void close() { text += QLatin1Char(')'); }
    void field(const QString& value) { text += QLatin1Char(' ') + value; }
    void field(const char* fieldName, const QString& value)
    {
        text += QLatin1Char(' ') + QString::fromLatin1(fieldName) + QLatin1Char('=') + value;
    }
    void listField(const NodeList& nodes)
    {
        text += QLatin1Char(' ');
        list(nodes);
    }
    // An absent list leaves no trace, while a list that is present but empty is written, as in
    // sup=[]. The two states therefore stay apart in the text.
    void listField(const char* fieldName, const std::optional<NodeList>& nodes)
    {
        if (!nodes)
            return;
        text += QLatin1Char(' ') + QString::fromLatin1(fieldName) + QLatin1Char('=');
        list(*nodes);
    }
    void textField(const char* fieldName, const std::optional<QString>& value)
    {
        if (value)
            field(fieldName, quoted(*value));
    }
    void bodyOnly(const char* caseName, const NodeList& body)
    {
        open(caseName);
        listField(body);
        close();
    }

    void write(const Node::Char& c)
    {
        open("char");
        field(quoted(c.text));
        field(name(c.kind));
        close();
    }
    void write(const Node::Op& op)
    {
        open("op");
        field(quoted(op.text));
        field("word", boolean(op.word));
        // Three states are kept apart: no field when the operator has no explicit setting,
        // limits=true and limits=false. The parser sets them from \limits and \nolimits and
        // removes the setting on \displaylimits.
        if (op.limits)
            field("limits", boolean(*op.limits));
        close();
    }
    void write(const Node::Group& group)
    {
        open("group");
        field(name(group.kind));
        listField(group.body);
        close();
    }
    void write(const Node::Scripts& scripts)
    {
        open("scripts");
        // The base is a single node, not a list, so it stands without brackets: (scripts (char "x"
        // ord) sup=[(char "2" ord)]).
        text += QLatin1Char(' ');
        node(scripts.base);
        listField("sup", scripts.sup);
        listField("sub", scripts.sub);
        close();
    }
    void write(const Node::Fraction& fraction)
    {
        open("fraction");
        listField(fraction.num);
        listField(fraction.den);
        // The numerator and denominator are told apart by position alone, numerator first. The
        // rule flag is written in both states; style and the two delimiters appear only when set.
        field("rule", boolean(fraction.rule));
        if (fraction.style)
            field("style", name(*fraction.style));
        textField("left", fraction.left);
        textField("right", fraction.right);
        close();
    }
    void write(const Node::Radical& radical)
    {
        open("radical");
        listField(radical.body);
        listField("degree", radical.degree);
        close();
    }
    void write(const Node::Delimited& delimited)
    {
        open("delimited");
        textField("left", delimited.left);
        text += QLatin1Char(' ');
        lists(delimited.parts);
        // An absent middle is written as none instead of being skipped, so the entries keep their
        // positions in the list.
        QStringList middles;
        for (const std::optional<QString>& middle : delimited.middles)
            middles += optionalText(middle);
        field(QLatin1Char('[') + middles.join(QLatin1Char(' ')) + QLatin1Char(']'));
        textField("right", delimited.right);
        close();
    }
    void write(const Node::Big& big)
    {
        open("big");
        textField("delimiter", big.delimiter);
        field(name(big.kind));
        field(QString::number(big.size));
        close();
    }
    void write(const Node::Accent& accent)
    {
        open("accent");
        field(quoted(accent.text));
        listField(accent.body);
        field("stretchy", boolean(accent.stretchy));
        close();
    }
    void write(const Node::Overline& overline) { bodyOnly("overline", overline.body); }
    void write(const Node::Underline& underline) { bodyOnly("underline", underline.body); }
    void write(const Node::Wide& wide)
    {
        open("wide");
        field(quoted(wide.text));
        listField(wide.body);
        field("over", boolean(wide.over));
        close();
    }
    void write(const Node::Stack& stack)
    {
        open("stack");
        listField(stack.base);
        listField("over", stack.over);
        listField("under", stack.under);
        field(name(stack.kind));
        close();
    }
    void write(const Node::Arrow& arrow)
    {
        open("arrow");
        field(quoted(arrow.text));
        listField("over", arrow.over);
        listField("under", arrow.under);
        close();
    }
    // Rows hold cells and cells hold nodes, so the rows field nests three levels of brackets: one
    // row of two empty cells is [[[] []]]. The parameter hides the method called node inside this
    // body.
    void write(const Node::Table& node)
    {
        const MathTable& table = node.table;
        open("table");
        text += QStringLiteral(" [");
        for (size_t k = 0; k < table.rows.size(); ++k) {
            if (k > 0)
                text += QLatin1Char(' ');
            lists(table.rows[k]);
        }
        text += QLatin1Char(']');
        QStringList align;
        for (const MathTable::Align column : table.align)
            align += name(column);
        field("align", QLatin1Char('[') + align.join(QLatin1Char(' ')) + QLatin1Char(']'));
        // From here to rowLines the fields are written even when false, zero or empty, so two
        // tables can be compared field by field. Only the delimiters may be missing.
        field("pairs", boolean(table.pairs));
        field("style", name(table.style));
        field("columnGap", number(table.columnGap));
        field("rowGap", number(table.rowGap));
        field("stretch", number(table.stretch));
        field("columnLines", lines(table.columnLines));
        field("rowLines", lines(table.rowLines));
        textField("left", table.left);
        textField("right", table.right);
        close();
    }
    // A std::set iterates in ascending order without duplicates, so the result does not depend on
    // the order of insertion. Boundaries 2 and 0 give [0 2], and an empty set gives [].
    static QString lines(const std::set<int>& boundaries)
    {
        QStringList numbers;
        for (const int boundary : boundaries)
            numbers += QString::number(boundary);
        return QLatin1Char('[') + numbers.join(QLatin1Char(' ')) + QLatin1Char(']');
    }
    void write(const Node::Space& space)
    {
        open("space");
        field(number(space.width));
        close();
    }
    void write(const Node::StyleSwitch& style)
    {
        open("style");
        field(name(style.style));
        close();
    }
    void write(const Node::Color& node)
    {
        open("color");
        // This calls the free function color above; the field of the same name is reached through
        // node.
        field(color(node.color));
        listField(node.body);
        close();
    }
    void write(const Node::ColorBox& node)
    {
        open("colorBox");
        field(color(node.color));
        listField(node.body);
        close();
    }
    void write(const Node::Text& node)
    {
        open("text");
        field(quoted(node.text));
        field(name(node.font));
        close();
    }
    void write(const Node::Boxed& boxed) { bodyOnly("boxed", boxed.body); }
    void write(const Node::Phantom& phantom)
    {
        open("phantom");
        listField(phantom.body);
        field("width", boolean(phantom.width));
        field("height", boolean(phantom.height));
        close();
    }
    void write(const Node::Smash& smash) { bodyOnly("smash", smash.body); }
    void write(const Node::Lap& lap)
    {
        open("lap");
        listField(lap.body);
        // Uses the same left, center and right words as table columns, since both hold a
        // MathTable::Align.
        field(name(lap.align));
        close();
    }
    void write(const Node::Cancel& cancel)
    {
        open("cancel");
        listField(cancel.body);
        field("up", boolean(cancel.up));
        field("down", boolean(cancel.down));
        close();
    }
    void write(const Node::Negated& negated)
    {
        open("negated");
        text += QLatin1Char(' ');
        // Like the base of scripts, this is one node and gets no list brackets.
        node(negated.node);
        close();
    }
    void write(const Node::Rule& rule)
    {
        open("rule");
        // The three numbers carry no names, so their order of width, height, raise is part of the
        // format.
        field(number(rule.width));
        field(number(rule.height));
        field(number(rule.raise));
        close();
    }
    void write(const Node::Sized& sized)
    {
        open("sized");
        field(number(sized.factor));
        listField(sized.body);
        close();
    }
    void write(const Node::Raised& raised)
    {
        open("raised");
        field(number(raised.amount));
        listField(raised.body);
        close();
    }
    void write(const Node::Centered& centered) { bodyOnly("centered", centered.body); }
    void write(const Node::Choice& choice)
    {
        open("choice");
        text += QLatin1Char(' ');
        lists(choice.choices);
        close();
    }
    void write(const Node::Reflected& reflected) { bodyOnly("reflected", reflected.body); }
    void write(const Node::FramedColorBox& box)
    {
        open("framedColorBox");
        // Both colours are unnamed and look alike in the text; the frame comes first, then the
        // background.
        field(color(box.frame));
        field(color(box.background));
        listField(box.body);
        close();
    }
    void write(const Node::Segment& segment)
    {
        open("segment");
        listField(segment.body);
        field("over", boolean(segment.over));
        close();
    }
    void write(const Node::Phase& phase) { bodyOnly("phase", phase.body); }
    void write(const Node::ActuarialAngle& angle) { bodyOnly("actuarialAngle", angle.body); }
    void write(const Node::Error& error)
    {
        open("error");
        field(quoted(error.text));
        close();
    }
};

}  // namespace

QString nodeText(const Node& node)
{
    Writer writer;
    writer.node(node);
    return writer.text;
}

// The outer brackets belong to the result, so an empty list gives [] and not an empty string.
QString nodeListText(const NodeList& list)
{
    Writer writer;
    writer.list(list);
    return writer.text;
}

}  // namespace verrin::math
