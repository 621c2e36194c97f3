// Commutative diagrams: object rows with horizontal arrows, arrow rows with
// vertical arrows, labels, and the raw cutting of the body.

#include "MathTestSupport.h"

using namespace verrin;
using namespace verrin::math;
using namespace verrin::math::testing;

namespace {

const QString settings = u"align=[center] pairs=false style=text columnGap=0.25 rowGap=0.2 stretch=1 "
                         "columnLines=[] rowLines=[]"_qs;

QString diagram(const QString& body)
{
    return tree(u"\\begin{CD}"_qs + body + u"\\end{CD}"_qs);
}

// A vertical arrow cell with its labels, already in text form.
QString vertical(const QString& arrow, const QString& left, const QString& right)
{
    QString cell = u"[(group ord ["_qs;
    if (!left.isEmpty())
        cell += u"(group ord [(style script) "_qs + left + u"]) "_qs;
    cell += u"(centered [(big delimiter=\""_qs + arrow + u"\" ord 3)])"_qs;
    if (!right.isEmpty())
        cell += u" (group ord [(style script) "_qs + right + u"])"_qs;
    return cell + u"])]"_qs;
}

QString letter(const QString& italic)
{
    return u"(char \""_qs + italic + u"\" ord)"_qs;
}

}  // namespace

TEST(CommutativeDiagram, ASquare)
{
    const QString top = u"[["_qs + letter(u"𝐴"_qs) + u"] [(arrow \"→\" over=["_qs + letter(u"𝑓"_qs) + u"])] ["_qs
        + letter(u"𝐵"_qs) + u"]]"_qs;
    const QString middle = u"["_qs + vertical(u"↓"_qs, letter(u"𝑔"_qs), {}) + u" [] "_qs
        + vertical(u"↓"_qs, {}, letter(u"ℎ"_qs)) + u"]"_qs;
    const QString bottom = u"[["_qs + letter(u"𝐶"_qs) + u"] [(arrow \"→\" under=["_qs + letter(u"𝑘"_qs) + u"])] ["_qs
        + letter(u"𝐷"_qs) + u"]]"_qs;
    EXPECT_EQ(diagram(u" A @>f>> B \\\\ @VgVV @VVhV \\\\ C @>>k> D "_qs),
              u"[(table ["_qs + top + u" "_qs + middle + u" "_qs + bottom + u"] "_qs + settings + u")]"_qs);
}

TEST(CommutativeDiagram, Rows)
{
    const QString a = u"["_qs + letter(u"𝑎"_qs) + u"]"_qs;
    const QString b = u"["_qs + letter(u"𝑏"_qs) + u"]"_qs;
    const QString down = vertical(u"↓"_qs, {}, {});
    const QString up = vertical(u"↑"_qs, {}, {});
    struct RowCase {
        QString body;
        QString rows;
    };
    const RowCase cases[] = {
        {u"a @= b"_qs, u"[["_qs + a + u" [(arrow \"=\")] "_qs + b + u"]]"_qs},
        {u"a @<<< b"_qs, u"[["_qs + a + u" [(arrow \"←\")] "_qs + b + u"]]"_qs},
        {u"@VVV @. @AAA"_qs, u"[["_qs + down + u" [] [] [] "_qs + up + u"]]"_qs},
        {u"@| @VVV"_qs, u"[[[(big delimiter=\"‖\" ord 3)] [] "_qs + down + u"]]"_qs},
        // Text between vertical arrows is dropped.
        {u"@VVV x @VVV"_qs, u"[["_qs + down + u" [] "_qs + down + u"]]"_qs},
        // A trailing row end leaves no empty last row; an empty row between stays.
        {u"a \\\\"_qs, u"[["_qs + a + u"]]"_qs},
        {u"a \\\\ \\\\ b"_qs, u"[["_qs + a + u"] [[]] ["_qs + b + u"]]"_qs},
        // A mark inside braces does not end a label; row ends inside braces do not cut.
        {u"a @>{c>d}>> b"_qs,
         u"[["_qs + a + u" [(arrow \"→\" over=[(group ord ["_qs + letter(u"𝑐"_qs) + u" (char \">\" rel) "_qs
             + letter(u"𝑑"_qs) + u"])])] "_qs + b + u"]]"_qs},
        {u"{a \\\\ b}"_qs, u"[[[(group ord ["_qs + letter(u"𝑎"_qs) + u" "_qs + letter(u"𝑏"_qs) + u"])]]]"_qs},
        // A missing closing mark lets the label run to the end of the row; an
        // object row ends with the text after its last arrow, empty here.
        {u"a @>x"_qs, u"[["_qs + a + u" [(arrow \"→\" over=["_qs + letter(u"𝑥"_qs) + u"])] []]]"_qs},
        // Any other @ is text with the scalar after it.
        {u"a @@> b"_qs, u"[[[(char \"𝑎\" ord) (char \"@\" ord) (char \"@\" ord) (char \">\" rel) (char \"𝑏\" ord)]]]"_qs},
        {u""_qs, u"[]"_qs},
    };
    for (const RowCase& c : cases)
        EXPECT_EQ(diagram(c.body), u"[(table "_qs + c.rows + u" "_qs + settings + u")]"_qs) << c.body.toStdString();
}

TEST(CommutativeDiagram, TheBodyIsRawUpToTheFirstEnd)
{
    // An inner environment's \end closes the diagram; the rest is ordinary material.
    EXPECT_EQ(tree(u"\\begin{CD}\\begin{matrix}a\\end{matrix}b\\end{CD}"_qs),
              u"[(table [[[(table [[[(char \"𝑎\" ord)]]] align=[center] pairs=false style=text columnGap=1 "
              "rowGap=0 stretch=1 columnLines=[] rowLines=[])]]] "_qs
                  + settings + u") (char \"𝑏\" ord)]"_qs);
    // Macros in the pieces expand when the pieces are parsed.
    MathMacros page;
    EXPECT_EQ(tree(u"\\def\\f{g}\\begin{CD}A @>\\f>> B\\end{CD}"_qs, page).count(u"(arrow \"→\" over=[(char \"𝑔\" ord)])"_qs),
              1);
    // Without \end the body runs to the end of the source.
    EXPECT_EQ(tree(u"\\begin{CD}a"_qs), u"[(table [[["_qs + letter(u"𝑎"_qs) + u"]]] "_qs + settings + u")]"_qs);
    EXPECT_EQ(tree(u"\\begin{CD*}a"_qs), u"[(table [[["_qs + letter(u"𝑎"_qs) + u"]]] "_qs + settings + u")]"_qs);
}

TEST(CommutativeDiagram, PiecesParseOneLevelDeeper)
{
    // The diagram's piece is a nested parse one level below the command, so
    // fewer braces fit in it than at the top level.
    EXPECT_NE(diagram(QString(36, u'{')).left(5), u"error"_qs);
    EXPECT_EQ(diagram(QString(37, u'{')), u"error tooDeep at 10"_qs);
}
