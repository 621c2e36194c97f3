#pragma once

// The editing session of one page: the Markdown text being edited, the text
// and ETag it started from, whether the page is new, the editor's mode, the
// progress of publishing and drafting, and the pages that publishing will
// create along with it. A browser window holds at most one, as its editor;
// the editor views observe it. Every property has a NOTIFY signal that is
// emitted only when the stored value changes.
//
// On every change of the text the session re-expands its wiki links into a
// preview document and works out the new pages the text links to; while it
// is shown in its window it notes each change in the draft store. Text typed
// in the source editor is scanned on a worker once the typing pauses, so a
// keystroke never waits for a parse of the whole page; publishing settles a
// scan still to come first.
//
// Lives on the GUI thread.

#include "Verrin/editing/DraftContext.h"
#include "base/URL.h"
#include "markdown/MarkdownDocument.h"

#include <QCoro/QCoroTask>
#include <QFutureWatcher>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <optional>

namespace verrin {

class DraftStore;
class LanguageModel;
class Settings;

// A range of the text in UTF-16 code units; an insertion point has length 0.
struct TextRange {
    int start = 0;
    int length = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The selection of the source text view: one range, several ranges, or an
// insertion point (one range of length 0).
struct TextSelection {
    QList<TextRange> ranges;

    static TextSelection insertionPoint(int position) { return {{{position, 0}}}; }
    static TextSelection range(int start, int length) { return {{{start, length}}}; }
    friend bool operator==(const TextSelection&, const TextSelection&) = default;
};

class EditorState : public QObject {
    Q_OBJECT
    Q_PROPERTY(verrin::URL url READ url WRITE setURL NOTIFY urlChanged)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool isShown READ isShown WRITE setShown NOTIFY isShownChanged)
    Q_PROPERTY(std::optional<verrin::TextSelection> selection READ selection WRITE setSelection NOTIFY selectionChanged)
    Q_PROPERTY(bool isRich READ isRich WRITE setRich NOTIFY isRichChanged)
    Q_PROPERTY(bool isSaving READ isSaving WRITE setSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool isDrafting READ isDrafting WRITE setDrafting NOTIFY isDraftingChanged)
    Q_PROPERTY(std::optional<QString> draftError READ draftError WRITE setDraftError NOTIFY draftErrorChanged)
    Q_PROPERTY(std::optional<verrin::DraftContext> draftContext READ draftContext WRITE setDraftContext NOTIFY draftContextChanged)
    Q_PROPERTY(std::optional<verrin::EditorState::Parent> parentPage READ parentPage WRITE setParentPage NOTIFY parentPageChanged)
    Q_PROPERTY(verrin::MarkdownDocument preview READ preview NOTIFY previewChanged)
    Q_PROPERTY(bool isScanPending READ isScanPending NOTIFY isScanPendingChanged)
    Q_PROPERTY(QList<verrin::EditorState::NewPage> newPages READ newPages NOTIFY newPagesChanged)
    Q_PROPERTY(QList<verrin::EditorState::NewPage> linkedPages READ linkedPages NOTIFY linkedPagesChanged)

public:
    // A page that publishing the text creates.
    struct NewPage {
        // Where the page is created.
        URL url;
        // The words or title the page is named after.
        QString title;
        // The link address as written in the text, relative to the session's url.
        QString path;
        friend bool operator==(const NewPage&, const NewPage&) = default;
    };

    // The page that gets a link to this new page when it is published.
    struct Parent {
        // The page as shown.
        URL url;
        // Where the page is written (its content location, else `url`).
        URL editURL;
        // Its Markdown as loaded.
        QString source;
        std::optional<QString> etag;
        friend bool operator==(const Parent&, const Parent&) = default;
    };

    // The setting that remembers the last mode chosen.
    static constexpr QLatin1StringView richSetting{"editor.rich"};
    // Quiet time after a keystroke before typed text is scanned for links.
    static constexpr std::chrono::milliseconds typingScanDelay{100};

    // A session for the page at `url` with `text` as loaded. `settings` gives
    // and keeps the mode; `drafts`, when given, is told of every change of the
    // text while the session is shown. Both outlive the session.
    EditorState(URL url, QString text, std::optional<QString> etag, bool isNew, Settings& settings,
        DraftStore* drafts = nullptr, QObject* parent = nullptr);

    const URL& url() const { return m_url; }
    const QString& text() const { return m_text; }
    bool isShown() const { return m_isShown; }
    const std::optional<TextSelection>& selection() const { return m_selection; }
    const QString& original() const { return m_original; }
    const std::optional<QString>& etag() const { return m_etag; }
    bool isNew() const { return m_isNew; }
    bool isRich() const { return m_isRich; }
    bool isSaving() const { return m_isSaving; }
    bool isDrafting() const { return m_isDrafting; }
    const std::optional<QString>& draftError() const { return m_draftError; }
    const std::optional<DraftContext>& draftContext() const { return m_draftContext; }
    // Named so, not `parent`, to keep QObject::parent() in reach.
    const std::optional<Parent>& parentPage() const { return m_parent; }
    // The text parsed as a page. Parsing a long page costs more than a
    // keystroke may: only a preview that is watched (previewChanged has a
    // receiver) is parsed on every change, any other when it is read.
    const MarkdownDocument& preview() const;
    const QList<NewPage>& newPages() const { return m_newPages; }
    const QList<NewPage>& linkedPages() const { return m_linkedPages; }

    // Assigning the text always rescans the links and, while shown, notes the
    // draft, even when the text is equal (no signal then).
    void setText(QString value);
    // The text as the user types it: noted as a draft at once, like setText,
    // but its links are scanned on a worker once `typingScanDelay` has passed
    // without another keystroke. A scan of an older text never lands.
    void typeText(QString value);
    // Whether the preview and the new pages are still those of an older text.
    bool isScanPending() const { return !m_scanned; }
    // Brings the preview and the new pages up to date at once when a scan of
    // typed text is still to come.
    void settleLinks();
    // Always writes the mode to the "editor.rich" setting.
    void setRich(bool value);
    void setURL(URL value);
    void setShown(bool value);
    void setSelection(std::optional<TextSelection> value);
    void setSaving(bool value);
    void setDrafting(bool value);
    void setDraftError(std::optional<QString> value);
    void setDraftContext(std::optional<DraftContext> value);
    void setParentPage(std::optional<Parent> value);

    // The page is new, or its text differs from the text as loaded.
    bool hasChanges() const;
    // Recomputes the new pages from the text, and the preview while it is watched.
    void scanLinks();
    // The text to publish: every wiki link made a Markdown link.
    QString publishedText() const;
    // The title that names the page: the preview's, if it has one.
    std::optional<QString> title() const;

    // Turns the selected words (one range, on one line) into a link to a new
    // page "slug.md" and puts the caret after the link; the new page's
    // address, or none (nothing changed) without a usable selection.
    std::optional<URL> linkSelectionToNewPage();
    // Turns the selected text (one range, not empty) into a link to
    // `destination` and puts the caret after the link; false (nothing
    // changed) without such a selection.
    bool linkSelection(const QString& destination);
    // Adds a page to create under `path` (resolved against `url`); its
    // address, or none when the path does not resolve.
    std::optional<URL> addLinkedPage(const QString& title, const QString& path);

    // Whether drafting with `model` is offered: the model is available and
    // the session knows what the new page is about.
    bool canDraft(const LanguageModel& model) const;
    // Streams the model's answer after the text; see LanguageModel.h.
    QCoro::Task<> draftPage(LanguageModel& model);

Q_SIGNALS:
    void urlChanged();
    void textChanged();
    void isShownChanged();
    void selectionChanged();
    void isRichChanged();
    void isSavingChanged();
    void isDraftingChanged();
    void draftErrorChanged();
    void draftContextChanged();
    void parentPageChanged();
    void previewChanged();
    // After the preview's and the new pages' own signals, when a scan lands.
    void isScanPendingChanged();
    void newPagesChanged();
    void linkedPagesChanged();

protected:
    void connectNotify(const QMetaMethod& signal) override;

private:
    // What a scan of the text works out.
    struct LinkScan {
        MarkdownDocument preview;
        // Whether the preview was watched, so `preview` was parsed.
        bool parsedPreview = false;
        // Whether `preview` differs from the preview the scan started from.
        bool previewChanged = false;
        QList<NewPage> newPages;
        // The text's generation the scan was made for.
        quint64 generation = 0;
    };

    template<typename T>
    void assign(T& stored, T value, void (EditorState::*changed)())
    {
        if (stored == value)
            return;
        stored = std::move(value);
        Q_EMIT(this->*changed)();
    }
    void noteDraft();
    // Takes a new text, false when it is the same; both setters start here.
    bool takeText(QString value);
    // The new pages of `text`, and its preview compared with `previous`
    // when there is one (a watched preview); pure, so that a worker can run it.
    static LinkScan scanOf(const QString& text, const URL& url, const QList<NewPage>& linkedPages,
        const MarkdownDocument* previous, quint64 generation);
    bool isPreviewWatched() const;
    void startScan();
    void scanFinished();
    void applyScan(LinkScan scan);
    // The one selected range, when it is not empty and lies in the text.
    std::optional<TextRange> selectedRange() const;
    // Replaces `range` with a link of `words` to `destination`, the caret after it.
    void replaceWithLink(TextRange range, const QString& words, const QString& destination);

    URL m_url;
    QString m_text;
    bool m_isShown = false;
    std::optional<TextSelection> m_selection;
    const QString m_original;
    const std::optional<QString> m_etag;
    const bool m_isNew;
    bool m_isRich = true;
    bool m_isSaving = false;
    bool m_isDrafting = false;
    std::optional<QString> m_draftError;
    std::optional<DraftContext> m_draftContext;
    std::optional<Parent> m_parent;
    mutable MarkdownDocument m_preview;
    mutable bool m_previewStale = false;
    QList<NewPage> m_newPages;
    QList<NewPage> m_linkedPages;
    Settings& m_settings;
    DraftStore* m_drafts;
    // Counts the changes of the text, so that a scan can tell it is stale.
    quint64 m_generation = 0;
    // The preview and new pages are those of the text.
    bool m_scanned = true;
    QTimer m_typingPause;
    QFutureWatcher<LinkScan> m_scan;
};

}  // namespace verrin
