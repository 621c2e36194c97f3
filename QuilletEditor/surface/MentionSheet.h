#pragma once

// The modal sheet in which the user chooses whom a mention points to: a
// person of the host's network, found by name or "@handle", or any blog on
// the web, found by its address. It opens no connection of its own: every
// lookup and every follow goes to the host's operations. The typed text is
// looked up after a short pause (longer for an address, whose lookup reads a
// site), each newer text cancelling the older lookup; what the content area
// shows (its phase) follows from the text and the last answer. A pick leaves
// through onPick; the editor then ends the mention, which closes the sheet.
// The sheet's own content views are built in MentionSheetContent.cpp.

#include "QuilletEditor/MarkdownEditorTypes.h"

#include <QDialog>
#include <QFuture>
#include <QHash>
#include <QImage>
#include <QSet>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace verrin {

class PictureLoader;

class MentionSheet : public QDialog {
    Q_OBJECT
public:
    using Mention = MarkdownEditorTypes::Mention;
    using MentionSearch = MarkdownEditorTypes::MentionSearch;
    using Search = std::function<QFuture<MentionSearch>(const QString& query)>;
    using Follow = std::function<QFuture<std::optional<bool>>(const Mention& mention, bool follow)>;

    enum class Phase { intro, looking, results, found, empty };

    // The pause before a name is looked up, and before an address (whose
    // lookup reads a site), so that typing does not send a lookup per key.
    static constexpr int nameLookupDelayMs = 180;
    static constexpr int addressLookupDelayMs = 700;

    // `pictures` loads the avatars; none shows their placeholders.
    MentionSheet(const QString& initialQuery, std::optional<QColor> tint,
                 std::optional<MarkdownEditorTypes::MentionNetwork> network, Search search, Follow follow,
                 std::function<void(const Mention&)> onPick, PictureLoader* pictures = nullptr,
                 QWidget* parent = nullptr);

    // Classifying the typed text.
    static QString trimmedQuery(const QString& query);
    static bool isBlogAddress(const QString& text);
    // The host a typed address names, lower-cased, without "www."; none when it names none.
    static std::optional<QString> blogHost(const QString& text);
    // The short form under which an address is mentioned as a plain link: host and path.
    static std::optional<QString> linkLabel(const QString& text);
    // The blog a found lookup names: the last result on the looked-up host.
    static std::optional<Mention> foundBlog(const std::optional<MentionSearch>& answer);
    // What the content area shows for the text, the last answer and the
    // text it answered.
    static Phase phaseFor(const QString& query, const std::optional<MentionSearch>& answer,
                          const std::optional<QString>& answered);

    QString query() const { return m_query; }
    void setQuery(const QString& query);
    Phase phase() const;
    const std::optional<MentionSearch>& answer() const { return m_answer; }
    // Whether the text shown has not been answered yet.
    bool isAwaitingAnswer() const;
    std::optional<bool> followState(const Mention& mention) const;
    bool isBusy(const Mention& mention) const { return m_busy.contains(mention.id()); }

    void toggleFollow(const Mention& mention, bool shownFollowing);
    void pick(const Mention& mention);
    void pickAsLink(const QString& label, const URL& address);

    QLineEdit* searchField() const { return m_field; }
    QWidget* content() const { return m_content; }

Q_SIGNALS:
    // Words for assistive technology when a new answer arrives ("3 results", "No one found").
    void announced(const QString& text);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void restartLookup();
    void lookUp(int generation);
    void answerArrived(int generation, const MentionSearch& answer);
    void refresh();
    void showSearchState();

    // The content of each phase (MentionSheetContent.cpp).
    QWidget* phaseView(Phase phase);
    QWidget* introPanel();
    QWidget* lookingPanel();
    QWidget* resultsList();
    QWidget* foundCard();
    QWidget* statusPanel();
    QWidget* sectionHeader(const QString& title) const;
    QWidget* mentionRow(const Mention& mention);
    QWidget* nameLine(const Mention& mention) const;
    QWidget* mentionAvatar(const Mention& mention, int size);
    QWidget* followControl(const Mention& mention);
    QString networkName() const;

    QString m_query;
    std::optional<QColor> m_tint;
    std::optional<MarkdownEditorTypes::MentionNetwork> m_network;
    Search m_search;
    Follow m_follow;
    std::function<void(const Mention&)> m_onPick;
    PictureLoader* m_pictures = nullptr;

    std::optional<MentionSearch> m_answer;
    std::optional<QString> m_answered;
    QHash<QString, bool> m_followed;
    // Avatars by address: none while loading or when the picture failed.
    QHash<QString, std::optional<QImage>> m_avatarPictures;
    QSet<QString> m_busy;
    // Each restart of the lookup counts one up: an older lookup's answer is dropped.
    int m_generation = 0;
    QTimer* m_delay = nullptr;

    QLineEdit* m_field = nullptr;
    QProgressBar* m_progress = nullptr;
    QToolButton* m_clear = nullptr;
    QScrollArea* m_area = nullptr;
    QWidget* m_content = nullptr;
};

}  // namespace verrin
