/*
 * Supplies Markdown pages for tests from two sources: a seeded random grammar and the .md files of
 * a folder. The grammar builds a page from blocks, blocks from inline pieces, and passes a depth
 * down through the recursion so that it ends. Its random engine runs on from page to page, so a
 * page depends on the seed and on every draw before it. Link definitions needed by references are
 * gathered while the blocks are written and put at the page's end. The files are read once and
 * kept, while the generated pages are made anew on each call.
 */
#include "MarkdownCorpus.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <random>

namespace verrin::test {

namespace {

// Writes pages that mix well-formed Markdown with stray marks and blocks that run into each other.
// Block nesting stops at depth 2, inline nesting one level below a paragraph's own pieces.
class PageGrammar {
public:
    explicit PageGrammar(unsigned seed) : m_random(seed) {}

    QString page()
    {
        // Definitions left from the previous page would otherwise be written into this one.
        m_definitions.clear();
        QString text;
        // Front matter has to be the first thing on the page, so it is added while the text is
        // still empty; about 8 pages in 100 get it.
        if (chance(8))
            text += QStringLiteral("---\ntitle: A page\ntags: [a, b]\n---\n");
        const int blocks = between(1, 12);
        for (int i = 0; i < blocks; ++i) {
            if (i > 0)
                text += separator();
            text += block(0);
        }
        // The blank line matters because a definition cannot interrupt a paragraph.
        for (const QString& definition : m_definitions)
            text += QStringLiteral("\n\n") + definition;
        return text;
    }

private:
    // Adding, dropping or reordering a draw changes the pages after it. The standard fixes this
    // engine's numbers but not how uniform_int_distribution maps them, so a seed may give other
    // pages with another standard library.
    std::mt19937 m_random;
    // Filled by atom() whenever it writes a reference, and emptied by page() before it starts.
    QStringList m_definitions;

    // Both ends are included and low must not exceed high. chance(8) is therefore true for the
    // rolls 1 to 8 out of 100.
    int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return between(1, 100) <= percent; }
    // The options must not be empty. The result refers into them, and a braced list dies at the
    // end of the full expression, so callers copy the result at once.
    template <class T> const T& pick(const std::vector<T>& options) { return options[between(0, int(options.size()) - 1)]; }

    QString separator()
    {
        // Mostly one blank line; sometimes none, so that blocks interrupt each other.
        const int roll = between(1, 10);
        // A roll of 1 puts the next block on the very next line: "---" after a paragraph then
        // reads as a heading underline, not as a rule.
        return roll == 1 ? QStringLiteral("\n") : roll == 2 ? QStringLiteral("\n\n\n") : QStringLiteral("\n\n");
    }

    QString word()
    {
        // Some words carry delimiters inside: in "x*y x*y" the two stars can pair into emphasis
        // across the words.
        static const std::vector<QString> words{
            QStringLiteral("alpha"), QStringLiteral("beta"), QStringLiteral("gamma"), QStringLiteral("snake_case"),
            QStringLiteral("x*y"), QStringLiteral("C#"), QStringLiteral("100%"), QStringLiteral("3.14"),
            QStringLiteral("don't"), QStringLiteral("café"), QStringLiteral("naïve"), QStringLiteral("😀"),
            QStringLiteral("a_b_c"), QStringLiteral("(paren)"), QStringLiteral("end."), QStringLiteral("q?"),
            QStringLiteral("x=y"), QStringLiteral("e-mail"), QStringLiteral("\"quoted\""), QStringLiteral("it's"),
        };
        return pick(words);
    }

    QString atom(int depth)
    {
        // Below the first inline level the range shrinks to 0 to 5, which gives plain words alone.
        // That ends the recursion between atom() and words(), and keeps line breaks out of what
        // words(1) returns.
        switch (between(0, depth > 1 ? 5 : 24)) {
        case 0: case 1: case 2: case 3: case 4: case 5:
            return word();
        case 6:
            return u'*' + words(depth) + u'*';
        case 7:
            return u'_' + words(depth) + u'_';
        case 8:
            return QStringLiteral("**") + words(depth) + QStringLiteral("**");
        case 9:
            return QStringLiteral("__") + words(depth) + QStringLiteral("__");
        case 10:
            return QStringLiteral("~~") + words(depth) + QStringLiteral("~~");
        case 11:
            return pick<QString>({QStringLiteral("`code`"), QStringLiteral("`` a`b ``"), QStringLiteral("` x `"),
                                  QStringLiteral("`a  b`"), QStringLiteral("```` ``` ````")});
        case 12:
            return u'[' + words(depth) + QStringLiteral("](") + pick<QString>({QStringLiteral("http://a.example/p"),
                QStringLiteral("/local/path_x"), QStringLiteral("<with space>"), QStringLiteral("a(b)c"),
                QStringLiteral("x \"Title\""), QStringLiteral("#frag 'single'"), QStringLiteral("q?a=1&b=2")}) + u')';
        case 13: {
            const QString label = pick<QString>({QStringLiteral("ref"), QStringLiteral("Other Ref"), QStringLiteral("1")});
            // The same label may be defined several times on a page with different digits or
            // titles; the first definition is the one that counts in Markdown.
            m_definitions.append(u'[' + label + QStringLiteral("]: http://ref.example/") + QString::number(between(0, 9))
                                 + (chance(50) ? QStringLiteral(" \"Ref title\"") : QString()));
            // The three forms are the full, the shortcut and the collapsed reference.
            return pick<QString>({u'[' + word() + QStringLiteral("][") + label + u']', u'[' + label + u']',
                                  u'[' + label + QStringLiteral("][]")});
        }
        case 14:
            return pick<QString>({QStringLiteral("<http://auto.example/a_b>"), QStringLiteral("<me@mail.example>"),
                                  QStringLiteral("https://bare.example/x"), QStringLiteral("www.example.com")});
        case 15:
            return pick<QString>({QStringLiteral("![alt text](pic.png)"), QStringLiteral("![](empty.png \"t\")"),
                                  QStringLiteral("![a *b*](p.svg)"), QStringLiteral("[![in link](i.png)](http://l.example)")});
        case 16:
            return pick<QString>({QStringLiteral("\\*"), QStringLiteral("\\_"), QStringLiteral("\\#"), QStringLiteral("\\["),
                                  QStringLiteral("\\\\"), QStringLiteral("\\`"), QStringLiteral("\\<"), QStringLiteral("\\$")});
        case 17:
            // The last one reads as the text "&copy;", whose ampersand needs escaping when it is
            // written back.
            return pick<QString>({QStringLiteral("&copy;"), QStringLiteral("&amp;"), QStringLiteral("&#35;"),
                                  QStringLiteral("&lt;"), QStringLiteral("&nbsp;"), QStringLiteral("&amp;copy;")});
        case 18:
            return pick<QString>({QStringLiteral("#"), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral(">"),
                                  QStringLiteral("|"), QStringLiteral("!"), QStringLiteral("[ ]"), QStringLiteral("1."),
                                  QStringLiteral("*"), QStringLiteral("_"), QStringLiteral("~"), QStringLiteral("="),
                                  QStringLiteral("]"), QStringLiteral("2)")});
        case 19:
            return pick<QString>({QStringLiteral("$5"), QStringLiteral("$x^2$"), QStringLiteral("$$a+b$$"),
                                  QStringLiteral("$ not math $")});
        case 20:
            return pick<QString>({QStringLiteral("<b>bold</b>"), QStringLiteral("<br>"), QStringLiteral("<span class=\"x\">s</span>"),
                                  QStringLiteral("<!-- c -->")});
        case 21:
            return pick<QString>({QStringLiteral("[[Wiki]]"), QStringLiteral("[[Page]](x)"), QStringLiteral("[a]")});
        case 22:
            // The word after the break keeps it from ending the text, where it would be no break
            // at all.
            return pick<QString>({QStringLiteral("  \n"), QStringLiteral("\\\n")}) + word();
        case 23:
            return u'\n' + lineStart() + word();
        default:
            return u'\n' + word();
        }
    }

    QString lineStart()
    {
        // These stand after a line break within a paragraph, directly before a word. "# "
        // interrupts the paragraph there, while the backticks open a fence that runs to a closing
        // line or to the end of its container.
        return pick<QString>({QStringLiteral("# "), QStringLiteral("- "), QStringLiteral("+ "), QStringLiteral("> "),
                              QStringLiteral("1. "), QStringLiteral("2) "), QStringLiteral("==="), QStringLiteral("---"),
                              QStringLiteral("    "), QStringLiteral("| "), QStringLiteral("```"), QStringLiteral("")});
    }

    QString words(int depth)
    {
        QString text;
        const int count = between(1, depth > 1 ? 2 : 5);
        for (int i = 0; i < count; ++i) {
            const QString piece = atom(depth + 1);
            // About 15 joints in 100 get no space, so a delimiter can touch a word, as in
            // "alpha*beta*".
            if (i > 0 && !piece.startsWith(u'\n') && !text.endsWith(u'\n'))
                text += chance(85) ? QStringLiteral(" ") : QString();
            text += piece;
        }
        // Trimming also drops a leading line break, so a first piece of "\n# alpha" makes the
        // paragraph text "# alpha", which is a heading.
        return text.trimmed();
    }

    QString paragraph()
    {
        QString text = words(0);
        while (text.startsWith(u'\n'))
            text.remove(0, 1);
        return text.isEmpty() ? word() : text;
    }

    QString indented(const QString& text, const QString& first, const QString& rest)
    {
        QStringList lines = text.split(u'\n');
        // Empty lines get no prefix, not even in a quote.
        for (qsizetype i = 0; i < lines.size(); ++i)
            lines[i] = (i == 0 ? first : (lines[i].isEmpty() ? QString() : rest)) + lines[i];
        return lines.join(u'\n');
    }

    QString list(int depth, bool ordered)
    {
        const QString mark = ordered ? pick<QString>({QStringLiteral("."), QStringLiteral(")")})
                                     : pick<QString>({QStringLiteral("-"), QStringLiteral("*"), QStringLiteral("+")});
        // A start of 9 makes the marker grow from "9. " to "10. " within one list.
        const int start = ordered ? pick<int>({1, 1, 0, 3, 9, 10}) : 0;
        const bool loose = chance(30);
        const bool tasks = chance(20);
        QStringList items;
        const int count = between(1, 4);
        for (int i = 0; i < count; ++i) {
            const QString marker = ordered ? QString::number(start + i) + mark + u' ' : mark + u' ';
            QString content = tasks ? pick<QString>({QStringLiteral("[ ] "), QStringLiteral("[x] ")}) + paragraph() : paragraph();
            // The nested block follows either directly or after a blank line, and goes one level
            // deeper until depth 2.
            if (depth < 2 && chance(30))
                content += (chance(50) ? QStringLiteral("\n") : QStringLiteral("\n\n")) + block(depth + 1);
            if (chance(5))
                content.clear();
            // Later lines are indented by this item's own marker width, 3 for "9. " and 4 for "10.
            // ", so they stay in the item. Trimming leaves an empty item as the bare marker.
            items.append(indented(content, marker, QString(marker.size(), u' ')).trimmed() + QString());
        }
        return items.join(loose ? QStringLiteral("\n\n") : QStringLiteral("\n"));
    }

    QString fence()
    {
        const QString mark = chance(70) ? QStringLiteral("`") : QStringLiteral("~");
        const int length = between(3, 5);
        const QString fenceLine(length, mark[0]);
        QString body;
        const int lines = between(0, 4);
        // The run of marks is one shorter than the fence, so it cannot close it: 4 marks in a
        // fence of 5, and an empty line for a fence of 3.
        for (int i = 0; i < lines; ++i)
            body += pick<QString>({QStringLiteral("let x = 1;"), QString(length - 1 < 3 ? 0 : length - 1, mark[0]),
                                   QString(), QStringLiteral("  indented"), QStringLiteral("| a | b |"),
                                   QStringLiteral("# not a heading"), QStringLiteral("```")})
                + u'\n';
        // Three backticks would close a fence of exactly three, so they are cut to two. Longer
        // fences and tilde fences are not closed by them.
        if (mark == u"`" && length == 3)
            body.replace(QStringLiteral("```\n"), QStringLiteral("``\n"));
        return fenceLine + pick<QString>({QString(), QStringLiteral("js"), QStringLiteral("c++ extra")}) + u'\n'
            + body + fenceLine;
    }

    QString block(int depth)
    {
        switch (between(0, 16)) {
        case 0: case 1: case 2: case 3:
            return paragraph();
        case 4:
            // words(1) yields plain words on one line; a line break would end the heading early.
            return QString(between(1, 6), u'#') + u' ' + words(1) + (chance(20) ? QStringLiteral(" ##") : QString());
        case 5:
            return words(1) + u'\n' + (chance(50) ? QStringLiteral("===") : QStringLiteral("---"));
        case 6:
            return list(depth, false);
        case 7:
            return list(depth, true);
        case 8:
            // Without a prefix on later lines, a paragraph continues the quote lazily. Since empty
            // lines stay bare, "a\n\nb" becomes two quotes.
            return indented(depth < 2 ? block(depth + 1) : paragraph(), QStringLiteral("> "),
                            chance(20) ? QString() : QStringLiteral("> "));
        case 9:
            return fence();
        case 10:
            // After a single line break this continues a paragraph instead, since indented code
            // cannot interrupt one.
            return QStringLiteral("    code line\n    second");
        case 11:
            return pick<QString>({QStringLiteral("---"), QStringLiteral("***"), QStringLiteral("___"), QStringLiteral("- - -")});
        case 12:
            // The blank line does not end the comment, but it does end the details block's HTML,
            // so "Inside *md*" is read as Markdown.
            return pick<QString>({QStringLiteral("<div>\n*not* emphasis\n</div>"), QStringLiteral("<!-- a\n\ncomment -->"),
                                  QStringLiteral("<details>\n<summary>S</summary>\n\nInside *md*\n\n</details>")});
        case 13:
            return pick<QString>({QStringLiteral("| a | b |\n|---|:-:|\n| 1 | *2* |"), QStringLiteral("x | y\n--- | ---\nz | w")});
        case 14:
            // No reference made by atom() uses this label.
            return QStringLiteral("[def]: http://def.example \"T\"");
        case 15:
            return QStringLiteral("[![linked](pic.png)](http://link.example/v.mp4)");
        default:
            return pick<QString>({QStringLiteral("![picture](http://p.example/a.png)"), QStringLiteral("![video](clip.MP4)")});
        }
    }
};

}  // namespace

// One grammar serves all the pages, so a larger count with the same seed starts with the same
// pages. To get "generated 32/7" again, the seven pages before it must be generated too.
std::vector<CorpusPage> generatedPages(int count, unsigned seed)
{
    PageGrammar grammar(seed);
    std::vector<CorpusPage> pages;
    for (int i = 0; i < count; ++i)
        pages.push_back({QStringLiteral("generated %1/%2").arg(seed).arg(i), grammar.page()});
    return pages;
}

const std::vector<CorpusPage>& corpusFiles()
{
    // Read on the first call and kept for the whole run; files changed later are not seen.
    static const std::vector<CorpusPage> files = [] {
        std::vector<CorpusPage> found;
        const QDir folder(QStringLiteral(VERRIN_TEST_CORPUS_DIR));
        // Sorting by name keeps the order the same from run to run. A missing folder gives no
        // names, hence an empty list rather than an error.
        for (const QString& name : folder.entryList({QStringLiteral("*.md")}, QDir::Files, QDir::Name)) {
            if (name == u"README.md")
                continue;
            QFile file(folder.filePath(name));
            // A file that cannot be opened is left out without notice.
            if (file.open(QIODevice::ReadOnly))
                found.push_back({name, QString::fromUtf8(file.readAll())});
        }
        return found;
    }();
    return files;
}

std::vector<CorpusPage> corpus()
{
    // The fixed seed gives each call the same pages, named "generated 32/0" to "generated 32/399",
    // with the files after them.
    std::vector<CorpusPage> pages = generatedPages(400, 32);
    const std::vector<CorpusPage>& files = corpusFiles();
    pages.insert(pages.end(), files.begin(), files.end());
    return pages;
}

}  // namespace verrin::test
