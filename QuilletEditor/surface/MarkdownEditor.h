#pragma once

// The rich editor as a host places it: the formatting bar over a column of
// blocks, a RichTextView per text block and a picture row per media block,
// in a scroll area when the editor owns its scrolling; or, in source mode,
// the Markdown itself in a SourceTextView. The host's Markdown is
// the editor's binding: markdown() reads it, setMarkdown() is a change made
// by the host, and markdownChanged() carries every text the editor writes,
// on every keystroke. The EditorModel is made once per editor.
//
// A long page's column builds the rows near the view first and the others
// on idle turns of the event loop; a row not built yet holds its place with
// an estimated height. A row that is asked for (listed, focused, scrolled
// to) is built at once.

#include "QuilletEditor/MarkdownEditorConfiguration.h"
#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <utility>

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
    // In the order of the blocks; every row is built first.
    QList<RichTextView*> textViews();
    QList<class ImageBlockView*> imageViews();
    // The link sheet while it is open.
    AddLinkSheet* linkSheet() const;
    // The mention sheet while a mention search is open.
    MentionSheet* mentionSheet() const;

    // The text the editor writes back for a Markdown text before any edit.
    static QString normalizedMarkdown(const QString& markdown);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

Q_SIGNALS:
    void markdownChanged(const QString& markdown);
    void modeChanged(MarkdownEditorTypes::Mode mode);

private:
    void rebuildColumn();
    QWidget* makeRow(const class EditorBlock& block);
    // A stand-in of the block's estimated height for a row not built yet.
    QWidget* makePendingRow(const class EditorBlock& block) const;
    int estimatedHeight(const class EditorBlock& block) const;
    // Sets how the row at `index` of the column sizes itself.
    void placeRow(QWidget* row, std::size_t index) const;
    // The column's band, in its own coordinates, whose rows are built at once.
    std::pair<int, int> bandNearView() const;
    // Builds the pending row of `id` in place of its stand-in.
    void buildRow(const QUuid& id);
    // Builds the pending rows that pass `wanted`.
    void buildRows(const std::function<bool(const QWidget* row)>& wanted);
    void buildRowsNearView();
    void buildAllRows();
    // One idle turn's worth of pending rows, nearest the view first.
    void buildRowsOnIdle();
    void scheduleIdleBuild();
    // The first row whose end the view shows, and how far below its top.
    void noteViewAnchor();
    void keepViewAnchor();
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
    QSet<QUuid> m_pendingRows;
    QScrollArea* m_scroll = nullptr;
    class QTimer* m_idleBuild = nullptr;
    std::optional<std::pair<QUuid, int>> m_viewAnchor;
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
