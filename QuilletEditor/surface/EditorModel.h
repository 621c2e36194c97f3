#pragma once

// The state behind one rich editor: the column of blocks, one controller per
// text block shown, the active block, focus, link requests, the open
// mention search and the author's wording kept (SourcePreserving). It is the
// one place where the document becomes Markdown for the host: every change is
// published at once, synchronously, through onMarkdownChanged, and a text
// that comes back from the host equal to the last one exchanged (its own
// echo) is ignored.

#include "QuilletEditor/EditorBlock.h"
#include "QuilletEditor/EditorTheme.h"
#include "QuilletEditor/MarkdownEditorTypes.h"
#include "QuilletEditor/SourcePreserving.h"
#include "QuilletEditor/surface/RichEditorController.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace verrin {

class EditorModel : public QObject {
    Q_OBJECT
public:
    // An open mention search; one sheet per id, left up while its query changes.
    struct MentionSession {
        QUuid id;
        QString query;
        bool operator==(const MentionSession&) const = default;
    };

    EditorModel(const QString& markdown, const EditorTheme& theme, QObject* parent = nullptr);

    const std::vector<EditorBlock>& blocks() const { return m_blocks; }
    const std::optional<QUuid>& activeID() const { return m_activeID; }
    const std::optional<QUuid>& selectedImageID() const { return m_selectedImageID; }
    const std::optional<QUuid>& focusRequestID() const { return m_focusRequestID; }
    const std::optional<RichEditorController::LinkRequest>& linkRequest() const { return m_linkRequest; }
    void clearLinkRequest();
    const std::optional<MentionSession>& mentionSession() const { return m_mentionSession; }
    RichEditorController* requestingController() const { return m_requestingController; }
    const QString& lastSerialized() const { return m_lastSerialized; }

    const EditorTheme& theme() const { return m_theme; }
    void setTheme(const EditorTheme& theme) { m_theme = theme; }
    std::function<void(const QString&)> onMarkdownChanged;
    std::function<bool(const MarkdownEditorTypes::PastedMedia&)> onPasteMedia;

    void applyExternalMarkdown(const QString& markdown);
    QString textOfBlock(const QUuid& id) const;
    void updateText(const QString& text, const QUuid& id);
    RichEditorController* controllerForBlock(const QUuid& id);
    // The toolbar's target: the active block's controller, else the last text block's.
    RichEditorController* currentController();
    void activateBlock(const QUuid& id);
    void toggleImageSelection(const QUuid& id);
    void removeBlock(const QUuid& id);
    QString altText(const QUuid& id) const;
    void setAltText(const QString& text, const QUuid& id);
    std::optional<QByteArray> imageData(const QUuid& id) const;
    void insertMedia(const QString& url, const QString& description, std::optional<QByteArray> data,
                     std::optional<QString> video);
    void focus();
    void focusAtEnd();
    void focusAtStart();

Q_SIGNALS:
    // The list of blocks changed in more than one block's text.
    void blocksChanged();
    void activeChanged();
    void selectedImageChanged();
    void focusRequested();
    void linkRequestChanged();
    void mentionSessionChanged();

private:
    void normalize(std::vector<EditorBlock> blocks);
    void publish();
    std::optional<QUuid> lastTextBlockID() const;
    std::optional<QUuid> firstTextBlockID() const;
    void setFocusRequest(std::optional<QUuid> id);
    void removeController(const QUuid& id);
    void mentionQueryChanged(RichEditorController* controller, const std::optional<QString>& query);

    std::vector<EditorBlock> m_blocks;
    std::optional<QUuid> m_activeID;
    std::optional<QUuid> m_selectedImageID;
    std::optional<RichEditorController::LinkRequest> m_linkRequest;
    std::optional<MentionSession> m_mentionSession;
    QPointer<RichEditorController> m_requestingController;
    std::optional<QUuid> m_focusRequestID;
    EditorTheme m_theme;
    QHash<QUuid, QPointer<RichEditorController>> m_controllers;
    QHash<QUuid, QByteArray> m_localImageData;
    QString m_lastSerialized;
    SourcePreserving m_preserving;
};

}  // namespace verrin
