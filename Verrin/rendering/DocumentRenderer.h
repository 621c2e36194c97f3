#pragma once

// A parsed page as rich text: every block becomes one or more paragraphs of a
// QTextDocument, styled by a Theme at a zoom, each with a BlockDecoration for
// the layout engine, together with the text offsets of the heading anchors.
// Rendering is synchronous, never fails and may run on any thread; the
// document belongs to the calling thread until moved.

#include "Verrin/rendering/AttributedText.h"
#include "Verrin/rendering/BlockDecoration.h"
#include "Verrin/rendering/CellMeasure.h"
#include "Verrin/rendering/CodePieces.h"
#include "Verrin/rendering/FloatPicture.h"
#include "Verrin/rendering/FormatCache.h"
#include "Verrin/rendering/FormulaCache.h"
#include "Verrin/rendering/PageBudget.h"
#include "Verrin/rendering/TextAttributes.h"
#include "Verrin/rendering/Theme.h"
#include "markdown/MarkdownDocument.h"
#include "math/MathMacros.h"

#include <QFontMetricsF>
#include <QFuture>
#include <QHash>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

namespace verrin {

// What the blocks of one nesting level share.
struct BlockContext {
    double indent = 0;
    std::vector<double> bars;
    ThemeColor color;
    double spacing = 0;
    std::shared_ptr<const BlockGroup> group;
    bool italic = false;
};

class DocumentRenderer {
public:
    struct Output {
        std::shared_ptr<QTextDocument> text;
        QHash<QString, int> anchors;  // heading slug to the offset where the heading begins
        // False for the first screen of a page alone: its text and anchors
        // are those of the whole page's rendering as far as they go.
        bool complete = true;
    };

    // A page rendered in two parts, so that its first screen need not wait
    // for the rest: the first blocks (about a tall screen of lines) at once
    // on the calling thread, the whole page on a worker thread, its text
    // handed to `owner` (the thread that will show it). A page no longer
    // than its first screen is rendered whole at once, with no `whole`.
    struct Parts {
        Output first;
        QFuture<Output> whole;  // cancelling it stops the rendering between blocks
    };

    // A rendered first screen holds about this many lines: a tall window's
    // worth and more, so that the whole page arrives before it is scrolled to.
    static constexpr double firstScreenLines = 160;
    // A page of up to about this many lines renders in a frame's time
    // (16 ms) and comes whole at once.
    static constexpr double wholeAtOnceLines = 1000;

    // A code block, or the plain text of a page past its budget, goes in as
    // paragraphs of at most this many lines, so that laying out its first
    // line need not take in the whole of a block of megabytes.
    static constexpr qsizetype maxPieceLines = 256;
    // ... and, where its lines allow, of about this many characters.
    static constexpr qsizetype maxPieceCharacters = 16384;

    // `stopped`, when given, is asked between blocks: a rendering it stops
    // is left unfinished, for its caller to drop. Past `budget` bytes of
    // rich text (PageBudget) the rest of the page comes as plain text under
    // a notice; tests give a smaller one.
    static Output render(const Blocks& blocks, const QMap<QString, QString>& frontMatter,
                         const std::optional<URL>& base, const Theme& theme, double zoom,
                         const std::function<bool()>& stopped = {}, qint64 budget = PageBudget::maxBytes);
    // The notice above the plain text of a page past its budget.
    static QString plainRestNotice();
    static Parts renderInParts(Blocks blocks, QMap<QString, QString> frontMatter, std::optional<URL> base,
                               Theme theme, double zoom, QThread* owner);
    // The leading blocks that make the first screen, none for a page of up
    // to wholeAtOnceLines, which comes whole at once. Blocks are counted
    // whole until their estimated lines pass firstScreenLines, but for a
    // bullet list that takes them past it, which is cut after the items that
    // do: a page of one long list need not wait for all of it, and its items
    // come out alike however many follow.
    static std::optional<Blocks> firstScreen(const Blocks& blocks);

    // The blocks with the "rightMarginImage" picture put in front of the
    // first paragraph with text.
    static Blocks placeRightMarginImage(const Blocks& blocks, const QMap<QString, QString>& frontMatter);
    // A lone link to a video as a picture of it, or none.
    static std::optional<Inlines> mediaLinkAsPicture(const Inlines& inlines);
    // A paragraph cut at its display formulas; a formula is a segment alone.
    static std::vector<Inlines> paragraphSegments(const Inlines& inlines);
    static std::optional<QString> pictureCaption(const Inlines& segment);
    static std::optional<QString> captionText(const QString& alt, const QString& source);
    static bool isPicturesOnly(const Inlines& inlines);
    // The marker of list item `index`, under the groups enclosing the list.
    static QString listMarkerText(const ListKind& kind, qsizetype index, const BlockGroup* enclosing);

    QFont bodyFont(bool italic = false) const;
    QFont headingFont(long long level) const;
    QFont captionFont() const;
    QFont codeFont(QFont::Weight weight = QFont::Normal) const;

private:
    struct Paragraph {
        AttributedText text;
        QTextBlockFormat format;
        QTextCharFormat endFormat;  // the format of the paragraph's end
        std::shared_ptr<BlockDecoration> decoration;
        std::shared_ptr<FloatPicture> floatPicture;
        qsizetype markerLength = 0;  // of the list marker put in front of the text
        // A piece of a code block still being made: it is taken for the
        // text, its colours and its end format when the paragraph is written.
        std::shared_ptr<CodePieces> pending;
        size_t pendingPiece = 0;
        QList<QTextLayout::FormatRange> laidOverFormats;  // laid over the text's runs

        // Takes a piece of code for the text, in `base` with its colours over it.
        void takeCode(CodePieces::Piece piece, const QTextCharFormat& base);
    };

    DocumentRenderer(std::optional<URL> base, double zoom, const Theme& theme, qint64 budget);

    enum class FontSlot { heading1, heading2, heading3, heading4, heading5, heading6, caption, code, boldCode,
                          marker, cell, headerCell, count };
    QFont font(FontSlot slot) const;
    QFont makeFont(FontSlot slot) const;

    // Renders a block, counting how deep within others it lies.
    void renderBlock(const Block& block, const BlockContext& context);
    void renderBlockOfKind(const Block& block, const BlockContext& context);
    void renderHeading(const Block::Heading& heading, const BlockContext& context);
    // What the headings of one level take from the theme, read once per
    // rendering: a page of many headings would otherwise look up five
    // settings and merge its level into a new format for each.
    struct HeadingStyle {
        std::optional<ThemeColor> color;  // none: the text's, or the secondary colour at level 6
        BlockDecoration::Kind kind;
        Qt::Alignment alignment;
        double before = 0;
        double after = 0;
        QTextCharFormat level;  // the mark of the level, merged into its runs
        // Run formats and the same with the level merged in, for the few
        // formats the level's headings are written in.
        std::vector<std::pair<QTextCharFormat, QTextCharFormat>> marked;

        QTextCharFormat markedFormat(const QTextCharFormat& format);
    };
    HeadingStyle& headingStyle(long long level);
    void renderParagraph(const Inlines& inlines, const BlockContext& context);
    void renderQuote(const Block::BlockQuote& quote, const BlockContext& context);
    void renderList(const Block::List& list, const BlockContext& context);
    // Items of one marker share their group and their marker's run, and
    // their first paragraphs the formats made from one paragraph style and,
    // where they are plain, one decoration: a list of 200,000 tasks needs
    // two of each, not 200,000.
    struct ListItemKind {
        std::shared_ptr<const BlockGroup> group;
        AttributedText marker;  // the marker between its tabs, in its colour
        std::shared_ptr<BlockDecoration> decoration;  // of the first items' plain first paragraphs, once made
    };
    struct ListItems {
        std::vector<ListItemKind> kinds;
        std::vector<std::pair<QTextBlockFormat, QTextBlockFormat>> formats;  // paragraph style, item's
        // Markers and text formats met, each with the marker's format laid
        // over its place where the marker goes into a run of that format
        // (one list shared by all the items alike), else none.
        struct Carrier {
            QTextCharFormat marker;
            qsizetype markerLength;
            QTextCharFormat text;
            QList<QTextLayout::FormatRange> overlay;
        };
        std::vector<Carrier> carriers;
    };
    // The marker's format laid over its place where `marker` goes into the
    // first run of its item's text: the two formats differ in colour alone,
    // so that the marker's laid over the run shows as the marker's own. None
    // where the marker keeps a run of its own.
    static QList<QTextLayout::FormatRange> markerOverlay(const AttributedText::Run& run,
                                                        const AttributedText::Run& marker, ListItems& shared);
    void renderListItem(const ListItem& item, const QString& marker, bool tight, const BlockContext& listContext,
                        double step, ListItems& shared);
    ListItemKind listItemKind(const QString& marker, std::optional<bool> checked, const BlockContext& listContext);
    void renderCodeBlock(const Block::CodeBlock& code, const BlockContext& context);
    void renderCode(const Block::CodeBlock& code, const BlockContext& context);
    void renderSVG(const QString& code, const QString& dataURL, const BlockContext& context);
    void renderDisplayMath(const QString& tex, const BlockContext& context, double spacing);
    void renderRule(const BlockContext& context);
    void renderTable(const Table& table, const BlockContext& context);
    void renderTableRow(std::vector<AttributedText> cells, const std::shared_ptr<const TableGeometry>& geometry,
                        int index, std::vector<double> cellNatural, const QFont& font, const QTextBlockFormat& format,
                        const BlockContext& context);
    // Writes the paragraph with its leading picture floated, when it floats.
    bool floatLeadingPicture(const Inlines& inlines, const BlockContext& context, const QFont& font, double spacing);
    void renderCaption(const QString& text, const BlockContext& context, double spacing);
    // Appends one paragraph with its decoration, charged to the budget.
    void appendParagraph(AttributedText text, const QTextBlockFormat& format, BlockDecoration::Kind kind,
                         const BlockContext& context);
    // ... or, charged before, with its decoration made.
    void pushParagraph(AttributedText text, const QTextBlockFormat& format, std::shared_ptr<BlockDecoration> decoration);
    // Appends text of many lines as paragraphs of maxPieceLines that share
    // one decoration and stand as one: the spacing before the first, after
    // the last, the line spacing between them.
    void appendLines(AttributedText text, const QTextBlockFormat& format, BlockDecoration::Kind kind,
                     const BlockContext& context);
    // The formats of those paragraphs, the first, those between and the last.
    static std::array<QTextBlockFormat, 3> pieceFormats(const QTextBlockFormat& format);
    static const QTextBlockFormat& pieceFormat(const std::array<QTextBlockFormat, 3>& formats, size_t piece,
                                               size_t count);
    // The format of the end of a paragraph of `text`.
    QTextCharFormat endFormat(const AttributedText& text);
    std::shared_ptr<BlockDecoration> decoration(BlockDecoration::Kind kind, const BlockContext& context,
                                                bool hasInlineCode) const;
    // Past the budget: keeps the plain text of what is not rendered, in
    // page order, for the end.
    void keepPlain(const Blocks& blocks);
    void keepPlain(const Table::Row& row);
    // Appends the notice and the plain text kept, with that of the
    // top-level blocks from `from` on.
    void renderPlainRest(const Blocks& blocks, size_t from, const BlockContext& context);
    void raiseSpacing(size_t paragraphsBefore, double spacing);
    // The paragraphs of the page so far, written or waiting.
    size_t paragraphCount() const { return m_textStarts.size() + m_out.size(); }
    // Past the budget, the plain text of the inlines left goes to `rest`,
    // when given, else into the text.
    AttributedText inlineText(const Inlines& inlines, const QFont& font, const ThemeColor& color,
                              QString* rest = nullptr);
    // Paragraph styles are made once per rendering for each set of values
    // and shared: a format made afresh for each paragraph costs its
    // properties' writes and, in the document, hashing them all again.
    QTextBlockFormat paragraphFormat(Qt::Alignment alignment, bool hyphenates, double indent, double before,
                                     double after);
    // The width of a list marker in the marker font, measured once per text.
    double markerWidth(const QString& marker);
    double hyphenation() const;
    // Links the quote bars of each of the first `count` paragraphs to those
    // of the paragraph after it.
    void linkQuoteBars(size_t count);
    QHash<QString, int> anchors() const;
    // Writes the first `count` paragraphs into the document and lets them
    // go: a paragraph's formats are its own until the document shares them
    // out, so a long page must not wait whole as paragraphs. Those alike in
    // format wait as joined text until one unlike them comes or the
    // rendering ends.
    void write(size_t count);
    void writeParagraph(Paragraph paragraph);
    // Whether `paragraph` may go in with the text of the paragraph written
    // before it: it is in that paragraph's formats, and all its text in
    // its end's.
    bool joinsWritten(const Paragraph& paragraph) const;
    // Inserts the paragraphs joined so far.
    void writeJoined();
    // `given` with the theme's glow merged in, where the theme glows.
    QTextCharFormat glowing(const QTextCharFormat& given) const;
    // Writes every paragraph but the last, which the next block may still link to.
    void writeFinished();
    // Writes the rest and hands the document over.
    std::shared_ptr<QTextDocument> finish();

    std::optional<URL> m_base;
    double m_zoom;
    const Theme& m_theme;
    std::shared_ptr<const Theme> m_sharedTheme;  // the copy the paragraphs' decorations keep
    std::array<QFont, 2> m_bodyFonts;  // regular and italic, resolved once
    Qt::Alignment m_paragraphAlignment;  // of text paragraphs, read once
    mutable std::array<std::optional<QFont>, size_t(FontSlot::count)> m_fonts;
    QTextBlockFormat m_paragraphBase;  // what every paragraph style starts from
    // By alignment, hyphenation and the bits of the indent and spacings.
    std::map<std::tuple<int, bool, quint64, quint64, quint64>, QTextBlockFormat> m_paragraphFormats;
    std::array<std::optional<HeadingStyle>, 6> m_headingStyles;
    std::optional<QFontMetricsF> m_markerMetrics;
    QHash<QString, double> m_markerWidths;
    // The paragraphs not yet written; those of one top-level block stay
    // until it is rendered, as it may still change them. A deque, as Qt's
    // formats have no moves and a growing vector would copy them all.
    std::deque<Paragraph> m_out;
    // Heading slug to the heading's paragraph, counted from the page's
    // first; offsets are known once the paragraph is written, with its list
    // marker in place.
    QHash<QString, size_t> m_anchorParagraphs;
    // The text written so far, and where the text of each written paragraph
    // begins (after its list marker).
    std::shared_ptr<QTextDocument> m_document;
    QTextCursor m_cursor;
    QTextCharFormat m_glow;
    std::vector<int> m_textStarts;
    qsizetype m_written = 0;  // text length, with a paragraph end after each paragraph
    // The formats of the paragraph written last.
    QTextBlockFormat m_writtenFormat;
    QTextCharFormat m_writtenEnd;
    // Text not yet inserted, with its room kept: runs of one format, or
    // whole paragraphs that follow one written in their formats, each after
    // a paragraph end. A run of alike paragraphs (a list's items) goes in as
    // one insertion, where two each (block and text) took most of
    // rendering such a list; the document makes their blocks alike. Their
    // data waits beside them, at most this many.
    static constexpr size_t maxJoinedParagraphs = 1024;
    QString m_joined;
    std::vector<std::unique_ptr<BlockData>> m_joinedData;
    MathMacros m_macros;
    FormatCache m_formats;
    FormulaCache m_formulas;
    CellMeasure m_cells;
    PageBudget m_budget;
    int m_depth = 0;  // of the block being rendered: 1 at the top level
    std::optional<CodePieces::KindFormats> m_codeKindFormats;  // made for the first coloured code block
    QString m_plainRest;  // lines ended by "\n"
};

// The data address of an SVG picture's source, or none when the source is
// not a usable picture.
std::optional<QString> svgDataURL(const QString& code);

}  // namespace verrin
