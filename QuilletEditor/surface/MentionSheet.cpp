/*
 * Runs the mention search from typed text to shown answer. setQuery() takes the text,
 * restartLookup() numbers the new lookup and starts the pause, lookUp() calls the host's search
 * and answerArrived() stores what comes back. phaseFor() derives the view from the text, the last
 * answer and the text it answered, so no phase is stored that could fall out of step. refresh()
 * then rebuilds the content area, while the search row is built once and keeps its focus.
 * m_generation ties an answer to its text, so a change of text has to go through setQuery().
 */
#include "QuilletEditor/surface/MentionSheet.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

// The whole sheet is at least this wide and high.
constexpr int smallestSide = 440;
constexpr int searchFieldHeight = 40;

// Nothing before the first answer, and nothing for an answer that carries no address lookup.
std::optional<QString> lookupHost(const std::optional<MarkdownEditorTypes::MentionSearch>& answer)
{
    if (!answer || !answer->lookup)
        return std::nullopt;
    return answer->lookup->host;
}

// The text read as an address, with "https://" in front unless it starts with "http".
std::optional<URL> typedAddress(const QString& text)
{
    const QString written = text.toLower().startsWith(u"http") ? text : QStringLiteral("https://") + text;
    return URL::parse(written);
}

}  // namespace

MentionSheet::MentionSheet(const QString& initialQuery, std::optional<QColor> tint,
                           std::optional<MarkdownEditorTypes::MentionNetwork> network, Search search, Follow follow,
                           std::function<void(const Mention&)> onPick, PictureLoader* pictures, QWidget* parent)
    : QDialog(parent)
    , m_query(initialQuery)
    , m_tint(std::move(tint))
    , m_network(std::move(network))
    , m_search(std::move(search))
    , m_follow(std::move(follow))
    , m_onPick(std::move(onPick))
    , m_pictures(pictures)
{
    setWindowTitle(tr("Mention"));
    setMinimumSize(smallestSide, smallestSide);
    if (m_tint) {
        // The tint replaces just the highlight and link colours of the sheet's palette, which the
        // child widgets inherit.
        QPalette colors = palette();
        colors.setColor(QPalette::Highlight, *m_tint);
        colors.setColor(QPalette::Link, *m_tint);
        setPalette(colors);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 18, 16, 12);
    searchRow->setSpacing(12);
    auto* fieldBox = new QFrame;
    fieldBox->setObjectName(QStringLiteral("searchField"));
    fieldBox->setFixedHeight(searchFieldHeight);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06F);
    // HexArgb keeps the 6 % opacity, which the plain colour name would drop. The "#searchField"
    // selector keeps the background off the child widgets, and a radius of half the height (20 of
    // 40) rounds the ends fully.
    fieldBox->setStyleSheet(QStringLiteral("#searchField { background: %1; border-radius: %2px; }")
                                .arg(fill.name(QColor::HexArgb))
                                .arg(searchFieldHeight / 2));
    auto* field = new QHBoxLayout(fieldBox);
    field->setContentsMargins(12, 0, 12, 0);
    field->setSpacing(8);
    auto* at = new QLabel(QStringLiteral("@"));
    at->setForegroundRole(QPalette::PlaceholderText);
    QFont atFont = at->font();
    atFont.setWeight(QFont::DemiBold);
    at->setFont(atFont);
    at->setAccessibleName(QString());
    field->addWidget(at);
    m_field = new QLineEdit(m_query);
    m_field->setPlaceholderText(tr("Name, @handle or address"));
    m_field->setAccessibleName(tr("Name, @handle or address"));
    m_field->setFrame(false);
    m_field->setStyleSheet(QStringLiteral("background: transparent;"));
    field->addWidget(m_field, 1);
    m_progress = new QProgressBar;
    // An empty range turns the bar into a busy indicator, as a lookup reports no progress.
    m_progress->setRange(0, 0);
    m_progress->setTextVisible(false);
    m_progress->setFixedSize(24, 6);
    m_progress->setAccessibleName(tr("Looking up"));
    field->addWidget(m_progress);
    m_clear = new QToolButton;
    m_clear->setText(QStringLiteral("✕"));
    m_clear->setAutoRaise(true);
    m_clear->setAccessibleName(tr("Clear"));
    m_clear->setToolTip(tr("Clear"));
    // Taking no focus, the button leaves the cursor in the field after a click.
    m_clear->setFocusPolicy(Qt::NoFocus);
    connect(m_clear, &QToolButton::clicked, this, [this] { setQuery(QString()); });
    field->addWidget(m_clear);
    searchRow->addWidget(fieldBox, 1);
    auto* cancel = new QPushButton(tr("Cancel"));
    // No button of the sheet is a default one: Return in the field does
    // nothing further, as the lookup follows the text.
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    searchRow->addWidget(cancel);
    layout->addLayout(searchRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_area = new QScrollArea;
    m_area->setWidgetResizable(true);
    m_area->setFrameShape(QFrame::NoFrame);
    layout->addWidget(m_area, 1);

    m_delay = new QTimer(this);
    m_delay->setSingleShot(true);
    connect(m_delay, &QTimer::timeout, this, [this] { lookUp(m_generation); });
    // textEdited reports typing but not setText(), so the setText() in setQuery() does not come
    // back here.
    connect(m_field, &QLineEdit::textEdited, this, &MentionSheet::setQuery);

    // These two come last: restartLookup() needs m_delay, and refresh() needs the progress bar,
    // the clear button and the scroll area.
    restartLookup();
    refresh();
}

void MentionSheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
}

// Strips spaces and tabs from both ends and leaves inner ones. For " \tbob " start stops at 2 and
// end at 5, giving "bob"; for blank text the two meet and the result is empty.
QString MentionSheet::trimmedQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(query[start]))
        ++start;
    while (end > start && blank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

bool MentionSheet::isBlogAddress(const QString& text)
{
    static const QRegularExpression address(QStringLiteral(R"(^(https?://)?[a-z0-9-]+(\.[a-z0-9-]+)+(/\S*)?$)"),
                                            QRegularExpression::CaseInsensitiveOption);
    return address.match(text).hasMatch();
}

std::optional<QString> MentionSheet::blogHost(const QString& text)
{
    // White space has no place in an address: such text names no host.
    for (QChar c : text)
        if (c.isSpace())
            return std::nullopt;
    const std::optional<URL> address = typedAddress(text);
    if (!address || !address->host || address->host->isEmpty())
        return std::nullopt;
    QString host = address->host->toLower();
    if (host.startsWith(u"www."))
        host.remove(0, 4);
    return host;
}

std::optional<QString> MentionSheet::linkLabel(const QString& text)
{
    const std::optional<QString> host = blogHost(text);
    if (!host)
        return std::nullopt;
    const std::optional<URL> address = typedAddress(text);
    QString path = address ? address->path : QString();
    while (path.endsWith(u'/'))
        path.chop(1);
    return *host + path;
}

// A status other than found yields nothing, even when there are results. The results are searched
// from the back, and one whose URL names no host cannot match.
std::optional<MentionSheet::Mention> MentionSheet::foundBlog(const std::optional<MentionSearch>& answer)
{
    if (!answer || !answer->lookup || answer->lookup->status != MentionSearch::Status::found)
        return std::nullopt;
    for (auto it = answer->results.crbegin(); it != answer->results.crend(); ++it)
        if (blogHost(it->url.toString()) == answer->lookup->host)
            return *it;
    return std::nullopt;
}

// Blank text gives the introduction whatever the last answer was. While a name awaits its answer
// the previous results stay up, so the list does not flicker between keys; before any answer this
// is the results phase with an empty list.
MentionSheet::Phase MentionSheet::phaseFor(const QString& query, const std::optional<MentionSearch>& answer,
                                           const std::optional<QString>& answered)
{
    const QString trimmed = trimmedQuery(query);
    if (trimmed.isEmpty())
        return Phase::intro;
    // An address awaiting its answer shows the looking notice unless the last lookup was on the
    // same host. Going from "example.com" to "example.com/blog" thus keeps the present view while
    // the new lookup runs.
    const bool awaiting = answered != query && !query.isEmpty();
    const bool address = isBlogAddress(trimmed);
    // Hosts compare as optional values: no answer, no lookup and no host are all nothing.
    if (awaiting && address && lookupHost(answer) != blogHost(trimmed))
        return Phase::looking;
    if (answer) {
        if (foundBlog(answer))
            return Phase::found;
        return answer->results.isEmpty() ? Phase::empty : Phase::results;
    }
    return address ? Phase::looking : Phase::results;
}

MentionSheet::Phase MentionSheet::phase() const
{
    return phaseFor(m_query, m_answer, m_answered);
}

// Compares the text as typed, not trimmed, since m_answered holds the raw text too. Empty text
// never counts as awaiting, even while its suggestions are being fetched.
bool MentionSheet::isAwaitingAnswer() const
{
    return m_answered != m_query && !m_query.isEmpty();
}

void MentionSheet::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    // Text that was typed is already in the field; setting it again would move the cursor to the
    // end.
    if (m_field->text() != query)
        m_field->setText(query);
    restartLookup();
    refresh();
}

void MentionSheet::restartLookup()
{
    ++m_generation;
    // The timer passes the generation current when it fires, so the check in lookUp() would not
    // hold back an old pause. It must be stopped here, above all for emptied text, which does not
    // start it again.
    m_delay->stop();
    if (m_query.isEmpty()) {
        // Empty text is looked up without a pause; its results are the suggestions of the
        // introduction.
        lookUp(m_generation);
        return;
    }
    m_delay->start(isBlogAddress(trimmedQuery(m_query)) ? addressLookupDelayMs : nameLookupDelayMs);
}

void MentionSheet::lookUp(int generation)
{
    if (generation != m_generation || !m_search)
        return;
    // The watcher goes with the sheet, and with it any answer still to come.
    auto* watcher = new QFutureWatcher<MentionSearch>(this);
    // Connected before setFuture(), so that a future already finished is not missed. A cancelled
    // search finishes without a result, hence the count check before result() is read.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (watcher->future().resultCount() > 0)
            answerArrived(generation, watcher->future().result());
    });
    watcher->setFuture(m_search(trimmedQuery(m_query)));
}

void MentionSheet::answerArrived(int generation, const MentionSearch& answer)
{
    // The text changed (or the sheet closed) since: an older answer is dropped.
    if (generation != m_generation)
        return;
    const auto ids = [](const QList<Mention>& mentions) {
        QStringList list;
        for (const Mention& mention : mentions)
            list.append(mention.id());
        return list;
    };
    // Compared before m_answer is replaced. The ids count in order, so the same people in a new
    // order are announced again, while an unchanged list stays silent.
    const bool changed = !m_answer || ids(m_answer->results) != ids(answer.results);
    m_answer = answer;
    // The generations match, so m_query is still the text this lookup was made for.
    m_answered = m_query;
    refresh();
    if (changed)
        Q_EMIT announced(answer.results.isEmpty() ? tr("No one found")
                                                  : tr("%n results", nullptr, int(answer.results.size())));
}

// An answer to a follow made in this sheet outweighs the state the search result carries. With
// neither there is no state, and followControl() shows no button.
std::optional<bool> MentionSheet::followState(const Mention& mention) const
{
    const auto found = m_followed.constFind(mention.id());
    if (found != m_followed.constEnd())
        return *found;
    return mention.isFollowing;
}

void MentionSheet::toggleFollow(const Mention& mention, bool shownFollowing)
{
    if (!m_follow)
        return;
    const QString id = mention.id();
    // Marked busy and redrawn before the host is asked, so the button is already disabled while
    // the request runs.
    m_busy.insert(id);
    refresh();
    QPointer<MentionSheet> self(this);
    // The host's answer completes even when the sheet has gone; it then reaches no sheet.
    m_follow(mention, !shownFollowing).then(QtFuture::Launch::Sync, [self, id](const std::optional<bool>& answer) {
        // The continuation runs on whichever thread completes the future. Going through qApp
        // brings it to the GUI thread, where the sheet may be checked and changed.
        QMetaObject::invokeMethod(qApp, [self, id, answer] {
            if (!self)
                return;
            // An empty answer leaves the known state as it was; the busy mark goes either way.
            if (answer)
                self->m_followed.insert(id, *answer);
            self->m_busy.remove(id);
            self->refresh();
        });
    });
}

void MentionSheet::pick(const Mention& mention)
{
    if (m_onPick)
        m_onPick(mention);
}

void MentionSheet::pickAsLink(const QString& label, const URL& address)
{
    pick(Mention(label, address, label, std::nullopt, std::nullopt, Mention::Origin::web));
}

// The progress bar and the clear button take turns at the end of the field; with empty text both
// are hidden.
void MentionSheet::showSearchState()
{
    const bool awaiting = isAwaitingAnswer();
    m_progress->setVisible(awaiting);
    m_clear->setVisible(!awaiting && !m_query.isEmpty());
}

void MentionSheet::refresh()
{
    showSearchState();
    QWidget* view = phaseView(phase());
    // Taken out first, because setWidget() deletes the widget it replaces at once. The old view
    // may hold the button whose click led here, so it is deleted later, from the event loop.
    QWidget* old = m_area->takeWidget();
    m_area->setWidget(view);
    m_content = view;
    if (old)
        old->deleteLater();
}

}  // namespace verrin
