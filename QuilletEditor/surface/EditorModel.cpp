/*
 * Keeps a Markdown document as a list of text and image blocks, with one controller per text block
 * made on demand. Markdown from the host is split into blocks and normalized. Edits change one
 * block or rebuild the list, and end in publish, which joins the blocks and hands the result to
 * the host. m_lastSerialized holds the last text that went either way, so the host's echo of an
 * edit changes nothing. Focus, image selection and link or mention requests refer to blocks and
 * controllers and are announced by signals.
 */
#include "QuilletEditor/surface/EditorModel.h"

#include "QuilletEditor/InlineRun.h"
#include "QuilletEditor/surface/DecoratingTextView.h"

#include <QSet>

namespace verrin {

namespace {

bool isBlank(const QString& text)
{
    return text.trimmed().isEmpty();
}

// Only line breaks go; spaces stay, since leading ones can be Markdown indentation.
QString trimmedLineBreaks(QString text)
{
    while (text.startsWith(u'\n') || text.startsWith(u'\r'))
        text.remove(0, 1);
    while (text.endsWith(u'\n') || text.endsWith(u'\r'))
        text.chop(1);
    return text;
}

}  // namespace

EditorModel::EditorModel(const QString& markdown, const EditorTheme& theme, QObject* parent)
    : QObject(parent), m_theme(theme)
{
    // The order matters: joining the blocks and finding the active one both need the list that
    // normalize stores.
    normalize(EditorBlock::splitBlocks(markdown));
    m_lastSerialized = EditorBlock::joinBlocks(m_blocks);
    m_preserving = SourcePreserving(markdown, m_lastSerialized);
    m_activeID = lastTextBlockID();
}

// Keeps the rule the rest relies on: the list is never empty and starts and ends with a text
// block, so there is a place to type around every outer image. A lone image becomes empty text,
// image, empty text; an empty document becomes one empty text. Blank text between two images is
// dropped.
void EditorModel::normalize(std::vector<EditorBlock> blocks)
{
    std::erase_if(blocks, [](const EditorBlock& block) { return block.asText() && isBlank(block.asText()->markdown); });
    if (blocks.empty())
        blocks.push_back(EditorBlock::text(QString()));
    if (!blocks.front().asText())
        blocks.insert(blocks.begin(), EditorBlock::text(QString()));
    if (!blocks.back().asText())
        blocks.push_back(EditorBlock::text(QString()));
    QSet<QUuid> ids;
    for (const EditorBlock& block : blocks)
        ids.insert(block.id());
    // keys() returns a copy, so controllers can be removed from the map during the loop.
    for (const QUuid& id : m_controllers.keys())
        if (!ids.contains(id))
            removeController(id);
    if (m_selectedImageID && !ids.contains(*m_selectedImageID)) {
        m_selectedImageID.reset();
        Q_EMIT selectedImageChanged();
    }
    m_blocks = std::move(blocks);
    Q_EMIT blocksChanged();
}

void EditorModel::removeController(const QUuid& id)
{
    // Taken out of the map at once, so it can't be handed out again, but deleted later, because
    // the controller may still be running the call that led here.
    if (RichEditorController* controller = m_controllers.take(id))
        controller->deleteLater();
}

void EditorModel::publish()
{
    // Stored before the host is called: a host that passes the text straight back to
    // applyExternalMarkdown then meets its early return.
    m_lastSerialized = m_preserving.preserveSource(EditorBlock::joinBlocks(m_blocks));
    if (onMarkdownChanged)
        onMarkdownChanged(m_lastSerialized);
}

void EditorModel::applyExternalMarkdown(const QString& markdown)
{
    if (markdown == m_lastSerialized)
        return;
    normalize(EditorBlock::splitBlocks(markdown));
    // The host's exact text is remembered, not the joined blocks, so that passing it again
    // compares equal.
    m_lastSerialized = markdown;
    m_preserving = SourcePreserving(markdown, EditorBlock::joinBlocks(m_blocks));
    m_activeID = lastTextBlockID();
    Q_EMIT activeChanged();
}

QString EditorModel::textOfBlock(const QUuid& id) const
{
    for (const EditorBlock& block : m_blocks)
        if (block.id() == id)
            return block.asText() ? block.asText()->markdown : QString();
    return {};
}

// The list keeps its shape, so blocksChanged isn't emitted and nothing is normalized; a block
// emptied by typing stays until the list is next rebuilt.
void EditorModel::updateText(const QString& text, const QUuid& id)
{
    for (EditorBlock& block : m_blocks) {
        if (block.id() != id)
            continue;
        if (!block.asText())
            return;
        block = block.withContent(EditorBlock::Text{text});
        publish();
        return;
    }
}

RichEditorController* EditorModel::controllerForBlock(const QUuid& id)
{
    if (RichEditorController* controller = m_controllers.value(id)) {
        controller->setTheme(m_theme);
        return controller;
    }
    auto* controller = new RichEditorController(this);
    controller->setTheme(m_theme);
    // The callbacks hold weak pointers because they are stored in the controller, and either
    // object may be gone when one runs.
    QPointer<EditorModel> model(this);
    QPointer<RichEditorController> weak(controller);
    controller->onLinkRequested = [model, weak](const RichEditorController::LinkRequest& request) {
        if (!model)
            return;
        model->m_requestingController = weak;
        model->m_linkRequest = request;
        Q_EMIT model->linkRequestChanged();
    };
    controller->onMentionQueryChanged = [model, weak](const std::optional<QString>& query) {
        if (model)
            model->mentionQueryChanged(weak, query);
    };
    m_controllers.insert(id, controller);
    return controller;
}

RichEditorController* EditorModel::currentController()
{
    // normalize guarantees a text block, so the random id is a last resort. A controller made
    // under it matches no block and goes at the next normalize.
    return controllerForBlock(m_activeID.value_or(lastTextBlockID().value_or(QUuid::createUuid())));
}

void EditorModel::clearLinkRequest()
{
    if (!m_linkRequest)
        return;
    m_linkRequest.reset();
    Q_EMIT linkRequestChanged();
}

void EditorModel::mentionQueryChanged(RichEditorController* controller, const std::optional<QString>& query)
{
    if (query)
        m_requestingController = controller;
    else if (m_requestingController.data() != controller)
        // Only the controller that opened the search ends it.
        return;
    // An end without an open session changes nothing, so no signal is sent.
    if (!m_mentionSession && !query)
        return;
    if (!query)
        m_mentionSession.reset();
    else if (m_mentionSession)
        m_mentionSession->query = *query;
    else
        m_mentionSession = MentionSession{QUuid::createUuid(), *query};
    // The first query opens a session with a new id, later ones replace only its query, and none
    // closes it. A changed id therefore means a new search, not more typing.
    Q_EMIT mentionSessionChanged();
}

void EditorModel::activateBlock(const QUuid& id)
{
    const bool changed = m_activeID != id;
    m_activeID = id;
    // The request is fulfilled once its block becomes active, so it is cleared.
    if (m_focusRequestID == id)
        m_focusRequestID.reset();
    if (m_selectedImageID) {
        m_selectedImageID.reset();
        Q_EMIT selectedImageChanged();
    }
    if (changed)
        Q_EMIT activeChanged();
}

void EditorModel::toggleImageSelection(const QUuid& id)
{
    if (m_selectedImageID == id)
        m_selectedImageID.reset();
    else
        m_selectedImageID = id;
    // The text gives up the focus while an image is selected, but m_activeID stays, so inserted
    // media still knows its place.
    if (m_selectedImageID && m_activeID)
        if (RichEditorController* controller = m_controllers.value(*m_activeID))
            if (DecoratingTextView* view = controller->textView(); view && view->hasFocus())
                view->clearFocus();
    Q_EMIT selectedImageChanged();
}

void EditorModel::removeBlock(const QUuid& id)
{
    const auto found = std::find_if(m_blocks.begin(), m_blocks.end(), [&](const EditorBlock& b) { return b.id() == id; });
    if (found == m_blocks.end())
        return;
    std::vector<EditorBlock> blocks = m_blocks;
    const std::size_t n = std::size_t(found - m_blocks.begin());
    m_localImageData.remove(id);
    blocks.erase(blocks.begin() + qsizetype(n));
    // After the erase, n is the block that followed the removed one. Removing the image from "A",
    // image, "B" leaves two texts side by side, which become one block "A\n\nB" in the earlier
    // block's place. Blank texts are left out of the join, so they add no empty lines.
    if (n > 0 && n < blocks.size() && blocks[n - 1].asText() && blocks[n].asText()) {
        QStringList texts;
        for (const EditorBlock* block : {&blocks[n - 1], &blocks[n]})
            if (!isBlank(block->asText()->markdown))
                texts.append(block->asText()->markdown);
        removeController(blocks[n].id());
        blocks[n - 1] = blocks[n - 1].withContent(EditorBlock::Text{texts.join(QStringLiteral("\n\n"))});
        blocks.erase(blocks.begin() + qsizetype(n));
    }
    normalize(std::move(blocks));
    publish();
}

QString EditorModel::altText(const QUuid& id) const
{
    for (const EditorBlock& block : m_blocks)
        if (block.id() == id && block.asImage())
            return unescapeMarkdown(block.asImage()->alt);
    return {};
}

void EditorModel::setAltText(const QString& text, const QUuid& id)
{
    for (EditorBlock& block : m_blocks) {
        if (block.id() != id || !block.asImage())
            continue;
        EditorBlock::Image image = *block.asImage();
        const QString cleaned = EditorBlock::cleanAltText(text);
        // Compared after cleaning, so a difference that cleaning removes doesn't publish anything.
        if (cleaned == image.alt)
            return;
        image.alt = cleaned;
        block = block.withContent(image);
        publish();
        return;
    }
}

std::optional<QByteArray> EditorModel::imageData(const QUuid& id) const
{
    // Tells an image without local data from one whose stored data is empty.
    if (!m_localImageData.contains(id))
        return std::nullopt;
    return m_localImageData.value(id);
}

void EditorModel::insertMedia(const QString& url, const QString& description, std::optional<QByteArray> data,
                              std::optional<QString> video)
{
    const EditorBlock media = EditorBlock::image(url, EditorBlock::cleanAltText(description), std::move(video));
    if (data)
        m_localImageData.insert(media.id(), *data);
    std::vector<EditorBlock> blocks = m_blocks;
    auto active = std::find_if(blocks.begin(), blocks.end(), [&](const EditorBlock& b) { return b.id() == m_activeID; });
    if (active != blocks.end() && active->asText()) {
        // A block not on screen has no caret: its text stays whole before the media.
        RichEditorController* controller = controllerForBlock(active->id());
        const auto [before, after] = controller->textView()
            ? controller->splitMarkdownAtCaret()
            : std::pair{active->asText()->markdown, QString()};
        // Splitting "one" and "two" at the caret gives "one", media, "two". The text before the
        // caret is put into the active block, the text after it into a new one. With nothing
        // before the caret the active block disappears, and its controller with it.
        std::vector<EditorBlock> replacement;
        if (!isBlank(before))
            replacement.push_back(active->withContent(EditorBlock::Text{trimmedLineBreaks(before)}));
        else
            removeController(active->id());
        replacement.push_back(media);
        if (!isBlank(after))
            replacement.push_back(EditorBlock::text(trimmedLineBreaks(after)));
        // erase returns the position after the removed block, so the replacement lands exactly
        // where that block was.
        const auto at = blocks.erase(active);
        blocks.insert(at, replacement.begin(), replacement.end());
    } else {
        auto lastText = std::find_if(blocks.rbegin(), blocks.rend(), [](const EditorBlock& b) { return b.asText(); });
        // base() of a reverse iterator points one past the block found, and std::prev steps back
        // onto it; the media thus goes in front of the last text, which remains below it for
        // typing.
        blocks.insert(lastText == blocks.rend() ? blocks.end() : std::prev(lastText.base()), media);
    }
    normalize(std::move(blocks));
    std::optional<QUuid> target;
    bool passed = false;
    // Finds the first text block after the media, where typing goes on. The list is searched again
    // because normalize may have added that block.
    for (const EditorBlock& block : m_blocks) {
        passed = passed || block.id() == media.id();
        if (passed && block.asText()) {
            target = block.id();
            break;
        }
    }
    if (!target)
        target = lastTextBlockID();
    m_activeID = target;
    setFocusRequest(target);
    Q_EMIT activeChanged();
    // Published last, so the host's callback finds the new active block and focus request in
    // place.
    publish();
}

std::optional<QUuid> EditorModel::lastTextBlockID() const
{
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        if (it->asText())
            return it->id();
    return std::nullopt;
}

std::optional<QUuid> EditorModel::firstTextBlockID() const
{
    for (const EditorBlock& block : m_blocks)
        if (block.asText())
            return block.id();
    return std::nullopt;
}

void EditorModel::setFocusRequest(std::optional<QUuid> id)
{
    // Announced even when the id is unchanged, so asking twice for the same block is heard twice.
    m_focusRequestID = id;
    Q_EMIT focusRequested();
}

void EditorModel::focus()
{
    m_activeID = lastTextBlockID();
    setFocusRequest(m_activeID);
    Q_EMIT activeChanged();
}

void EditorModel::focusAtEnd()
{
    // focus() chooses the last text block first; the caret is then placed through that block's
    // controller, which is created if it doesn't exist yet.
    focus();
    if (m_activeID)
        controllerForBlock(*m_activeID)->placeCaretAtEnd();
}

void EditorModel::focusAtStart()
{
    m_activeID = firstTextBlockID();
    setFocusRequest(m_activeID);
    Q_EMIT activeChanged();
    if (m_activeID)
        controllerForBlock(*m_activeID)->placeCaretAtStart();
}

}  // namespace verrin
