/*
 * Shows the themes and runs the actions on them. The content is not updated in place: rebuild()
 * makes all of it anew from the library, the stored choice, the clipboard and m_problem. Actions
 * change the library or the setting, whose signals queue a rebuild, while setProblem() rebuilds at
 * once. What counts as chosen goes through chosenEntry(), which copes with a stored id the library
 * does not have.
 */
#include "Verrin/settings/ThemesSettings.h"

#include "Verrin/settings/FormSection.h"
#include "Verrin/settings/SettingsHost.h"

#include "markdown/ThemeSheetEditing.h"

#include <QClipboard>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace verrin {
namespace {

// Falls back to the standard theme when nothing, or something other than a string, is stored. The
// id is not checked against the library here; chosenEntry() does that.
QString chosenID(const ThemeLibrary& library)
{
    const QJsonValue stored = library.settings().value(ThemeLibrary::chosenThemeKey);
    return stored.isString() ? stored.toString() : Theme::rawValue(Theme::ID::standard);
}

QPushButton* actionButton(const QString& name, const QString& icon, const QString& title)
{
    auto* button = new QPushButton(QIcon::fromTheme(icon), title);
    button->setObjectName(name);
    return button;
}

}  // namespace

ThemeSwatch::ThemeSwatch(Theme theme, QWidget* parent) : QWidget(parent), m_theme(std::move(theme))
{
    setFixedSize(size);
}

// Paints from back to front: the tile, the halo if the theme glows, the letters, and last the
// outline, so that it lies over the edge of the fill.
void ThemeSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side, so that the outline's 1-pixel pen, centred on the path, covers
    // whole pixels and is not cut off: 34 by 20 becomes 33 by 19.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath tile;
    tile.addRoundedRect(area, 5, 5);
    painter.fillPath(tile, m_theme.resolved(m_theme.pageBackground()));
    const QFont font = m_theme.font(std::nullopt, false, 13, QFont::DemiBold);
    const QColor ink = m_theme.resolved(m_theme.text);
    if (m_theme.glow) {
        // The glow: the letters widened in their own colour, faint.
        QPainterPath letters;
        const QFontMetricsF metrics(font);
        // addText() wants the start of the baseline, not a corner. With a height of 20, ascent 12
        // and descent 4, the baseline is at (20 + 12 - 4) / 2 = 14, so the text spans 2 to 18 and
        // matches the centred letters drawn over it.
        const QPointF origin((width() - metrics.horizontalAdvance(u"Aa"_qs)) / 2,
            (height() + metrics.ascent() - metrics.descent()) / 2);
        letters.addText(origin, font, u"Aa"_qs);
        QColor halo = ink;
        // About 0.245, a quarter of full opacity. The pen of 3 below reaches 1.5 to either side of
        // the letters' outline.
        halo.setAlphaF(0.7f * 0.35f);
        painter.strokePath(letters, QPen(halo, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    }
    painter.setFont(font);
    painter.setPen(ink);
    painter.drawText(rect(), Qt::AlignCenter, u"Aa"_qs);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.drawPath(tile);
}

ThemesSettings::ThemesSettings(ThemeLibrary& library, SettingsHost& host, QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_host(host)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    const auto scheduleRebuild = [this] {
        // Changes that arrive before the timer fires share one rebuild, for example when an action
        // alters both the entries and the stored choice.
        if (m_rebuildQueued)
            return;
        m_rebuildQueued = true;
        // Queued: the pane's own buttons start the changes it follows.
        QTimer::singleShot(0, this, &ThemesSettings::rebuild);
    };
    connect(&m_library, &ThemeLibrary::entriesChanged, this, scheduleRebuild);
    connect(&m_library.settings(), &Settings::changed, this, [scheduleRebuild](const QString& key) {
        if (key == ThemeLibrary::chosenThemeKey)
            scheduleRebuild();
    });
    // Whether Paste is enabled depends on the clipboard, so a new copy anywhere calls for a
    // rebuild.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, scheduleRebuild);
    rebuild();
}

// Null only when the library has no entries. The pointer leads into the library, so callers here
// look it up anew and do not hold it while waiting for an answer.
const ThemeLibrary::Entry* ThemesSettings::chosenEntry() const
{
    if (const ThemeLibrary::Entry* stored = m_library.entry(chosenID(m_library)))
        return stored;
    return m_library.entries().empty() ? nullptr : &m_library.entries().front();
}

void ThemesSettings::choose(const QString& id)
{
    // Writes the setting and nothing else; the mark moves when Settings::changed leads to a
    // rebuild.
    m_library.settings().setValue(ThemeLibrary::chosenThemeKey, id);
}

void ThemesSettings::openChosenPage()
{
    if (const ThemeLibrary::Entry* chosen = chosenEntry())
        m_host.openAddress(ThemeLibrary::pageURL(*chosen));
}

void ThemesSettings::copyChosen()
{
    const ThemeLibrary::Entry* chosen = chosenEntry();
    if (!chosen)
        return;
    // If the copy throws, choose() is not reached: the earlier choice stays and the error is
    // shown. Success clears an older problem.
    try {
        const QString copy = m_library.copyTheme(*chosen);
        choose(copy);
        setProblem({});
    } catch (const ThemeFileError& error) {
        setProblem(error.localizedDescription());
    }
}

void ThemesSettings::newThemeFromText(const QString& text)
{
    if (text.isEmpty())
        return;
    // The common indent is removed only for this test, so that a sheet copied out of an indented
    // block is still recognised; newTheme() gets the text as it was copied.
    if (parseThemeSheet(removingCommonIndent(text)).values.isEmpty()) {
        setProblem(tr("The copied text isn't a theme: a theme is a Markdown page where each part (Page, # Heading 1, "
                      "> Quote…) is followed by its settings, “- name: value”."));
        return;
    }
    try {
        const QString made = m_library.newTheme(text, std::nullopt);
        choose(made);
        setProblem({});
    } catch (const ThemeFileError& error) {
        setProblem(error.localizedDescription());
    }
}

void ThemesSettings::confirmDelete()
{
    const ThemeLibrary::Entry* chosen = chosenEntry();
    if (!chosen || chosen->isBuiltIn())
        return;
    // A copy, because the box does not block: the library may change its entries before the answer
    // comes.
    const ThemeLibrary::Entry waiting = *chosen;
    auto* box = new QMessageBox(QMessageBox::Question, tr("Delete “%1”?").arg(ThemeLibrary::displayName(waiting)),
        QString(), QMessageBox::Cancel, this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    QPushButton* trash = box->addButton(tr("Move to Trash"), QMessageBox::DestructiveRole);
    // Enter then cancels instead of moving the theme to the trash.
    box->setDefaultButton(QMessageBox::Cancel);
    connect(box, &QMessageBox::finished, this, [this, box, trash, waiting] {
        if (box->clickedButton() == trash)
            deleteTheme(waiting);
    });
    // Returns at once; the answer arrives through finished, and only the trash button leads to
    // deleteTheme().
    box->open();
}

void ThemesSettings::deleteTheme(const ThemeLibrary::Entry& entry)
{
    // The choice moves to the standard theme before the deletion, so the setting does not go on
    // naming a theme that is gone. When another id is stored, it is left alone.
    if (chosenID(m_library) == entry.id)
        choose(Theme::rawValue(Theme::ID::standard));
    m_library.deleteTheme(entry);
}

void ThemesSettings::setProblem(const QString& problem)
{
    // The same text needs no rebuild; a success with no earlier problem stops here.
    if (problem == m_problem)
        return;
    m_problem = problem;
    rebuild();
}

QWidget* ThemesSettings::themeRow(const ThemeLibrary::Entry& entry, bool chosen)
{
    auto* row = new QPushButton;
    row->setObjectName(u"theme:"_qs + entry.id);
    row->setFlat(true);
    row->setCheckable(true);
    row->setChecked(chosen);  // read out as the selected theme
    row->setAccessibleName(ThemeLibrary::displayName(entry));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(6, 2, 6, 2);
    line->addWidget(new ThemeSwatch(entry.theme));
    line->addWidget(new QLabel(ThemeLibrary::displayName(entry)));
    line->addStretch();
    if (entry.isBuiltIn())
        line->addWidget(secondaryLabel(tr("Built-in")));
    // The mark keeps its room on every row, so names do not move.
    auto* mark = new QLabel(chosen ? u"✓"_qs : QString());
    mark->setObjectName(u"mark"_qs);
    mark->setFixedWidth(QFontMetrics(mark->font()).horizontalAdvance(u"✓"_qs) + 4);
    line->addWidget(mark);
    // A button's size hint comes from its own text and icon, both empty here, and not from the
    // layout inside it, so the height is set by hand: 20 + 10 = 30.
    row->setMinimumHeight(ThemeSwatch::size.height() + 10);
    // The id is captured by value, since the entry belongs to the library and may be gone by the
    // time of the click.
    connect(row, &QPushButton::clicked, this, [this, id = entry.id] { choose(id); });
    return row;
}

void ThemesSettings::rebuild()
{
    // Cleared first, so that a later change can queue the next rebuild. After a direct call from
    // setProblem(), a timer already waiting still runs and builds the pane once more.
    m_rebuildQueued = false;
    if (m_content) {
        m_content->hide();
        // Deleted later because this can run inside a click on one of the content's own buttons,
        // which must live until its handler returns. Hiding it keeps the old content from showing
        // beside the new.
        m_content->deleteLater();
    }
    auto* content = new QWidget;
    auto* sections = new QVBoxLayout(content);
    sections->setContentsMargins(0, 0, 0, 0);
    const ThemeLibrary::Entry* chosen = chosenEntry();

    auto* list = new FormSection;
    for (const ThemeLibrary::Entry& entry : m_library.entries())
        list->rows()->addRow(themeRow(entry, chosen && entry.id == chosen->id));
    if (chosen) {
        if (!chosen->theme.sheet.summary.isEmpty())
            list->rows()->addRow(secondaryLabel(chosen->theme.sheet.summary));
        for (const ThemeSheet::Issue& issue : chosen->theme.sheet.issues) {
            auto* problem = new WarningLabel(tr("Line %1: %2").arg(issue.line).arg(issue.message));
            problem->show();
            list->rows()->addRow(problem);
        }
    }
    sections->addWidget(list);

    auto* actions = new FormSection;
    if (chosen) {
        const bool builtIn = chosen->isBuiltIn();
        QPushButton* page = builtIn ? actionButton(u"pageButton"_qs, u"text-x-generic"_qs, tr("Show Theme File"))
                                    : actionButton(u"pageButton"_qs, u"document-edit"_qs, tr("Edit Theme File"));
        connect(page, &QPushButton::clicked, this, &ThemesSettings::openChosenPage);
        actions->rows()->addRow(page);
        QPushButton* copy = actionButton(u"copyButton"_qs, u"list-add"_qs,
            tr("New Theme from “%1”").arg(ThemeLibrary::displayName(*chosen)));
        connect(copy, &QPushButton::clicked, this, &ThemesSettings::copyChosen);
        actions->rows()->addRow(copy);
        if (!builtIn) {
            QPushButton* remove = actionButton(u"deleteButton"_qs, u"user-trash"_qs, tr("Delete Theme…"));
            connect(remove, &QPushButton::clicked, this, &ThemesSettings::confirmDelete);
            actions->rows()->addRow(remove);
        }
    }
    QPushButton* paste = actionButton(u"pasteButton"_qs, u"edit-paste"_qs, tr("Paste"));
    paste->setToolTip(tr("A new theme from the copied text"));
    paste->setEnabled(!QGuiApplication::clipboard()->text().isEmpty());
    // Reads the clipboard at the click, not the text seen when the button was made.
    connect(paste, &QPushButton::clicked, this, [this] { newThemeFromText(QGuiApplication::clipboard()->text()); });
    actions->rows()->addRow(paste);
    if (!m_problem.isEmpty()) {
        auto* problem = new WarningLabel(m_problem);
        problem->setObjectName(u"problem"_qs);
        problem->show();
        actions->rows()->addRow(problem);
    }
    actions->setFooter(tr("Your themes are Markdown pages in Verrin's Themes folder."));
    sections->addWidget(actions);

    auto* help = new FormSection;
    if (const std::optional<URL> writing = Theme::pageURL(u"Writing Themes"_qs)) {
        QPushButton* howTo = actionButton(u"helpButton"_qs, u"help-contents"_qs, tr("How to Write a Theme"));
        // Takes a copy of the address, as `writing` ends with this block.
        connect(howTo, &QPushButton::clicked, this, [this, page = *writing] { m_host.openAddress(page); });
        help->rows()->addRow(howTo);
    }
    help->rows()->addRow(tr("Location"),
        fileLocationRow(m_library.folder(), [this](const QString& path) { m_host.showInFileManager(path); }));
    sections->addWidget(help);
    sections->addStretch();

    m_content = content;
    m_layout->addWidget(content);
}

}  // namespace verrin
