#pragma once

// The rich editor as a host places it: the formatting bar over a column of
// blocks, a RichTextView per text block and a picture row per media block,
// in a scroll area when the editor owns its scrolling. The host's Markdown is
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
class LinkDialog;
class RichTextView;

class MarkdownEditor : public QWidget, public MarkdownEditorTypes {
    Q_OBJECT
public:
    MarkdownEditor(const QString& markdown, MarkdownEditorConfiguration configuration, QWidget* parent = nullptr);
    ~MarkdownEditor() override;

    const QString& markdown() const { return m_markdown; }
    void setMarkdown(const QString& markdown);

    EditorModel* model() const { return m_model; }
    EditorToolbar* toolbar() const { return m_toolbar; }
    // In the order of the blocks.
    QList<RichTextView*> textViews() const;
    // The link window while it is open.
    LinkDialog* linkDialog() const;

    // The text the editor writes back for a Markdown text before any edit.
    static QString normalizedMarkdown(const QString& markdown);

Q_SIGNALS:
    void markdownChanged(const QString& markdown);

private:
    void rebuildColumn();
    QWidget* makeRow(const class EditorBlock& block);
    void honourFocusRequest();
    void showLinkDialog();
    void followActiveBlock();
    std::optional<QString> counterText() const;

    QString m_markdown;
    MarkdownEditorConfiguration m_configuration;
    EditorModel* m_model = nullptr;
    EditorToolbar* m_toolbar = nullptr;
    QWidget* m_column = nullptr;
    QVBoxLayout* m_columnLayout = nullptr;
    QHash<QUuid, QPointer<QWidget>> m_rows;
    QPointer<LinkDialog> m_linkDialog;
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
