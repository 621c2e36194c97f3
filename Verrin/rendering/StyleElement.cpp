/*
 * Tells which theme element styles the character at an index, and gives elements their translated
 * names. `styleElementAt` tests from the most specific to the most general and returns the first
 * match, so the order of its tests decides what a character with several styles counts as.
 */
#include "Verrin/rendering/StyleElement.h"

#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/TextAttributes.h"

#include "markdown/ThemeSheetEditing.h"

#include <QCoreApplication>
#include <QTextBlock>
#include <QTextDocument>

namespace verrin {
namespace {

using Element = ThemeSheet::Element;

QString text(const char* source)
{
    return QCoreApplication::translate("ThemeSheet", source);
}

// The element of a block's decoration kind, if it names one.
std::optional<Element> decorationElement(const BlockDecoration& decoration)
{
    if (std::holds_alternative<BlockDecoration::Code>(decoration.kind))
        return Element::codeBlock;
    if (std::holds_alternative<BlockDecoration::TableRow>(decoration.kind))
        return Element::table;
    if (std::holds_alternative<BlockDecoration::Rule>(decoration.kind))
        return Element::rule;
    return std::nullopt;
}

// The innermost group of a paragraph: a list, or a quote.
Element groupElement(const BlockDecoration& decoration)
{
    // Only paragraphs inside a group have one; a group that is not a quote counts as a list.
    if (!decoration.group)
        return Element::paragraph;
    if (std::holds_alternative<BlockGroup::Quote>(decoration.group->kind))
        return Element::quote;
    return Element::list;
}

}  // namespace

QString elementLabel(Element element)
{
    switch (element) {
    case Element::page: return text("Page");
    case Element::headings: return text("Headings");
    case Element::heading1:
    case Element::heading2:
    case Element::heading3:
    case Element::heading4:
    case Element::heading5:
    case Element::heading6:
        // `heading3` lies two past `heading1`, which gives 3. This needs the six headings to stay
        // consecutive in the enum.
        return text("Heading %1").arg(int(element) - int(Element::heading1) + 1);
    case Element::paragraph: return text("Paragraph");
    case Element::link: return text("Link");
    case Element::bold: return text("Bold");
    case Element::italic: return text("Italic");
    case Element::strikethrough: return text("Strikethrough");
    case Element::code: return text("Code");
    case Element::codeBlock: return text("Code Block");
    case Element::quote: return text("Quote");
    case Element::list: return text("List");
    case Element::table: return text("Table");
    case Element::rule: return text("Rule");
    case Element::maths: return text("Maths");
    case Element::caption: return text("Caption");
    }
    // There is no default case, so a compiler can warn when a new element has no label here.
    return {};
}

Element styleElementAt(const QTextDocument& document, int index)
{
    // The count includes the final paragraph separator: "abc" counts 4, so 0 to 2 are looked up
    // and anything else is a paragraph.
    if (index < 0 || index >= document.characterCount() - 1)
        return Element::paragraph;
    const QTextCharFormat format = charFormatAt(document, index);
    // An anchor without an address falls through to the later tests.
    if (format.isAnchor() && !format.anchorHref().isEmpty())
        return Element::link;
    if (format.boolProperty(TextProperty::inlineCode))
        return Element::code;
    if (format.objectType() == TextObject::formula)
        return Element::maths;
    if (format.boolProperty(TextProperty::pictureCaption))
        return Element::caption;
    if (format.hasProperty(TextProperty::markdownHeading))
        return headingElement(format.intProperty(TextProperty::markdownHeading));
    // The block's kind comes after the inline elements but before weight and slant: inline code in
    // a table row is code, while a bold word there is the table.
    const BlockDecoration* decoration = blockDecoration(document.findBlock(index));
    if (decoration)
        if (const std::optional<Element> element = decorationElement(*decoration))
            return *element;
    // A run both struck and bold counts as strikethrough.
    if (format.fontStrikeOut())
        return Element::strikethrough;
    if (format.fontWeight() >= QFont::DemiBold)
        return Element::bold;
    if (format.fontItalic())
        return Element::italic;
    // The group comes last, so a bold word in a quote is bold and the plain words around it are
    // the quote.
    return decoration ? groupElement(*decoration) : Element::paragraph;
}

}  // namespace verrin
