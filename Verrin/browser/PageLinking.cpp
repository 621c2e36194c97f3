/*
 * Turns words of the shown page into a link, or a link back into words, along one of two routes.
 * With an editor open, linking works on the editor's selection and stops there; otherwise the
 * page's whole Markdown source is rewritten and handed to publishSource. Requests of the page's
 * menu enter through carryOut, which passes them on by kind. On the publishing route
 * mayPublishPage is asked before the source is searched, and a search that finds nothing ends in
 * an alert with nothing published.
 */
#include "Verrin/browser/PageLinking.h"

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/LinkMark.h"
#include "Verrin/editing/EditorState.h"
#include "Verrin/editing/PageLinks.h"
#include "Verrin/editing/PageWriter.h"
#include "Verrin/rendering/PageEdit.h"
#include "base/UnicodeText.h"

namespace verrin {

namespace {

// Whether the page shown may have its source changed and published.
bool mayPublishPage(const BrowserModel& model)
{
    // Edit access alone is not enough: publishing from an error page would write the changed error
    // text over the real page.
    const std::optional<LoadedPage>& page = model.page();
    return model.access().kind == BrowserModel::EditAccess::Kind::granted && page && page->status <= LoadedPage::lastGoodStatus;
}

bool isTrimmedFromWords(char32_t scalar)
{
    return isWhiteSpace(scalar) || QChar::isPunct(scalar);
}

// The words without the punctuation and white space at their ends: "sky," is "sky".
QString coreWords(QStringView words)
{
    // Both ends move inwards by whole characters. For "sky," the start stays at 0 and the end goes
    // from 4 to 3. Words that are punctuation throughout come out empty, which callers must check
    // for.
    qsizetype start = 0;
    qsizetype end = words.size();
    while (start < end && isTrimmedFromWords(scalarAt(words, start)))
        start += scalarAt(words, start) > 0xFFFF ? 2 : 1;
    while (end > start) {
        // A low surrogate at the end is the second half of a character above 0xFFFF, so the step
        // back is two units; the length test keeps it from passing the start.
        const qsizetype last = end >= start + 2 && words[end - 1].isLowSurrogate() ? end - 2 : end - 1;
        if (!isTrimmedFromWords(scalarAt(words, last)))
            break;
        end = last;
    }
    return words.sliced(start, end - start).toString();
}

// Publishes `source` as the new text of `page` (the page shown), from a
// session of its own, where the page's publications go.
void publishSource(BrowserModel& model, const LoadedPage& page, const QString& source)
{
    const BrowserModel::EditorHandle session =
        model.makeEditor(PageWriter::publicationTarget(page), page.source, page.etag, false);
    session->setText(source);
    model.publish(session);
}

}  // namespace

void linkToMarked(BrowserModel& model, const std::optional<QString>& words)
{
    const std::optional<LinkMark::Target> target = LinkMark::shared().target();
    if (!target)
        return;
    // The window's address stands in while no page is loaded. This check comes before linkToMark
    // looks for an editor, so it holds on both routes.
    const URL shown = model.page() ? model.page()->url : model.url();
    if (target->url.hasScheme(u"file") && !shown.hasScheme(u"file")) {
        model.setAlert(BrowserModel::tr("A web page can't link to a file on this computer."));
        return;
    }
    linkToMark(model, words, target->linkAddress());
}

void linkToMark(BrowserModel& model, const std::optional<QString>& words, const URL& target)
{
    const QString noWords = BrowserModel::tr("Select a few words first.");
    // An open editor ends the request whatever the outcome: `words` is ignored, and a failed
    // linkSelection must not fall through to publishing.
    if (const BrowserModel::EditorHandle editor = model.editor()) {
        if (!editor->linkSelection(linkDestination(target, editor->url())))
            model.setAlert(noWords);
        return;
    }
    if (!mayPublishPage(model))
        return;
    const LoadedPage page = *model.page();
    const QString trimmed = trimmedWhiteSpace(words.value_or(QString())).toString();
    if (trimmed.isEmpty() || trimmed.contains(u'\n') || trimmed.contains(u'\r')) {
        model.setAlert(noWords);
        return;
    }
    const QString core = coreWords(trimmed);
    const QString destination = linkDestination(target, page.url);
    // An existing link that reads the words is pointed here; else the first
    // plain occurrence of the words, or of their core, becomes the link.
    std::optional<QString> linked;
    // Up to three tries, the first match wins. For the selection "sky," they look for "sky" with
    // emphasis ignored, then "sky,", then "sky" as plain text. With an empty core only the middle
    // one is made.
    if (!core.isEmpty())
        linked = linkWordsIgnoringEmphasis(core, page.source, destination);
    if (!linked)
        linked = linkWords(trimmed, page.source, destination);
    if (!linked && !core.isEmpty())
        linked = linkWords(core, page.source, destination);
    if (!linked) {
        model.setAlert(BrowserModel::tr("Couldn't find “%1” as plain text in the page source. Edit the page "
                                        "(Ctrl+E) and link it there.")
                           .arg(trimmed));
        return;
    }
    publishSource(model, page, *linked);
}

void unlinkMarked(BrowserModel& model, const URL& link, const QString& words)
{
    // Publishing beside an open editor would change the page under the text being edited, so the
    // request is dropped without an alert.
    if (model.editor() || !mayPublishPage(model))
        return;
    const LoadedPage page = *model.page();
    const std::optional<QString> unlinked = unlinkingWords(words, link, page.source, page.url);
    if (!unlinked) {
        model.setAlert(
            BrowserModel::tr("Couldn't find this link in the page source. Edit the page (Ctrl+E) to remove it there."));
        return;
    }
    publishSource(model, page, *unlinked);
}

void carryOut(BrowserModel& model, const PageEdit& edit)
{
    // An empty passage is handed on as none. LinkToAddress changes no page yet: it only leaves the
    // words in the model, since the address is still to be asked for.
    if (const auto* mark = std::get_if<PageEdit::Mark>(&edit.value))
        markPage(model, mark->passage.isEmpty() ? std::nullopt : std::optional(mark->passage));
    else if (const auto* marked = std::get_if<PageEdit::LinkToMarked>(&edit.value))
        linkToMarked(model, marked->words);
    else if (const auto* address = std::get_if<PageEdit::LinkToAddress>(&edit.value))
        model.setLinkingWords(address->words);
    else if (const auto* unlink = std::get_if<PageEdit::Unlink>(&edit.value))
        unlinkMarked(model, unlink->address, unlink->words);
}

}  // namespace verrin
