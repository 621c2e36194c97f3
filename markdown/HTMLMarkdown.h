#pragma once

// Small text operations on HTML fragments and on the Markdown the program
// writes itself: a forgiving tag scanner, attribute reading, tag removal,
// character references, escaping, and the rules that decide whether something
// that looks like a tag is HTML at all. Every operation is a pure function and
// never fails: malformed input always gives some output.

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <bitset>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace verrin::HTMLMarkdown {

// One tag found by nextTag. Positions refer to the text that was scanned.
struct Tag {
    qsizetype start = 0;  // the "<"
    qsizetype end = 0;    // just after the closing ">" (or "-->"; or the end of the text for an open comment)
    bool closing = false;
    // Lower case; "!" and the name for a declaration ("!doctype"), "!--" for a comment.
    QString name;
    // Everything between the name and the closing ">", leading white space and
    // a trailing "/" included; empty for a comment.
    QStringView attributes;
    // Its place among the known elements (ElementSet), or -1.
    int element = -1;

    bool isComment() const { return name == u"!--"; }
    // Whether it is a tag of `element`, a lower-case name: compared here,
    // without a call, as it is asked for most tags of a page.
    bool is(std::u16string_view element) const
    {
        return std::u16string_view(QStringView(name).utf16(), std::size_t(name.size())) == element;
    }
    bool isDeclarationOrComment() const { return name.startsWith(u'!'); }
};

struct AttributePair {
    QStringView name;
    std::optional<QStringView> value;
};

// Text with "[" written as "&#91;" and \ ` * _ ] < | $ ~ behind a backslash, so
// that it reads as literal text in Markdown. "&" stays: a character reference
// stays one. Works on code points, so a combining mark after "[" changes nothing.
QString escapeMarkdown(QStringView text);
// The same, appended to `target`.
void appendEscapedMarkdown(QString& target, QStringView text);

// Text that will begin a line, with a backslash before a leading # > - + = or
// before the "." or ")" of a leading number.
QString escapeBlockStart(const QString& text);
// Where escapeBlockStart puts its backslash in `text`, or -1.
qsizetype blockStartEscape(QStringView text);

// A link destination in angle brackets, trimmed, with & < > \ made harmless and
// control characters dropped. Empty input gives "<>".
QString angleLinkDestination(QStringView text);

// Numeric references and the six basic named ones (amp, lt, gt, quot, apos,
// nbsp) replaced by their text, in one pass; anything else stays as written.
QString decodeCharacterReferences(const QString& text);

// The length and text of the character reference at `at`, or none.
using ReferenceReader = std::optional<std::pair<qsizetype, QString>> (*)(QStringView text, qsizetype at);

// `text` with every reference that `read` recognises replaced by its text, in
// one pass; returns `text` itself when it holds no "&".
QString replacingReferences(const QString& text, ReferenceReader read);

// The next tag of `text` at or after `from`, or none.
std::optional<Tag> nextTag(QStringView text, qsizetype from = 0);

// The (name, value) pairs of a tag's attribute text, in order.
std::vector<AttributePair> attributePairs(QStringView attributes);

// The value of the first attribute called `name` (lower case), with numeric
// references and all of HTML's named ones decoded, as md4c decodes them in
// text; none when it is missing or has no value.
std::optional<QString> attributeValue(QStringView name, QStringView attributes);
// The same value as written, references left as they stand.
std::optional<QStringView> writtenAttributeValue(QStringView name, QStringView attributes);

// The text without its tags, comments and declarations; references stay.
QString stripTags(QStringView text);

// The number of element names that can count as HTML.
constexpr std::size_t knownElementCount = 133;

// A set of known element names, one bit each: asked about for every tag of a
// page, where hashing the name would cost more than finding it.
class ElementSet {
public:
    ElementSet() = default;
    // Names that are no known element are left out.
    ElementSet(std::initializer_list<QStringView> names);

    bool contains(QStringView name) const;
    bool contains(const Tag& tag) const { return containsElement(tag.element); }
    // Whether it holds the known element at `element` (a Tag's element), false for -1.
    bool containsElement(int element) const { return element >= 0 && m_names.test(std::size_t(element)); }
    void insert(QStringView name);
    qsizetype size() const { return qsizetype(m_names.count()); }
    QStringList names() const;  // in code unit order

    bool operator==(const ElementSet&) const = default;

private:
    std::bitset<knownElementCount> m_names;
};

// Whether a tag counts as HTML: comments and declarations do; of known
// elements, closing tags, void elements, elements closed somewhere in the
// document (`closedElements`) and tags with attributes do.
bool isMarkupTag(const Tag& tag, const ElementSet& closedElements);

// Whether the text holds a tag that counts as HTML, or a tag of an element
// whose end tag is optional.
bool containsMarkupTag(QStringView text, const ElementSet& closedElements);

// The known element names that occur as a closing tag anywhere in the text.
ElementSet closedElementNames(QStringView text);
ElementSet closedElementNames(QByteArrayView utf8);

// All the element names that can count as HTML.
const ElementSet& knownElements();
bool isKnownElement(QStringView name);

// Elements at which the HTML converter ends an open inline code span.
bool isBlockElement(QStringView name);

// Elements whose tags, opening or closing, end the converter's paragraph.
const ElementSet& paragraphElements();

// Elements the converter writes as emphasis (em, i) and as strong text (strong, b).
const ElementSet& emphasisElements();
const ElementSet& strongElements();
// Elements read as struck-through text (del, s, strike).
const ElementSet& strikethroughElements();

}  // namespace verrin::HTMLMarkdown
