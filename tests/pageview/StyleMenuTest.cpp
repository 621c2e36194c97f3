// The page's style item: which theme element each kind of text belongs to,
// and the item that opens the style editor for the element under a click.

#include "Verrin/pageview/LinkTextView.h"
#include "Verrin/pageview/MarkdownView.h"
#include "Verrin/rendering/StyleElement.h"
#include "markdown/MarkdownParser.h"

#include <QMenu>
#include <QScrollBar>
#include <QTextBlock>

#include <gtest/gtest.h>

namespace verrin {
namespace {

using Element = ThemeSheet::Element;

// Each phrase looked up is written once here, since StyledPage::at takes the first match; an
// earlier repeat would shift the position checked.
const QString styledMarkdown = QStringLiteral(
    "# Title words\n\n### Third level\n\nPlain words, **strong words**, *slanted words*, ~~struck words~~, "
    "`inline code` and [a link](https://example.com/x).\n\n> Quoted words\n\n- Listed words\n\n"
    "```\ncode block words\n```\n\n| Header cell |\n|---|\n| Table words |\n\n---\n\nThe end.\n");

struct StyledPage {
    MarkdownView view;
    StyledPage()
    {
        MarkdownView::Inputs inputs;
        inputs.document = MarkdownParser::parse(styledMarkdown, MarkdownParser::Macros::keep);
        inputs.baseURL = URL::parse(u"https://example.com/page");
        inputs.documentID = 1;
        view.resize(900, 700);
        view.show();
        view.update(inputs);
        // Comes after update, which gives the view its text. The click test reads a block's first
        // line, and that line exists once the block is laid out.
        view.textView().pageLayout()->layoutAll();
    }
    QTextDocument& document() { return *view.textView().document(); }
    // The document position of the first character of `words`.
    int at(const QString& words)
    {
        // Searches block by block, so a phrase split over two blocks is not found. A match at
        // index 3 of a block starting at 40 gives 43.
        for (QTextBlock block = document().begin(); block.isValid(); block = block.next())
            if (const qsizetype found = block.text().indexOf(words); found >= 0)
                return block.position() + int(found);
        // Marks the test failed without stopping it; the caller goes on with position 0.
        ADD_FAILURE() << words.toStdString();
        return 0;
    }
};

TEST(StyleMenu, EachKindOfTextBelongsToItsElement)
{
    StyledPage shown;
    // Inline formats win over the block around them: "strong words" shares a paragraph with "Plain
    // words" yet counts as bold.
    const std::pair<const char16_t*, Element> cases[] = {
        {u"Title words", Element::heading1},
        {u"Third level", Element::heading3},
        {u"Plain words", Element::paragraph},
        {u"strong words", Element::bold},
        {u"slanted words", Element::italic},
        {u"struck words", Element::strikethrough},
        {u"inline code", Element::code},
        {u"a link", Element::link},
        {u"Quoted words", Element::quote},
        {u"Listed words", Element::list},
        {u"code block words", Element::codeBlock},
        {u"Table words", Element::table},
        {u"The end", Element::paragraph},
    };
    for (const auto& [words, element] : cases)
        EXPECT_EQ(styleElementAt(shown.document(), shown.at(QString::fromUtf16(words))), element)
            << QString::fromUtf16(words).toStdString();
    // A position past the document's end falls back to paragraph.
    EXPECT_EQ(styleElementAt(shown.document(), shown.document().characterCount() + 5), Element::paragraph);
}

TEST(StyleMenu, TheItemOpensTheEditorOfTheElementUnderTheClick)
{
    StyledPage shown;
    LinkTextView& text = shown.view.textView();
    const QTextBlock block = shown.document().findBlock(shown.at(u"Third level"_qs));
    const QTextLine line = block.layout()->lineAt(0);
    // Aims just before the third character, halfway down the line. Line coordinates are relative
    // to the block's layout, so its position is added.
    const QPointF inLine = block.layout()->position() + QPointF(line.cursorToX(2), line.y() + line.height() / 2);
    // Less the scroll offsets, the point is relative to the visible area: y 300 scrolled by 100
    // becomes 200.
    const QPoint point = (inLine - QPointF(text.horizontalScrollBar()->value(), text.verticalScrollBar()->value())).toPoint();

    // Without a way to open the editor, no item is offered.
    EXPECT_EQ(text.pageMenu(point)->actions().back()->text().contains(u"Style"), false);

    std::optional<StyleRequest> asked;
    text.onShowStyle = [&](const StyleRequest& request) { asked = request; };
    // Built anew, because the menu above was made without a handler. The pointer keeps the menu
    // alive while its actions are used.
    const std::unique_ptr<QMenu> menu = text.pageMenu(point);
    QAction* style = menu->actions().back();
    EXPECT_EQ(style->text(), u"Heading 3 Style…");
    EXPECT_TRUE(menu->actions().at(menu->actions().size() - 2)->isSeparator());
    style->trigger();
    // Stops the test if the handler never ran, since the next lines read the optional.
    ASSERT_TRUE(asked);
    EXPECT_EQ(asked->element, Element::heading3);
    EXPECT_EQ(asked->point, point);
}

}  // namespace
}  // namespace verrin
