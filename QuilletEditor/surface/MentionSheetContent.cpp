// What the mention sheet's content area shows in each phase: the
// introduction with the host's suggestions, the notice while an address is
// looked up, the results with their follow buttons, the card of a found blog
// and the messages for an empty or failed lookup.

#include "QuilletEditor/surface/MentionSheet.h"

#include "QuilletEditor/surface/PictureLoader.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace verrin {

namespace {

// The example domain the introduction and the messages name.
const char* const exampleDomain = "example.com";
constexpr int rowAvatarSize = 40;
// The card's avatar is larger than a row's; both sizes go through mentionAvatar() and share its
// loaded pictures.
constexpr int cardAvatarSize = 56;
constexpr int followWidth = 92;
constexpr int followHeight = 30;
constexpr int introIconSize = 26;

using Mention = MarkdownEditorTypes::Mention;
using Status = MarkdownEditorTypes::MentionSearch::Status;

// Makes a label without a parent; the layout it is added to gives it one. The scale multiplies the
// default font size, so 0.85 turns 10 pt into 8.5 pt.
QLabel* text(const QString& words, double scale = 1.0, QFont::Weight weight = QFont::Normal, bool secondary = false)
{
    auto* label = new QLabel(words);
    // QLabel guesses the format by default; as plain text, a title such as "<b>x</b>" shows
    // literally.
    label->setTextFormat(Qt::PlainText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * scale);
    font.setWeight(weight);
    label->setFont(font);
    if (secondary)
        label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// Hands back the same label, so the call can wrap text() inside an addWidget().
QLabel* wrapped(QLabel* label)
{
    label->setWordWrap(true);
    return label;
}

// The owner takes the layout. Passing {} as margins means zero on every side, not the style's
// default.
QVBoxLayout* column(QWidget* owner, int spacing, QMargins margins)
{
    auto* layout = new QVBoxLayout(owner);
    layout->setSpacing(spacing);
    layout->setContentsMargins(margins);
    return layout;
}

// A button whose whole area picks: the row's content is drawn in it.
class PickButton : public QPushButton {
public:
    using QPushButton::QPushButton;

protected:
    // The base class is not called, so no button face is drawn: there is nothing but a faint fill
    // under the mouse, with the child widgets painted on top.
    void paintEvent(QPaintEvent*) override
    {
        if (!underMouse())
            return;
        QPainter painter(this);
        QColor hover = palette().color(QPalette::WindowText);
        hover.setAlphaF(0.05F);
        painter.fillRect(rect(), hover);
    }
};

// An avatar: the picture in a circle, or the placeholder glyph until it comes.
class Avatar : public QWidget {
public:
    Avatar(const Mention& mention, int size, QWidget* parent = nullptr) : QWidget(parent), m_mention(mention)
    {
        setFixedSize(size, size);
        // The avatar lies inside the pick button of a row; letting mouse events through makes a
        // click on it reach the button.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setPicture(const QImage& picture)
    {
        m_picture = picture;
        update();
    }
    bool hasPicture() const { return !m_picture.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath circle;
        circle.addEllipse(QRectF(rect()));
        // Everything drawn after this is cut to the circle, the backing as well as the picture.
        painter.setClipPath(circle);
        QColor back = palette().color(QPalette::PlaceholderText);
        back.setAlphaF(0.12F);
        painter.fillRect(rect(), back);
        if (!m_picture.isNull()) {
            // Scaled to cover the square, then centred. A 200×100 picture in a 40 px avatar
            // becomes 80×40 and is drawn at x = (40 - 80) / 2 = -20, y = 0, so both sides are
            // cropped equally.
            const QImage filled = m_picture.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
            painter.drawImage(QPoint((width() - filled.width()) / 2, (height() - filled.height()) / 2), filled);
            return;
        }
        QFont font = painter.font();
        // The glyph grows with the avatar: 16 px at size 40 and 23 px at 56. A pixel size must be
        // above zero, hence the lower bound.
        font.setPixelSize(std::max(1, int(width() * 0.42)));
        painter.setFont(font);
        painter.setPen(palette().color(QPalette::PlaceholderText));
        painter.drawText(rect(), Qt::AlignCenter,
                         m_mention.origin == Mention::Origin::network ? QStringLiteral("👤") : QStringLiteral("🌐"));
    }

private:
    Mention m_mention;
    QImage m_picture;
};

// Without a title the handle stands in, as "@handle"; mentionRow() relies on this when it chooses
// the second line.
QString displayName(const Mention& mention)
{
    return mention.title.value_or(u'@' + mention.handle);
}

QString hostOrAddress(const Mention& mention)
{
    if (mention.url.host && !mention.url.host->isEmpty())
        return *mention.url.host;
    return mention.url.toString();
}

}  // namespace

QString MentionSheet::networkName() const
{
    return m_network ? m_network->name : QString();
}

// Builds a new widget on each call, which refresh() hands to the scroll area. The panels therefore
// keep no state of their own: whatever must survive a redraw belongs in the sheet's members.
QWidget* MentionSheet::phaseView(Phase phase)
{
    switch (phase) {
    case Phase::intro: return introPanel();
    case Phase::looking: return lookingPanel();
    case Phase::results: return resultsList();
    case Phase::found: return foundCard();
    case Phase::empty: return statusPanel();
    }
    // The switch has no default, so a phase added without a case ends up at the introduction.
    return introPanel();
}

QWidget* MentionSheet::sectionHeader(const QString& title) const
{
    QLabel* header = text(title.toUpper(), 0.85, QFont::DemiBold, true);
    header->setContentsMargins(20, 14, 20, 4);
    header->setAccessibleDescription(tr("Header"));
    return header;
}

QWidget* MentionSheet::introPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("introPanel"));
    QVBoxLayout* layout = column(panel, 0, {});
    auto* intro = new QWidget;
    QVBoxLayout* lines = column(intro, 16, {20, 18, 20, 18});
    lines->addWidget(text(tr("Who do you want to mention?"), 1.1, QFont::DemiBold));
    // Adds one icon with a title and a detail to `lines`. It captures by reference, which holds
    // because it is called only within this method.
    const auto introRow = [&](QWidget* icon, const QString& title, const QString& detail) {
        auto* row = new QWidget;
        auto* across = new QHBoxLayout(row);
        across->setContentsMargins(0, 0, 0, 0);
        across->setSpacing(12);
        across->addWidget(icon, 0, Qt::AlignTop);
        auto* words = new QVBoxLayout;
        words->setSpacing(2);
        words->addWidget(text(title, 0.95, QFont::DemiBold));
        words->addWidget(wrapped(text(detail, 0.95, QFont::Normal, true)));
        across->addLayout(words, 1);
        // The row carries both texts as one accessible name.
        row->setAccessibleName(title + u' ' + detail);
        lines->addWidget(row);
    };
    // Without a network this row is left out, and the section further down is headed "Suggestions"
    // instead of naming the network.
    if (m_network) {
        auto* mark = new QLabel;
        mark->setPixmap(m_network->mark.pixmap(introIconSize, introIconSize));
        mark->setFixedSize(introIconSize, introIconSize);
        introRow(mark, tr("A blog on %1").arg(m_network->name), tr("Type their name or @handle. They're told right away."));
    }
    auto* globe = text(QStringLiteral("🌐"));
    globe->setFixedSize(introIconSize, introIconSize);
    globe->setAlignment(Qt::AlignCenter);
    introRow(globe, tr("Any blog on the web"),
             tr("Type or paste its address, like %1: we find its feed.").arg(QLatin1String(exampleDomain)));
    layout->addWidget(intro);
    // The suggestions come with an answer, so the panel can first appear without them;
    // answerArrived() then redraws it.
    if (m_answer && !m_answer->results.isEmpty()) {
        layout->addWidget(sectionHeader(m_network ? tr("Recently active on %1").arg(m_network->name) : tr("Suggestions")));
        for (const Mention& mention : m_answer->results)
            layout->addWidget(mentionRow(mention));
    }
    // The scroll area stretches the panel to its own height; the stretch takes up the spare room
    // and keeps the rows at the top.
    layout->addStretch(1);
    return panel;
}

QWidget* MentionSheet::lookingPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("lookingPanel"));
    QVBoxLayout* layout = column(panel, 14, {32, 56, 32, 0});
    const QString trimmed = trimmedQuery(m_query);
    QLabel* symbol = text(QStringLiteral("📡"), 2.4, QFont::Medium, true);
    QLabel* title = wrapped(text(tr("Looking for a blog at %1…").arg(blogHost(trimmed).value_or(trimmed)), 0.95,
                                 QFont::Medium));
    QLabel* detail = wrapped(text(tr("Reading the site to find its feed."), 0.85, QFont::Normal, true));
    for (QLabel* label : {symbol, title, detail}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    panel->setAccessibleName(title->text() + u' ' + detail->text());
    layout->addStretch(1);
    return panel;
}

// Sorts the answer into people of the network and blogs from the web, keeping the answer's order
// within each group. Before the first answer both are empty and the panel stays blank.
QWidget* MentionSheet::resultsList()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("resultsList"));
    QVBoxLayout* layout = column(panel, 0, {0, 0, 0, 12});
    QList<Mention> people;
    QList<Mention> web;
    // Without a network every result goes to `web`, whatever its origin.
    if (m_answer)
        for (const Mention& mention : m_answer->results)
            (m_network && mention.origin == Mention::Origin::network ? people : web).append(mention);
    if (!people.isEmpty()) {
        // m_network can be read here, as `people` is filled only when it is set.
        layout->addWidget(sectionHeader(tr("On %1").arg(m_network->name)));
        for (const Mention& mention : people)
            layout->addWidget(mentionRow(mention));
    }
    if (!web.isEmpty()) {
        // With no network there is a single group, which needs no heading.
        if (m_network)
            layout->addWidget(sectionHeader(tr("From the web")));
        for (const Mention& mention : web)
            layout->addWidget(mentionRow(mention));
    }
    layout->addStretch(1);
    return panel;
}

QWidget* MentionSheet::nameLine(const Mention& mention) const
{
    auto* line = new QWidget;
    auto* across = new QHBoxLayout(line);
    across->setContentsMargins(0, 0, 0, 0);
    across->setSpacing(5);
    across->addWidget(text(displayName(mention), 1.0, QFont::DemiBold));
    // The network's mark goes only to mentions that come from it, and only when the host gave a
    // network.
    if (mention.origin == Mention::Origin::network && m_network) {
        auto* mark = new QLabel;
        mark->setPixmap(m_network->mark.pixmap(13, 13));
        across->addWidget(mark);
    }
    across->addStretch(1);
    // Like the avatar, the line lets clicks through to the pick button around it.
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    return line;
}

// The row holds two neighbours: a button filled with the avatar and texts, which picks, and the
// follow button beside it. As they are not nested, following someone does not pick them.
QWidget* MentionSheet::mentionRow(const Mention& mention)
{
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("mentionRow"));
    auto* across = new QHBoxLayout(row);
    across->setContentsMargins(20, 8, 20, 8);
    across->setSpacing(12);

    auto* pick = new PickButton;
    pick->setObjectName(QStringLiteral("pick"));
    pick->setFlat(true);
    pick->setAutoDefault(false);
    pick->setCursor(Qt::PointingHandCursor);
    // Repaints the button when the mouse enters or leaves; the hover fill in PickButton depends on
    // it.
    pick->setAttribute(Qt::WA_Hover);
    auto* inside = new QHBoxLayout(pick);
    inside->setContentsMargins(0, 0, 0, 0);
    inside->setSpacing(12);
    inside->addWidget(mentionAvatar(mention, rowAvatarSize));
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(nameLine(mention));
    // A titled person of the network gets "@handle" here. An untitled one already shows the handle
    // as the name, so it falls to the subtitle or the host, as web blogs do.
    QString second;
    if (mention.title && mention.origin == Mention::Origin::network)
        second = u'@' + mention.handle;
    else
        second = mention.subtitle.value_or(hostOrAddress(mention));
    QLabel* secondLine = text(second, 0.95, QFont::Normal, true);
    secondLine->setAttribute(Qt::WA_TransparentForMouseEvents);
    words->addWidget(secondLine);
    inside->addLayout(words, 1);
    // QPushButton works out its size from its own text and icon, not from a layout inside it, so
    // room for the avatar has to be set by hand.
    pick->setMinimumHeight(rowAvatarSize);
    // The button has no text of its own; without this name a screen reader would have nothing to
    // read for it.
    pick->setAccessibleName(displayName(mention) + QStringLiteral(", ") + second);
    pick->setAccessibleDescription(tr("Mentions this blog"));
    // `this->` is needed because the local button hides the method of the same name. The mention
    // is captured by value, so the click does not depend on m_answer staying as it is.
    connect(pick, &QPushButton::clicked, this, [this, mention] { this->pick(mention); });
    across->addWidget(pick, 1);
    if (QWidget* follow = followControl(mention))
        across->addWidget(follow);
    return row;
}

QWidget* MentionSheet::mentionAvatar(const Mention& mention, int size)
{
    auto* avatar = new Avatar(mention, size);
    if (!mention.iconURL || !m_pictures)
        return avatar;
    // Each picture is loaded once per sheet; the content is drawn again when it comes.
    const QString address = mention.iconURL->toString();
    // An entry holding no picture still counts as known: it is loading or has failed, and neither
    // is asked for again by this sheet.
    if (const auto known = m_avatarPictures.constFind(address); known != m_avatarPictures.constEnd()) {
        if (*known)
            avatar->setPicture(**known);
        return avatar;
    }
    // Entered before the load begins, so that a redraw in the meantime, or a second mention with
    // the same icon, does not load it twice.
    m_avatarPictures.insert(address, std::nullopt);
    QPointer<MentionSheet> self(this);
    m_pictures->load(*mention.iconURL, std::nullopt, [self, address](const std::optional<QImage>& picture) {
        // A failed load keeps the placeholder.
        if (!self || !picture)
            return;
        // Stored in the sheet rather than set on this avatar, which a redraw may have replaced by
        // now. The refresh makes new avatars that find the picture above.
        self->m_avatarPictures.insert(address, *picture);
        self->refresh();
    });
    return avatar;
}

// Returns null when the host offers no follow operation or the state is unknown, so callers test
// the result before adding it.
QWidget* MentionSheet::followControl(const Mention& mention)
{
    const std::optional<bool> state = followState(mention);
    if (!m_follow || !state)
        return nullptr;
    const bool following = *state;
    const bool busy = isBusy(mention);
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("follow"));
    button->setMinimumSize(followWidth, followHeight);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Disabled while a request for this mention runs, so a second click cannot start another.
    button->setEnabled(!busy);
    const QString name = mention.title.value_or(mention.handle);
    button->setAccessibleName(following ? tr("Following %1").arg(name) : tr("Follow %1").arg(name));
    if (busy) {
        auto* progress = new QProgressBar(button);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        // Centred by hand in the button's minimum size: x = 92 / 2 - 12 = 34, y = 30 / 2 - 3 = 12,
        // for a bar of 24×6. The busy button has no text to collide with.
        progress->setGeometry(followWidth / 2 - 12, followHeight / 2 - 3, 24, 6);
    } else {
        button->setText(following ? QStringLiteral("✓ ") + tr("Following") : QStringLiteral("+ ") + tr("Follow"));
    }
    QFont font = button->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    button->setFont(font);
    QColor outline = palette().color(QPalette::PlaceholderText);
    outline.setAlphaF(0.45F);
    // Following is drawn as an outline, not yet following as a filled button. The radius of 15,
    // half the height, rounds the ends.
    const QString face = following
        ? QStringLiteral("QToolButton { border: 1px solid %1; border-radius: %2px; color: palette(window-text);"
                         " padding: 0 12px; }")
              .arg(outline.name(QColor::HexArgb))
              .arg(followHeight / 2)
        : QStringLiteral("QToolButton { background: palette(window-text); color: palette(window); border: none;"
                         " border-radius: %1px; padding: 0 12px; }")
              .arg(followHeight / 2);
    button->setStyleSheet(face);
    // The state shown when the button was made goes with the click, so toggleFollow() asks for the
    // opposite of what the user saw.
    connect(button, &QToolButton::clicked, this, [this, mention, following] { toggleFollow(mention, following); });
    return button;
}

QWidget* MentionSheet::foundCard()
{
    const std::optional<Mention> blog = foundBlog(m_answer);
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("foundCard"));
    QVBoxLayout* layout = column(panel, 12, {20, 20, 20, 20});
    // In the found phase there is a blog, as phaseFor() makes the same foundBlog() test. Past this
    // check m_answer and its lookup are known to be set, which the next statement relies on.
    if (!blog)
        return panel;
    QLabel* found = text(tr("Found a blog at %1").arg(m_answer->lookup->host) + QStringLiteral(" ✔"), 0.85,
                         QFont::DemiBold, true);
    found->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(found);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("card"));
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.06F);
    card->setStyleSheet(QStringLiteral("#card { background: %1; border-radius: 22px; }").arg(fill.name(QColor::HexArgb)));
    card->setMaximumWidth(480);
    QVBoxLayout* inside = column(card, 14, {16, 16, 16, 16});
    auto* top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(mentionAvatar(*blog, cardAvatarSize), 0, Qt::AlignTop);
    auto* words = new QVBoxLayout;
    words->setSpacing(2);
    words->addWidget(nameLine(*blog));
    QLabel* address = text(blog->subtitle.value_or(hostOrAddress(*blog)), 0.95, QFont::Normal, true);
    // Measured with the label's own font after scaling. Cutting in the middle at 300 px leaves
    // both the start and the end of a long address readable.
    address->setText(address->fontMetrics().elidedText(address->text(), Qt::ElideMiddle, 300));
    words->addWidget(address);
    if (blog->origin == Mention::Origin::web) {
        QLabel* web = text(QStringLiteral("🌐 ") + tr("From the web"), 0.8, QFont::DemiBold, true);
        web->setContentsMargins(0, 4, 0, 0);
        words->addWidget(web);
    }
    top->addLayout(words, 1);
    top->addSpacing(8);
    if (QWidget* follow = followControl(*blog))
        top->addWidget(follow, 0, Qt::AlignTop);
    inside->addLayout(top);
    auto* mention = new QPushButton(QStringLiteral("@ ") + tr("Mention"));
    mention->setObjectName(QStringLiteral("mention"));
    mention->setAccessibleName(tr("Mention"));
    mention->setAutoDefault(false);
    // The blog is local to this method, so the click keeps its own copy.
    connect(mention, &QPushButton::clicked, this, [this, chosen = *blog] { pick(chosen); });
    inside->addWidget(mention);
    layout->addWidget(card, 0, Qt::AlignHCenter);
    // With no network there is nothing the author could be missing from, so the note is left out.
    if (m_network && blog->origin == Mention::Origin::web) {
        QLabel* note = wrapped(text(tr("Its author may not be on %1.").arg(m_network->name), 0.85, QFont::Normal, true));
        note->setContentsMargins(4, 0, 4, 0);
        layout->addWidget(note);
    }
    layout->addStretch(1);
    return panel;
}

// Explains an answer without results. The lookup's status chooses the message; a plain name search
// has no lookup and falls to the "No one called" text.
QWidget* MentionSheet::statusPanel()
{
    auto* panel = new QWidget;
    panel->setObjectName(QStringLiteral("statusPanel"));
    QVBoxLayout* outer = column(panel, 0, {24, 24 + 32, 24, 24});
    auto* inner = new QWidget;
    inner->setMaximumWidth(360);
    QVBoxLayout* layout = column(inner, 12, {});
    const QString trimmed = trimmedQuery(m_query);
    const std::optional<Status> status =
        m_answer && m_answer->lookup ? std::optional(m_answer->lookup->status) : std::nullopt;
    // The host that was looked up comes first, then the host read from the text, then the text
    // itself.
    const QString host = m_answer && m_answer->lookup ? m_answer->lookup->host : blogHost(trimmed).value_or(trimmed);
    QString symbol;
    QString title;
    QString detail;
    // A missing status counts as found, which shares its message with known: the lookup, if there
    // was one, did not fail, yet nobody is listed.
    switch (status.value_or(Status::found)) {
    case Status::rateLimited:
        symbol = QStringLiteral("⌛");
        title = tr("Too many lookups for now");
        detail = tr("Try again in a minute.");
        break;
    case Status::unreachable:
        symbol = QStringLiteral("⚠");
        title = tr("Couldn't reach %1").arg(host);
        detail = tr("No site answered at this address. Check the spelling.");
        break;
    case Status::noFeed:
        symbol = QStringLiteral("⊘");
        title = tr("No blog at %1").arg(host);
        detail = tr("The site answered, but it has no feed to follow — it may not be a blog. Try the address of "
                    "its blog's home page.");
        break;
    case Status::found:
    case Status::known:
        symbol = QStringLiteral("?");
        title = tr("No one called “%1”").arg(trimmed);
        // The two-argument arg() fills both places in one pass, so a "%2" inside the network's
        // name would be left as it is.
        detail = m_network ? tr("On %1, search by name or @handle. For anyone else, paste their blog's address, like "
                                "%2.")
                                 .arg(m_network->name, QLatin1String(exampleDomain))
                           : tr("Search by name, or paste a blog's address, like %1.").arg(QLatin1String(exampleDomain));
        break;
    }
    QLabel* symbolLabel = text(symbol, 2.4, QFont::Medium, true);
    QLabel* titleLabel = wrapped(text(title, 1.1, QFont::DemiBold));
    QLabel* detailLabel = wrapped(text(detail, 0.95, QFont::Normal, true));
    for (QLabel* label : {symbolLabel, titleLabel, detailLabel}) {
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
    }
    inner->setAccessibleName(title + u' ' + detail);
    if (status == Status::noFeed)
        if (const std::optional<QString> label = linkLabel(trimmed))
            if (const std::optional<URL> address = URL::parse(QStringLiteral("https://") + *label + u'/')) {
                layout->addSpacing(6);
                auto* link = new QPushButton(tr("Mention %1 as a link").arg(*label));
                link->setObjectName(QStringLiteral("mentionAsLink"));
                link->setAutoDefault(false);
                // Label and address are copied into the handler, as both end with the conditions
                // above.
                connect(link, &QPushButton::clicked, this,
                        [this, shown = *label, target = *address] { pickAsLink(shown, target); });
                layout->addWidget(link, 0, Qt::AlignHCenter);
            }
    // The inner column stays centred and at most 360 px wide, so that the wrapped lines remain
    // short in a wide sheet.
    outer->addWidget(inner, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return panel;
}

}  // namespace verrin
