/*
 * Turns each edit of a page's text into a preview, a list of pages to create and a noted draft.
 * New text enters through takeText, which raises the generation; setText then scans at once, while
 * typeText marks the scan as pending and leaves it to a timer and a worker. Either way scanOf
 * computes the result from its arguments and applyScan stores it and emits the signals, so a
 * worker result reaches the members on the session's own thread. Links made from a selection and
 * drafted answers go in through setText, so they are scanned and noted like other edits.
 */
#include "Verrin/editing/EditorState.h"

#include "Verrin/editing/DraftStore.h"
#include "Verrin/editing/LanguageModel.h"
#include "Verrin/editing/PageLinks.h"
#include "base/Settings.h"
#include "markdown/MarkdownParser.h"

#include <QMetaMethod>
#include <QtConcurrent/QtConcurrentRun>

namespace verrin {

namespace {

// The text with its wiki links made Markdown links; the titles in order.
QString expandWikiLinks(const QString& text, QStringList& titles)
{
    // Every wiki link opens with "[[": a page without one is not searched.
    if (!text.contains(u"[["_qs))
        return text;
    QString expanded;
    // End of the last match in `text`, so that the stretches between matches are copied unchanged.
    // With one match from 2 to 7 in a text of 9 units, units 0 to 1, the replacement and units 7
    // to 8 are joined.
    qsizetype copied = 0;
    auto matches = wikiLinkPattern().globalMatch(text);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        expanded += QStringView(text).sliced(copied, match.capturedStart() - copied);
        expanded += wikiLinkReplacement(match, titles);
        copied = match.capturedEnd();
    }
    expanded += QStringView(text).sliced(copied);
    return expanded;
}

// A title whose slug is empty still needs a file name and gets "page.md", so two such titles lead
// to the same address.
QString slugPath(QStringView title)
{
    const QString slug = pageSlug(title);
    return (slug.isEmpty() ? u"page"_qs : slug) + u".md"_qs;
}

std::optional<URL> resolvedPage(const QString& path, const URL& base)
{
    const std::optional<URL> reference = URL::parse(path);
    if (!reference)
        return std::nullopt;
    // A relative path takes its scheme from `base`; if the result still has none, it names no
    // place where a page could be created.
    URL resolved = reference->resolved(base);
    if (!resolved.scheme)
        return std::nullopt;
    return resolved;
}

}  // namespace

// Members are initialized in the order the header declares them: m_text copies `text` before
// m_original moves it. Declaring m_original first would leave m_text with a moved-from string.
EditorState::EditorState(URL url, QString text, std::optional<QString> etag, bool isNew, Settings& settings,
    DraftStore* drafts, QObject* parent)
    : QObject(parent)
    , m_url(std::move(url))
    , m_text(text)
    , m_original(std::move(text))
    , m_etag(std::move(etag))
    , m_isNew(isNew)
    , m_settings(settings)
    , m_drafts(drafts)
{
    // A missing setting, or one that is not a boolean, selects the rich mode.
    const QJsonValue rich = m_settings.value(QString(richSetting));
    m_isRich = rich.isBool() ? rich.toBool() : true;
    m_typingPause.setSingleShot(true);
    m_typingPause.setInterval(typingScanDelay);
    connect(&m_typingPause, &QTimer::timeout, this, &EditorState::startScan);
    connect(&m_scan, &QFutureWatcher<LinkScan>::finished, this, &EditorState::scanFinished);
    scanLinks();
}

void EditorState::setText(QString value)
{
    takeText(std::move(value));
    scanLinks();
    noteDraft();
}

void EditorState::typeText(QString value)
{
    // Each changed text restarts the single-shot timer, so only a pause in typing fires it. The
    // pending signal is emitted for the first change alone, as m_scanned is already false for
    // those that follow.
    if (takeText(std::move(value))) {
        m_typingPause.start();
        if (std::exchange(m_scanned, false))
            Q_EMIT isScanPendingChanged();
    }
    noteDraft();
}

bool EditorState::takeText(QString value)
{
    if (m_text == value)
        return false;
    // Raised before textChanged is emitted, so that a worker result for the previous text is
    // already out of date when receivers run.
    ++m_generation;
    m_text = std::move(value);
    Q_EMIT textChanged();
    return true;
}

void EditorState::setRich(bool value)
{
    assign(m_isRich, value, &EditorState::isRichChanged);
    m_settings.setValue(QString(richSetting), value);
}

void EditorState::setURL(URL value)
{
    assign(m_url, std::move(value), &EditorState::urlChanged);
}

void EditorState::setShown(bool value)
{
    assign(m_isShown, value, &EditorState::isShownChanged);
}

void EditorState::setSelection(std::optional<TextSelection> value)
{
    assign(m_selection, std::move(value), &EditorState::selectionChanged);
}

void EditorState::setSaving(bool value)
{
    assign(m_isSaving, value, &EditorState::isSavingChanged);
}

void EditorState::setDrafting(bool value)
{
    assign(m_isDrafting, value, &EditorState::isDraftingChanged);
}

void EditorState::setDraftError(std::optional<QString> value)
{
    assign(m_draftError, std::move(value), &EditorState::draftErrorChanged);
}

void EditorState::setDraftContext(std::optional<DraftContext> value)
{
    assign(m_draftContext, std::move(value), &EditorState::draftContextChanged);
}

void EditorState::setParentPage(std::optional<Parent> value)
{
    assign(m_parent, std::move(value), &EditorState::parentPageChanged);
}

// A new page counts as changed even while its text is untouched; for a loaded page, typing the
// original text back clears the change.
bool EditorState::hasChanges() const
{
    return m_isNew || m_text != m_original;
}

void EditorState::scanLinks()
{
    applyScan(scanOf(m_text, m_url, m_linkedPages, isPreviewWatched() ? &preview() : nullptr, m_generation));
}

void EditorState::settleLinks()
{
    if (!m_scanned)
        scanLinks();
}

void EditorState::startScan()
{
    // A scan still running starts the next one when it ends.
    if (m_scanned || m_scan.isRunning())
        return;
    // The worker gets copies of everything it reads, because the members may change while it runs.
    // The preview is copied here too, since preview() may parse and write to the mutable members.
    std::optional<MarkdownDocument> previous;
    if (isPreviewWatched())
        previous = preview();
    m_scan.setFuture(QtConcurrent::run(
        [text = m_text, url = m_url, linked = m_linkedPages, previous = std::move(previous), generation = m_generation] {
            return scanOf(text, url, linked, previous ? &*previous : nullptr, generation);
        }));
}

void EditorState::scanFinished()
{
    LinkScan scan = m_scan.future().takeResult();
    // A direct scan, such as the one in setText or settleLinks, got there first; its result is at
    // least as new as this one.
    if (m_scanned)
        return;
    // If a scan started at generation 4 and a keystroke made it 5, the result is dropped. An
    // active timer will start the next scan itself; one that fired during this scan was turned
    // away by startScan, so the scan has to start here.
    if (scan.generation == m_generation)
        applyScan(std::move(scan));
    else if (!m_typingPause.isActive())
        startScan();
}

void EditorState::applyScan(LinkScan scan)
{
    // Set before any signal, so a receiver that asks isScanPending gets the new answer. Stopping
    // the timer below keeps a typed text that was just scanned from being scanned again.
    const bool wasPending = !std::exchange(m_scanned, true);
    m_typingPause.stop();
    // An unwatched preview was not parsed: it is parsed when read.
    m_previewStale = !scan.parsedPreview;
    if (scan.previewChanged) {
        m_preview = std::move(scan.preview);
        Q_EMIT previewChanged();
    }
    assign(m_newPages, std::move(scan.newPages), &EditorState::newPagesChanged);
    if (wasPending)
        Q_EMIT isScanPendingChanged();
}

EditorState::LinkScan EditorState::scanOf(const QString& text, const URL& url, const QList<NewPage>& linkedPages,
    const MarkdownDocument* previous, quint64 generation)
{
    QStringList titles;
    const QString expanded = expandWikiLinks(text, titles);
    LinkScan scan;
    scan.generation = generation;
    if (previous) {
        scan.parsedPreview = true;
        scan.preview = MarkdownParser::parse(expanded, MarkdownParser::Macros::expand);
        scan.previewChanged = !(scan.preview == *previous);
    }
    // Linked pages come first, so when a wiki link resolves to the same address the linked page's
    // title and path are kept. Two wiki titles with one address likewise give one page, named
    // after the first.
    QList<NewPage> candidates = linkedPages;
    for (const QString& title : titles) {
        const QString path = slugPath(title);
        const std::optional<URL> address = resolvedPage(path, url);
        const bool listed = address && std::any_of(candidates.cbegin(), candidates.cend(),
            [&](const NewPage& page) { return page.url == *address; });
        if (address && !listed)
            candidates.append({*address, title, path});
    }
    // A candidate counts only while the expanded text holds its link: for the path "a.md", the
    // characters "](a.md)". A linked page whose link was deleted leaves newPages but stays in
    // m_linkedPages, so it returns if the link does.
    for (const NewPage& page : candidates) {
        if (expanded.contains(u"]("_qs + page.path + u')'))
            scan.newPages.append(page);
    }
    return scan;
}

// Needed for the first change after connecting: if the preview were still stale then, scanLinks
// would have preview() parse the new text, compare that text with itself and emit no
// previewChanged.
void EditorState::connectNotify(const QMetaMethod& signal)
{
    // A preview watched from now on is compared at each change with the one before.
    if (signal == QMetaMethod::fromSignal(&EditorState::previewChanged))
        preview();
}

bool EditorState::isPreviewWatched() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&EditorState::previewChanged));
}

const MarkdownDocument& EditorState::preview() const
{
    // Parses at most once per unwatched scan, and emits no signal, because the caller is already
    // reading the result.
    if (m_previewStale) {
        m_preview = MarkdownParser::parse(publishedText(), MarkdownParser::Macros::expand);
        m_previewStale = false;
    }
    return m_preview;
}

QString EditorState::publishedText() const
{
    QStringList titles;
    return expandWikiLinks(m_text, titles);
}

std::optional<QString> EditorState::title() const
{
    return preview().title();
}

std::optional<TextRange> EditorState::selectedRange() const
{
    if (!m_selection || m_selection->ranges.size() != 1)
        return std::nullopt;
    const TextRange range = m_selection->ranges.first();
    // The end may equal the text's size: in a text of 5 units, start 3 with length 2 is accepted
    // and start 4 with length 2 is refused. The callers slice the text with this range unchecked.
    if (range.length <= 0 || range.start < 0 || range.start + range.length > m_text.size())
        return std::nullopt;
    return range;
}

void EditorState::replaceWithLink(TextRange range, const QString& words, const QString& destination)
{
    const QString link = u'[' + escapedLinkText(words) + u"]("_qs + destination + u')';
    QString text = m_text;
    text.replace(range.start, range.length, link);
    // The text goes in before the caret, so the caret lies within the text when selectionChanged
    // is emitted. A link of 9 units placed at 4 puts it at 13.
    setText(std::move(text));
    setSelection(TextSelection::insertionPoint(range.start + int(link.size())));
}

std::optional<URL> EditorState::linkSelectionToNewPage()
{
    const std::optional<TextRange> range = selectedRange();
    if (!range)
        return std::nullopt;
    const QString words = m_text.sliced(range->start, range->length).trimmed();
    if (words.isEmpty() || words.contains(u'\n') || words.contains(u'\r'))
        return std::nullopt;
    const QString path = slugPath(words);
    // The link must be in the text before the page is added: the scan in addLinkedPage lists a
    // page only if it finds its link there.
    replaceWithLink(*range, words, path);
    return addLinkedPage(words, path);
}

bool EditorState::linkSelection(const QString& destination)
{
    const std::optional<TextRange> range = selectedRange();
    if (!range)
        return false;
    // Unlike a link to a new page, the words are taken untrimmed and may span lines, as no file
    // name is made from them.
    replaceWithLink(*range, m_text.sliced(range->start, range->length), destination);
    return true;
}

std::optional<URL> EditorState::addLinkedPage(const QString& title, const QString& path)
{
    const std::optional<URL> address = resolvedPage(path, m_url);
    if (!address)
        return std::nullopt;
    QList<NewPage> linked = m_linkedPages;
    linked.append({*address, title, path});
    assign(m_linkedPages, std::move(linked), &EditorState::linkedPagesChanged);
    // The text has not changed here, but the list of candidates has, so the new pages are worked
    // out again.
    scanLinks();
    return address;
}

bool EditorState::canDraft(const LanguageModel& model) const
{
    return model.isAvailable() && m_draftContext.has_value();
}

QCoro::Task<> EditorState::draftPage(LanguageModel& model)
{
    // Also guards the dereference of m_draftContext below.
    if (!canDraft(model))
        co_return;
    // The session can be destroyed while the coroutine is suspended, so after the wait its members
    // are reached through this pointer and only once it has been checked.
    const QPointer<EditorState> self(this);
    setDrafting(true);
    const QString before = m_text;
    // What drafting last wrote; a text that differs from it was typed by the
    // user, and from then on the model's answer no longer goes in.
    auto written = std::make_shared<QString>(before);
    // Shared between the callback and the coroutine, which reads both values again after a
    // failure.
    auto typedOver = std::make_shared<bool>(false);
    const LanguageModel::Snapshot snapshot = [self, before, written, typedOver](const QString& answer) {
        if (!self || *typedOver)
            return;
        if (self->m_text != *written) {
            *typedOver = true;
            return;
        }
        *written = before + answer;
        // Each answer replaces the one before, so it has to be the whole answer so far: with "A"
        // as the text, the answers "b" and "bc" give "Ab" and then "Abc".
        self->setText(*written);
    };
    std::optional<QString> failure;
    try {
        co_await model.respond(draftInstructions(), draftPrompt(*m_draftContext), snapshot);
    } catch (const std::exception& error) {
        // Only kept here; it is reported after the check that the session still exists.
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    // Comparing with `written` again catches typing that came after the last answer, which the
    // callback had no chance to see.
    if (failure) {
        // The text from before drafting comes back, unless the user has typed since.
        if (!*typedOver && self->m_text == *written)
            self->setText(before);
        self->setDraftError(failure);
    }
    self->setDrafting(false);
}

void EditorState::noteDraft()
{
    if (m_isShown && m_drafts)
        m_drafts->noteDraft(*this);
}

}  // namespace verrin
