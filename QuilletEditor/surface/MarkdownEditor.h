#pragma once

// The rich editor as a host places it: the formatting bar over a column of
// blocks, a RichTextView per text block and a picture row per media block,
// in a scroll area when the editor owns its scrolling; or, in source mode,
// the Markdown itself in a SourceTextView. The host's Markdown is
// the editor's binding: markdown() reads it, setMarkdown() is a change made
// by the host, and markdownChanged() carries every text the editor writes,
// on every keystroke. The EditorModel is made once per editor.

#include "QuilletEditor/MarkdownEditorConfiguration.h"
#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QHash>
#include <QPointer>
#include <QUuid>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace verrin {

class EditorModel;
class EditorToolbar;
class AddLinkSheet;
class MentionSheet;
class PictureLoader;
class RichTextView;
class SourceTextView;

class MarkdownEditor : public QWidget, public MarkdownEditorTypes {
    Q_OBJECT
public:
    MarkdownEditor(const QString& markdown, MarkdownEditorConfiguration configuration, QWidget* parent = nullptr);
    ~MarkdownEditor() override;

    const QString& markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);

    EditorModel* model() const { return m_model; }
    Mode mode() const { return m_mode; }
    // Flips between the rich blocks and the Markdown source; converts nothing.
    void toggleMode();
    // The source view while in source mode.
    SourceTextView* sourceView() const;
    EditorToolbar* toolbar() const { return m_toolbar; }
    // In the order of the blocks.
    QList<RichTextView*> textViews() const;
    QList<class ImageBlockView*> imageViews() const;
    // The link sheet while it is open.
    AddLinkSheet* linkSheet() const;
    // The mention sheet while a mention search is open.
    MentionSheet* mentionSheet() const;

    // The text the editor writes back for a Markdown text before any edit.
    static QString normalizedMarkdown(const QString& markdown);

Q_SIGNALS:
    void markdownChanged(const QString& markdown);
    void modeChanged(MarkdownEditorTypes::Mode mode);

private:
    void rebuildColumn();
    QWidget* makeRow(const class EditorBlock& block);
    void honourFocusRequest();
    void showLinkSheet();
    void showMentionSheet();
    bool offersMentions() const;
    // `address` resolved against the page's address, as the sheets show it;
    // unchanged when it cannot be.
    QString absoluteAddress(const QString& address) const;
    void followActiveBlock();
    void showSelection();
    QString rowImage(const class EditorBlock& block) const;
    std::optional<QString> counterText() const;
    void showCounter();
    // The switch the bars offer, or none when the host hides it.
    std::function<void()> modeSwitch();
    // The accessible name of the text views.
    QString textLabel() const;

    QString m_markdown;
    MarkdownEditorConfiguration m_configuration;
    EditorModel* m_model = nullptr;
    Mode m_mode = Mode::rich;
    EditorToolbar* m_toolbar = nullptr;
    QWidget* m_rich = nullptr;
    QPointer<SourceTextView> m_source;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QHash<QUuid, QPointer<QWidget>> m_rows;
    QHash<QUuid, QString> m_rowImages;
    PictureLoader* m_pictures = nullptr;
    QPointer<AddLinkSheet> m_linkSheet;
    QPointer<MentionSheet> m_mentionSheet;
    QUuid m_mentionSheetSession;
};

// A host's remote control of one editor, holding its model weakly.
class MarkdownEditorHandle {
public:
    void connectTo(EditorModel* model);
    void focus();
    void focusAtEnd();
    void focusAtStart();
    void insertImage(const QString& url, const QString& description, std::optional<QByteArray> data = std::nullopt);
    void insertVideo(const QString& url, const QString& poster, const QString& description,
                     std::optional<QByteArray> data = std::nullopt);

private:
    QPointer<EditorModel> m_model;
};

}  // namespace verrin
