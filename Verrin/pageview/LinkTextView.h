#pragma once

// The read-only text view of a rendered page: laid out by a PageLayout in a
// centred column, with link hover reporting, the cursor that fits what is
// under the pointer (hand, I-beam, arrow), and copies in the reader's text
// (pictures as their description, formulas as TeX, table cells separated
// by tabs, rules as "---").

#include "Verrin/rendering/PageEdit.h"
#include "Verrin/rendering/PageLayout.h"
#include "base/URL.h"
#include "markdown/ThemeSheet.h"

#include <QTextBrowser>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace verrin {

class MovingPictures;
class SVGPictures;
class PictureLabels;
class VideoBoxes;
class PageViewHost;
class PictureSource;
struct RemoteImageAttachment;

// What the page's style item asks for: the style editor of the element
// under the click, shown at that point of the view's viewport.
struct StyleRequest {
    ThemeSheet::Element element;
    QPoint point;
};

class LinkTextView : public QTextBrowser {
    Q_OBJECT
public:
    explicit LinkTextView(QWidget* parent = nullptr);
    ~LinkTextView() override;

    void setHost(PageViewHost* host) { m_host = host; }
    PageViewHost* host() const { return m_host; }
    // Shows `document`, laid out by a new PageLayout with its pictures from
    // `pictures` (not owned: it must outlive the page or be detached first).
    void setPage(std::shared_ptr<QTextDocument> document, PictureSource* pictures);
    void detachPictures();
    PageLayout* pageLayout() const;

    QString pageTheme = QStringLiteral("standard");
    // Set by the window: the style item of the page's menu opens the style
    // editor through it. Without it the menu has no style item.
    std::function<void(const StyleRequest&)> onShowStyle;
    // Set by the window: the page's menu then offers to mark the page or
    // the selected passage, and raises the request through it.
    std::function<void(const PageEdit&)> onEdit;
    // Set by the window: the page's menu then offers to link the selected
    // words to a new page (through it), to the marked page and to an
    // address, and to remove the link under the pointer (through onEdit).
    std::function<void(const QString&)> onLinkToNew;
    // The title of the marked page that words can be linked to; none while
    // nothing is marked (or unset): the menu then offers no such link.
    std::function<std::optional<QString>()> markedTitle;
    // Whether the page may be edited now; while it answers false the
    // linking items are disabled. Unset, they are enabled.
    std::function<bool()> mayEditPage;
    // The name of the application the desktop opens a web address with,
    // and opening it there; without both the link menu has no such item.
    std::function<std::optional<QString>(const URL&)> browserName;
    std::function<void(const URL&)> onOpenInBrowser;

    // The menu for a click at `point` (viewport coordinates): the page-edit
    // items (removing the link there, linking the selected words, marking),
    // the link items when a link is there, the text view's own items, then
    // a divider and the style of the element there.
    std::unique_ptr<QMenu> pageMenu(const QPoint& point);
    // What dragging from `point` carries out of the page: the link there,
    // else the picture there once it has arrived; none elsewhere.
    std::unique_ptr<QMimeData> dragData(const QPoint& point) const;
    // The character under `point` (viewport coordinates), the nearest on its
    // line; none off the text.
    std::optional<int> characterIndex(const QPoint& point) const;
    double maxContentWidth() const { return m_maxContentWidth; }
    void setMaxContentWidth(double width);

    // The reader's text of the characters from `from` to `to`; empty when
    // the range is not inside the text.
    QString plainText(int from, int to) const;
    // Under a point in viewport coordinates.
    std::optional<int> linkIndex(const QPoint& point) const;
    std::optional<URL> linkURL(const QPoint& point) const;
    bool isOverText(const QPoint& point) const;
    // The link at the start of the selection and the link's whole text.
    std::optional<std::pair<URL, QString>> selectedLink() const;
    // The link under a point in viewport coordinates and its whole text.
    std::optional<std::pair<URL, QString>> linkAndText(const QPoint& point) const;
    std::optional<URL> hovered() const { return m_hovered; }
    // The tool tip of the picture under a point: its title, else its alt.
    std::optional<QString> pictureToolTip(const QPoint& point) const;
    // Spinners turn while a picture on screen is loading, and only then.
    bool isAnimatingPictures() const { return m_spinnerTimer.isActive(); }
    // The moving pictures on screen that play.
    MovingPictures& movingPictures() const { return *m_moving; }
    SVGPictures& svgPictures() const { return *m_svgs; }
    // The labels of the pictures on screen, for assistive technology.
    PictureLabels& pictureLabels() const { return *m_labels; }
    VideoBoxes& videoBoxes() const { return *m_videos; }

    // The start of the paragraph at document position y, or none.
    std::optional<int> textOffset(double y) const;
    // Brings the paragraph holding `offset` to the top, `margin` below the edge.
    void scrollToOffset(int offset, double margin);
    // The same, once, with the layout as it stands.
    void scrollToBlock(int offset, double margin);
    // The paragraph at the bottom edge of the visible area.
    int bottomOffset() const;
    // The visible area in document coordinates.
    QRectF visibleRect() const;

Q_SIGNALS:
    // The view drew its text (on screen or into a grab).
    void painted();
    // setPage() gave the view another document.
    void pageShown();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    // A click on a link opens it: Ctrl for a new tab, Ctrl+Shift for one in front.
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // Sideways over a table too wide to show whole, the table scrolls.
    void wheelEvent(QWheelEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    // Shown, the page stays where it stands: the text edit's own first show
    // after a page set while hidden scrolls to the text cursor, which would
    // take a hidden tab away from the place it was left at.
    void showEvent(QShowEvent* event) override;

private:
    void addPageEditItems(QMenu& menu, const QPoint& point, QAction* before);
    // Removing the link at `point` and linking the selected `words`, while onLinkToNew is set.
    QList<QAction*> linkingItems(QMenu& menu, const QPoint& point, const std::optional<QString>& words);
    QAction* editItem(QMenu& menu, const QString& icon, const QString& title, const QKeySequence& keys, bool enabled,
        std::function<void()> action);
    // An action that raises `edit` through onEdit.
    std::function<void()> raising(PageEdit edit);
    std::optional<std::pair<URL, QString>> linkAround(int position) const;
    void openLink(const URL& link, Qt::KeyboardModifiers modifiers);
    void addLinkItems(QMenu& menu, const URL& link, QAction* before);
    std::shared_ptr<const RemoteImageAttachment> pictureAt(const QPoint& point) const;
    void updateCursor(bool overLink, bool overText);
    void setHovered(const std::optional<URL>& url);
    QPointF documentPoint(const QPoint& point) const;
    std::vector<QRectF> loadingPictures() const;
    void updateSpinners();
    void turnSpinners();
    void followPictures();

    PageViewHost* m_host = nullptr;
    std::shared_ptr<QTextDocument> m_document;
    PictureSource* m_pictures = nullptr;
    // Where a press on a link or a picture began, until it turns into a drag.
    std::optional<QPoint> m_dragStart;
    // The link a press of the left button began on, until its release.
    std::optional<URL> m_linkPressed;
    double m_maxContentWidth = 760;
    std::optional<URL> m_hovered;
    QTimer m_spinnerTimer;
    double m_spinnerPhase = 0;
    MovingPictures* m_moving = nullptr;  // children of the viewport
    SVGPictures* m_svgs = nullptr;
    PictureLabels* m_labels = nullptr;
    VideoBoxes* m_videos = nullptr;
};

}  // namespace verrin
