#pragma once

// The view of a rendered page: a LinkTextView with its PageScrollView, kept
// in line with its inputs. A new rendering is made only when the document,
// base address, zoom or theme changed, or for a new document number; the
// browser model's rendering made ahead of time is taken when its key
// matches. Switching theme or zoom keeps the paragraph at the top in place;
// a new document starts at its top or at the offset it was left at, held
// there while it is laid out until the view scrolls otherwise.

#include "Verrin/rendering/Prerendered.h"
#include "Verrin/rendering/Theme.h"
#include "markdown/MarkdownDocument.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace verrin {

class LinkTextView;
class PageScrollView;
class ImageCache;
class PagePictures;
class ReadingPlace;
class PageViewHost;

class MarkdownView : public QWidget {
    Q_OBJECT
public:
    struct Inputs {
        MarkdownDocument document;
        std::optional<URL> baseURL;
        int documentID = 0;  // another number is another page; the editor's preview stays 0
        std::optional<int> restoreOffset;
        // The browser model's rendering made ahead, taken when its key matches.
        std::shared_ptr<const Prerendered> prerendered;
        double zoom = 1;
        Theme theme = Theme::standard();
        // A heading anchor or text fragment to scroll to once; see scrollAnchorHandled.
        std::optional<QString> scrollAnchor;
    };

    explicit MarkdownView(QWidget* parent = nullptr);
    ~MarkdownView() override;

    void setHost(PageViewHost* host);
    // Where pictures come from: the shared cache unless set; not owned.
    void setImageCache(ImageCache& cache) { m_imageCache = &cache; }
    // Brings the view in line with `inputs`, in the system's light or dark
    // appearance; a change of appearance later brings it in line again.
    void update(const Inputs& inputs);

    LinkTextView& textView() const { return *m_textView; }
    PageScrollView& scrollView() const { return *m_scrollView; }
    // How many renderings the view has made itself (a first screen and its
    // whole page count once).
    int renderCount() const { return m_renderCount; }
    // Whether the view shows its page whole, not its first screen alone.
    bool showsWholePage() const { return m_output.complete; }
    // Where the page is read: the paragraph at the top, or the place still
    // held for it; none at the very top.
    std::optional<int> readingOffset() const;

    // The offset of the heading that `fragment` names among `anchors` (slugs
    // to offsets): percent-decoded, compared without case and composition,
    // and else read as a heading's text.
    static std::optional<int> anchorOffset(const QHash<QString, int>& anchors, const QString& fragment);

Q_SIGNALS:
    // The scroll anchor was acted on; the owner sets its anchor back to none.
    void scrollAnchorHandled();

private:
    bool renderDocument(const Inputs& inputs);
    void showOutput(DocumentRenderer::Output output);
    // Shows the whole page in place of its first screen once `whole` has
    // it, when the first screen is `pending` it; `owned` when the view
    // started it.
    void awaitWhole(QFuture<DocumentRenderer::Output> whole, bool owned, bool pending);
    void showWhole(DocumentRenderer::Output whole);
    void showNewDocument(const Inputs& inputs);
    void scrollToAnchor(const QString& anchor);
    void applyTheme(const Theme& theme);
    void updateSection();
    ImageCache& imageCache() const;
    // The first screen of a document counts as loaded once it was drawn and
    // the pictures that were loading then have come.
    void noteDrawn();
    void reportFirstScreen();

    LinkTextView* m_textView;
    PageScrollView* m_scrollView;
    PageViewHost* m_host = nullptr;
    ImageCache* m_imageCache = nullptr;
    // Each rendering asks the cache afresh, so failed pictures are tried again.
    std::unique_ptr<PagePictures> m_pictures;
    std::optional<Inputs> m_inputs;  // the last inputs, their anchor acted on
    std::optional<Theme> m_theme;
    std::optional<Prerendered::Key> m_rendered;
    DocumentRenderer::Output m_output;  // what the text view shows, made for m_rendered
    // The whole page to follow a first screen, whether the view started it,
    // and the number of the wait that is current.
    QFuture<DocumentRenderer::Output> m_whole;
    bool m_ownsWhole = false;
    int m_wholeGeneration = 0;
    // What the first screen could not show, for the whole page.
    std::optional<QString> m_pendingAnchor;
    ReadingPlace* m_place;
    QHash<QString, int> m_anchors;
    std::vector<std::pair<int, QString>> m_sections;  // ascending by offset
    std::optional<QString> m_section;
    int m_documentID = 0;
    int m_renderCount = 0;
    // The documents drawn, whose pictures came and whose first screen was
    // reported, last of each.
    std::optional<int> m_drawnDocument;
    std::optional<int> m_loadedDocument;
    std::optional<int> m_reportedDocument;
};

}  // namespace verrin
