/*
 * Checks the plain text that CopiedText collects from rendered pages and from a document built by
 * hand. copyAll walks a document's paragraphs and hands over each fragment with its format,
 * because the format decides what stands for a picture, a formula or a gap. The tests compare the
 * complete result, so a separator too many or a formula copied twice shows at once.
 */
#include "Verrin/rendering/CopiedText.h"
#include "Verrin/rendering/DocumentRenderer.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/TextAttributes.h"
#include "markdown/MarkdownParser.h"

#include <QTextBlock>
#include <QTextCursor>

#include <gtest/gtest.h>

using namespace verrin;

namespace {

// Copies a whole document the way the page view copies a selection: run by
// run, each paragraph closed by its separator.
QString copyAll(const QTextDocument& document)
{
    CopiedText copy;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it)
            copy.appendCopiedText(block, it.fragment().charFormat(), it.fragment().text());
        // The break goes between paragraphs only; after the last one it would leave a newline at
        // the end of the copy.
        if (block.next().isValid())
            copy.appendParagraphBreak();
    }
    return copy.text();
}

}  // namespace

TEST(CopiedText, PicturesGiveTheirAltAndTableCellsTabs)
{
    const MarkdownDocument document = MarkdownParser::parse(
        QStringLiteral("Look: ![a red barn](barn.png)  \nnext line\n\n| a | b |\n|---|---|\n| c | d |\n"),
        MarkdownParser::Macros::keep);
    const auto output = DocumentRenderer::render(document.blocks, document.frontMatter,
                                                 URL::parse(u"https://example.com/page"), Theme::standard(), 1);
    // The two spaces before the line's end are a hard break and copy as a newline within the
    // paragraph. The picture gives its alt text, and each table row is a paragraph whose cells are
    // parted by tabs.
    EXPECT_EQ(copyAll(*output.text), QStringLiteral("Look: a red barn\nnext line\na\tb\nc\td"));
}

TEST(CopiedText, AFormulaSplitInPiecesIsCopiedOnceWithoutItsGaps)
{
    // Makes the format of one formula piece. `later` marks a piece that continues a formula begun
    // before it, which must add nothing to the copy.
    const auto piece = [](const QString& latex, bool later = false) {
        QTextCharFormat format;
        format.setObjectType(TextObject::formula);
        format.setProperty(TextProperty::attachment,
                           QVariant::fromValue(std::make_shared<const MathAttachment>(
                               MathAttachment{MathFormula{}, latex, false, ThemeColor(), later})));
        return format;
    };
    const QString first = QStringLiteral("a = b \\quad c");
    // The round trip through UTF-8 gives an equal string with a buffer of its own, so the two
    // formulas share no text data.
    const QString second = QString::fromUtf8(first.toUtf8());  // the same text, another formula
    QTextCharFormat gap;
    gap.setProperty(TextProperty::mathGap, true);

    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("so "));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), piece(first));
    // Two em spaces stand between the pieces of the first formula. Their mathGap property is what
    // keeps them out of the copy, while the plain " and " stays.
    cursor.insertText(QStringLiteral("\u2003\u2003"), gap);
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), piece(first, true));
    cursor.insertText(QStringLiteral(" and "));
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), piece(second));
    EXPECT_EQ(copyAll(document), QStringLiteral("so $a = b \\quad c$ and $a = b \\quad c$"));
}

TEST(CopiedText, FormulasWrittenAlikeAreEachCopied)
{
    // The page's copies of one formula share its typeset pieces.
    const MarkdownDocument document = MarkdownParser::parse(
        QStringLiteral("$x^2$ and $x^2$, $a \\quad b$ or $a \\quad b$\n\n$x^2$\n"), MarkdownParser::Macros::keep);
    const auto output = DocumentRenderer::render(document.blocks, document.frontMatter,
                                                 URL::parse(u"https://example.com/page"), Theme::standard(), 1);
    // Five formulas, three of them "$x^2$", must give five sources; leaving out a repeated one
    // because its pieces are shared would lose text.
    EXPECT_EQ(copyAll(*output.text), QStringLiteral("$x^2$ and $x^2$, $a \\quad b$ or $a \\quad b$\n$x^2$"));
}
