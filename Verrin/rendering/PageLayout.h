#pragma once

// The layout engine of rendered pages: each paragraph laid out with its own
// QTextLayout and placed line by line (table cells side by side in their
// columns, a floated picture at the right with the text beside it), block
// decorations drawn before the text, pictures and formulas sized by the
// width of their line. Nothing is laid out before the document has its
// width, and then only what is asked for: the part a paint shows, the
// paragraphs up to a position, and the rest in slices of a few milliseconds
// from the event loop, so the GUI thread never stalls; a paragraph too long
// for one slice goes on in the next. The document size grows as the slices
// go. With a paper height, lines that would cross a page's bottom move to
// the next page (table rows and floated pictures stay where they are).

#include "Verrin/rendering/TableColumns.h"
#include "Verrin/rendering/TextGlow.h"
#include "Verrin/rendering/UnbreakableRuns.h"

#include <QAbstractTextDocumentLayout>
#include <QHash>
#include <QTextLayout>
#include <QTimer>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class PictureSource;
struct PictureState;
struct RemoteImageAttachment;

class PageLayout : public QAbstractTextDocumentLayout {
    Q_OBJECT
public:
    // One slice of layout runs about this long before it yields to the event
    // loop. The paint of what it laid out (the scroll bar's new length at
    // least) follows in the same turn, and the two together stay within
    // half a frame.
    static constexpr std::chrono::milliseconds sliceBudget{4};
    // The pause between slices, in which input and painting are served;
    // slices keep a third of the thread as they did at 5 ms in 15.
    static constexpr std::chrono::milliseconds sliceGap{8};

    explicit PageLayout(QTextDocument* document);
    ~PageLayout() override;

    // The text column: at most `widest` pixels wide, centred in the
    // document's width with the page column's room around it. Without one
    // the text takes the whole width.
    void setColumn(double widest);
    // Room left and right of the text column and above and below the text.
    double horizontalInset() const;
    double verticalInset() const;
    // Not owned; it must outlive the layout or be unset first.
    void setPictureSource(PictureSource* source);
    // Ends what ties the layout to its thread: its timer, the pictures and
    // sharper drawings it asked for, its signals. It does no more work, and
    // may then be freed with its document on another thread.
    void retire();
    // Lays out for paper pages of this height; none for the screen.
    void setPaperHeight(std::optional<double> height);
    // Laid out for print: a table too wide for the column narrows its
    // columns to fit it, breaking words in its cells, as paper cannot
    // scroll sideways. A layout for paper is laid out only when asked
    // (layoutAll), never a slice at a time.
    void setPrinting(bool printing);
    // What becomes of a paragraph's shaped text once its lines are laid
    // out: a view drops it, which keeps a long page's memory down, and
    // shapes again what it paints; a page painted once, as an image of
    // bounded height, keeps it for that paint.
    enum class ShapedText { dropped, kept };
    void setShapedText(ShapedText shaped);

    // Lays out everything that is not laid out yet, now.
    void layoutAll();
    // Lays out at least up to the paragraph holding `position`.
    void ensureLayout(int position);
    // Lays out at least down to document position y.
    void ensureLayoutDownTo(double y);
    // Lays the text out again from the paragraph holding `position`, in slices.
    void relayoutFrom(int position);
    bool isComplete() const;
    // The longest slice so far, for measuring.
    std::chrono::nanoseconds longestSlice() const { return m_longestSlice; }
    // How many times a paragraph's lines were made, for measuring.
    int paragraphLayouts() const { return m_paragraphLayouts; }
    // The text position of the paragraph at vertical position y, or none.
    std::optional<int> blockPositionAt(double y) const;

    // Where pictures still loading were last drawn within `area`, in
    // document coordinates: the view animates their spinners.
    std::vector<QRectF> loadingPictures(const QRectF& area) const;
    // Where pictures were last drawn within `area`, in document
    // coordinates: the view labels them for assistive technology, and plays
    // the moving ones.
    struct PlacedPicture {
        std::shared_ptr<const RemoteImageAttachment> attachment;
        QRectF rect;
    };
    std::vector<PlacedPicture> picturesIn(const QRectF& area) const;
    std::vector<PlacedPicture> movingPictures(const QRectF& area) const;
    std::vector<PlacedPicture> animatedVectors(const QRectF& area) const;
    // Lays the picture out again once its size may have changed (a video's
    // aspect ratio learned by its player).
    void relayoutPicture(const RemoteImageAttachment* attachment) { pictureArrived(attachment); }
    // The turn of the loading spinners, 0 to 1.
    void setSpinnerPhase(double phase);
    // The part of the document the view shows: SVG pictures outside it no
    // longer wait for their sharper drawings.
    void setVisibleArea(const QRectF& area);
    // Scrolls the table at document point `point` sideways by `dx` when it
    // is too wide to show whole; false when there is no such table there.
    bool scrollTableAt(const QPointF& point, double dx);

    void draw(QPainter* painter, const PaintContext& context) override;
    int hitTest(const QPointF& point, Qt::HitTestAccuracy accuracy) const override;
    int pageCount() const override;
    QSizeF documentSize() const override;
    QRectF frameBoundingRect(QTextFrame* frame) const override;
    QRectF blockBoundingRect(const QTextBlock& block) const override;

Q_SIGNALS:
    // Every paragraph is laid out.
    void layoutCompleted();

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override;
    void resizeInlineObject(QTextInlineObject item, int position, const QTextFormat& format) override;
    void drawInlineObject(QPainter* painter, const QRectF& rect, QTextInlineObject item, int position,
                          const QTextFormat& format) override;

private:
    struct BlockGeometry {
        double top = 0;
        double height = 0;
        double width = -1;   // the column width it was laid out for
        bool valid = false;
        bool rightToLeft = false;
    };

    // A paragraph whose lines are being made, perhaps over several slices;
    // its QTextLayout stays between beginLayout() and endLayout() meanwhile.
    struct LineRun {
        int block = -1;
        double top = 0;          // the paragraph's top in the document
        double width = 0;        // the column width it is laid out for
        bool rightToLeft = false;
        double bottom = 0;       // the lowest line's bottom so far, from the paragraph's top
        double y = 0;            // plain text: where the next line goes
        bool first = true;       // plain text: the next line is the first
        std::vector<double> cellBottom;  // table rows: where each cell's next line goes
        QRectF picture;          // floats: where the picture stands
        double textBottom = -1;  // floats: where the text's next line goes
        std::vector<UnbreakableRun> longRuns;  // broken anywhere
        size_t nextLongRun = 0;                // the first that may still come
        bool wrapsAnywhere = false;            // the wrap mode set for the line being made
    };

    bool hasWidth() const;
    double columnWidth() const;
    enum class Invalidate { linesAndPlaces, placesOnly };
    // Blocks from `blockNumber` on are placed again; with their lines made
    // again, or only where their width changed.
    void invalidateFrom(int blockNumber, Invalidate what = Invalidate::linesAndPlaces);
    // Everything is placed again from the top; paragraphs whose width did
    // not change keep their lines.
    void placeAgain();
    void scheduleSlice(std::chrono::milliseconds delay);
    void runSlice();
    // One slice of at most about sliceBudget, timed.
    void runBoundedSlice();
    // Lays out and places blocks from the resume point until `deadline`,
    // or until block `untilBlock` or document position `untilY` is placed.
    void layoutUntil(std::chrono::steady_clock::time_point deadline, int untilBlock = -1,
                     double untilY = -1);
    double laidOutBottom() const;
    // How many blocks from the first have lines to show.
    int placedCount() const;
    double blockTop(int number) const;
    void startLines(const class QTextBlock& block, double top, bool rightToLeft);
    // Makes lines of the run's paragraph until it ends (true), `deadline`
    // passes or its lines reach below `untilY`.
    bool continueLines(const class QTextBlock& block, std::chrono::steady_clock::time_point deadline, double untilY);
    void abandonRun();
    // Wraps the line starting at `position` anywhere inside a long stretch
    // without break opportunities, at word boundaries elsewhere.
    static void chooseWrap(QTextLayout& layout, LineRun& run, int position);
    void placeLinePlain(QTextLine& line, const class QTextBlock& block, LineRun& run);
    void placeLineRow(QTextLine& line, const class QTextBlock& block, LineRun& run);
    void placeLineFloat(QTextLine& line, const class QTextBlock& block, LineRun& run);
    double pushToPage(double y, double height, double top) const;
    const TableColumns& columns(const TableGeometry& geometry, double available) const;
    // The room a row's table is laid out for, its columns there and the part of it that shows.
    double tableRoom(const QTextBlockFormat& format) const;
    struct TablePlace {
        const TableColumns& columns;
        TableWindow window;
    };
    TablePlace tablePlace(const TableRow& row, const QTextBlockFormat& format) const;
    void paintTableScroller(QPainter& painter, const QTextBlock& block, const TablePlace& place) const;
    // The room an attachment at `position` has to fit into.
    double attachmentRoom(int position) const;
    QRectF attachmentBounds(int position, const QTextFormat& format);
    void pictureArrived(const RemoteImageAttachment* attachment);
    // The raster to paint a picture with in `rect`: its copy at the pixels
    // `rect` covers (an SVG picture drawn again, a raster one averaged down)
    // once that is in, the best one held until then.
    QImage shownRaster(const QPainter& painter, const QRectF& rect,
                       const std::shared_ptr<const RemoteImageAttachment>& picture, const PictureState& state);
    void sharpRasterArrived(const RemoteImageAttachment* picture);
    void withdrawSharpRasters();
    // Measures the table of `block` again for a picture that changed size by `change`.
    void remeasureTable(const class QTextBlock& block, int position, double change);
    const TableGeometry& measured(const TableGeometry& geometry) const;
    const std::vector<double>& cellNatural(const TableRow& row) const;
    void paintBlock(QPainter& painter, const QTextBlock& block, const PaintContext& context);

    std::vector<BlockGeometry> m_blocks;
    int m_resume = 0;  // the first block not placed yet
    std::optional<LineRun> m_run;  // the paragraph at m_resume, when its lines are under way
    std::optional<double> m_widestColumn;
    double m_textWidth = -1;  // the document width the placed blocks are for
    int m_characters = 0;     // the document's length at its last change
    bool m_layingOut = false;
    int m_paragraphLayouts = 0;
    std::optional<double> m_paperHeight;
    bool m_printing = false;
    ShapedText m_shapedText = ShapedText::dropped;
    PictureSource* m_pictures = nullptr;
    // Where each picture asked for stands; the attachment is held so that
    // its address cannot pass to another one while its load is under way.
    QHash<const RemoteImageAttachment*, std::pair<std::shared_ptr<const RemoteImageAttachment>, int>>
        m_picturePositions;
    // Tables measured again since a picture in them arrived: their widths
    // and each changed row's cell widths.
    QHash<const TableGeometry*, std::shared_ptr<const TableGeometry>> m_measured;
    QHash<const TableRow*, std::vector<double>> m_rowNatural;
    mutable QHash<const TableGeometry*, std::pair<double, std::shared_ptr<TableColumns>>> m_columns;
    // How far each table too wide for the view is scrolled sideways.
    QHash<const TableGeometry*, double> m_tableOffsets;
    // Where each picture was last drawn.
    QHash<const RemoteImageAttachment*, std::pair<std::shared_ptr<const RemoteImageAttachment>, QRectF>> m_pictureRects;
    // Where each SVG picture that asked for a sharper drawing was last drawn.
    QHash<const RemoteImageAttachment*, std::pair<std::shared_ptr<const RemoteImageAttachment>, QRectF>> m_sharpPlaces;
    double m_spinnerPhase = 0;
    TextGlow m_glow;
    bool m_paintingGlow = false;  // pictures drawn into a glow are not where they stand
    QTimer m_timer{this};  // a child, so that it moves with the document
    // The layout while it takes callbacks, for the pictures' callbacks to
    // reach it by; none once it retired or went.
    std::shared_ptr<PageLayout*> m_self = std::make_shared<PageLayout*>(this);
    std::chrono::nanoseconds m_longestSlice{0};
};

}  // namespace verrin
