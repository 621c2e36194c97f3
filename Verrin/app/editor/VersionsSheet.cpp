/*
 * Builds the sheet once, in its constructor: the versions are fetched and sorted into m_versions,
 * and addRow() turns each into a row with two buttons. The buttons lead to showVersion(), which
 * reads the file and passes on a SourceRequest, or to askToRestore(), which passes the version on
 * only after a yes. The sheet writes no file itself; both results leave through m_actions.
 */
#include "Verrin/app/editor/VersionsSheet.h"

#include "Verrin/app/common/PlainLabel.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStringDecoder>
#include <QUuid>
#include <QVBoxLayout>

namespace verrin {
namespace {

constexpr int sheetWidth = 520;
constexpr int minimumListHeight = 220;
constexpr int minimumEmptyHeight = 80;
// A version larger than this is not opened for reading: the store keeps no
// file larger than its whole budget anyway.
constexpr qint64 maximumVersionBytes = FileVersionLimits{}.bytes;

// None when the file cannot be opened, is larger than the limit or is not valid UTF-8.
std::optional<QString> readText(const URL& address)
{
    QFile file(toQUrl(address).toLocalFile());
    // The size is checked before readAll(), so that an oversized file is not taken into memory.
    if (!file.open(QIODevice::ReadOnly) || file.size() > maximumVersionBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder converts only when its result becomes a QString, so the type matters here: with
    // `auto`, hasError() would be asked before anything was decoded.
    QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    return text;
}

}  // namespace

QList<FileVersion> VersionsSheet::sorted(QList<FileVersion> versions)
{
    // Against an undated `b`, `a` goes first only if it has a date; two undated versions compare
    // as equal, and an undated `a` does not go before a dated `b`. That keeps the ordering strict,
    // which the sort requires.
    std::stable_sort(versions.begin(), versions.end(), [](const FileVersion& a, const FileVersion& b) {
        if (!b.date)
            return a.date.has_value();
        return a.date && *a.date > *b.date;
    });
    return versions;
}

QString VersionsSheet::dateLine(const FileVersion& version)
{
    if (!version.date)
        return u"\u2014"_qs;
    const QLocale locale;
    return locale.toString(version.date->date(), QLocale::ShortFormat) + u' '
        + locale.toString(version.date->time(), u"HH:mm:ss"_qs);
}

// Units are rounded down: 119 seconds give "a minute ago", 150 give "2 minutes ago", 7200 give "2
// hours ago". A date ahead of `now` gives negative seconds and so "just now".
QString VersionsSheet::relativeLine(const QDateTime& date, const QDateTime& now)
{
    const qint64 seconds = date.secsTo(now);
    if (seconds < 60)
        return tr("just now");
    if (seconds < 3600)
        return seconds < 120 ? tr("a minute ago") : tr("%1 minutes ago").arg(seconds / 60);
    if (seconds < 86400)
        return seconds < 7200 ? tr("an hour ago") : tr("%1 hours ago").arg(seconds / 3600);
    // From a day on, calendar dates count instead of hours: Monday 23:00 seen on Wednesday at
    // 01:00 is 26 hours back but "2 days ago".
    const qint64 days = date.date().daysTo(now.date());
    if (days <= 1)
        return tr("yesterday");
    return tr("%1 days ago").arg(days);
}

SourceRequest VersionsSheet::sourceRequest(const FileVersion& version, const QString& text, const Page& page)
{
    const QLocale locale;
    const QString when = version.date ? locale.toString(version.date->date(), QLocale::ShortFormat) + u' '
            + locale.toString(version.date->time(), QLocale::ShortFormat)
                                      : QString();
    // Each call makes a new id, even for the same version. The size is in UTF-8 bytes, not in
    // QString's UTF-16 units: "é" counts as 2.
    return SourceRequest{QUuid::createUuid(), page.url, page.windowTitle + u" \u2014 "_qs + when, text,
        page.contentType, qint64(text.toUtf8().size()), std::nullopt};
}

VersionsSheet::VersionsSheet(std::optional<Page> page, Actions actions, QWidget* parent)
    : QDialog(parent), m_page(std::move(page)), m_actions(std::move(actions))
{
    // Filled in before the call below, as calling an empty std::function throws.
    if (!m_actions.versions)
        m_actions.versions = fileVersions;
    if (m_page)
        m_versions = sorted(m_actions.versions(m_page->url));
    setWindowTitle(tr("Versions"));
    setFixedWidth(sheetWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(22, 22, 22, 22);
    layout->setSpacing(12);
    auto* title = new QLabel(tr("Versions of \u201C%1\u201D").arg(m_page ? m_page->windowTitle : QString()));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(
        secondaryNote(new QLabel(tr("Every save keeps the text it replaces. Restoring one keeps the current text too."))));
    if (m_versions.isEmpty()) {
        QLabel* none = secondaryNote(new QLabel(tr("No earlier version yet.")));
        none->setAlignment(Qt::AlignCenter);
        none->setMinimumHeight(minimumEmptyHeight);
        layout->addWidget(none);
    } else {
        auto* area = new QScrollArea;
        area->setWidgetResizable(true);
        area->setMinimumHeight(minimumListHeight);
        auto* rows = new QWidget;
        auto* list = new QVBoxLayout(rows);
        for (const FileVersion& version : m_versions)
            addRow(list, version);
        list->addStretch(1);
        area->setWidget(rows);
        layout->addWidget(area, 1);
    }
    auto* buttons = new QDialogButtonBox;
    QPushButton* done = buttons->addButton(tr("Done"), QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    layout->addWidget(buttons);
}

void VersionsSheet::addRow(QVBoxLayout* list, const FileVersion& version)
{
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 2, 0, 2);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(new QLabel(dateLine(version)));
    if (version.date) {
        QLabel* relative = secondaryNote(new QLabel(relativeLine(*version.date, QDateTime::currentDateTime())));
        QFont caption = relative->font();
        caption.setPointSizeF(caption.pointSizeF() * 0.85);
        relative->setFont(caption);
        lines->addWidget(relative);
    }
    row->addLayout(lines);
    row->addStretch(1);
    auto* view = new QPushButton(tr("View"));
    auto* restore = new QPushButton(tr("Restore\u2026"));
    // Push buttons in a dialog are auto-default unless told otherwise; with that off, Return
    // pressed on a row's button still goes to "Done".
    view->setAutoDefault(false);
    view->setEnabled(bool(m_actions.show));
    restore->setAutoDefault(false);
    row->addWidget(view);
    row->addWidget(restore);
    list->addLayout(row);
    m_viewButtons.append(view);
    m_restoreButtons.append(restore);
    // The handlers keep their own copy of the version and so do not depend on the reference passed
    // in.
    connect(view, &QPushButton::clicked, this, [this, version] { showVersion(version); });
    connect(restore, &QPushButton::clicked, this, [this, version] { askToRestore(version); });
}

void VersionsSheet::showVersion(const FileVersion& version)
{
    // Read at the click, not when the sheet is made: if the file is gone or unreadable by then, no
    // window opens.
    const std::optional<QString> text = readText(version.url);
    if (!text || !m_page || !m_actions.show)
        return;
    m_actions.show(sourceRequest(version, *text, *m_page));
}

void VersionsSheet::askToRestore(const FileVersion& version)
{
    if (m_question)
        return;
    m_question = new QMessageBox(QMessageBox::Question, tr("Restore this version?"),
        tr("The file goes back to this version. Its current text is kept as a version first, so nothing is lost."),
        QMessageBox::NoButton, this);
    m_question->setAttribute(Qt::WA_DeleteOnClose);
    m_question->setWindowModality(Qt::WindowModal);
    QPushButton* restore = m_question->addButton(tr("Restore"), QMessageBox::AcceptRole);
    m_question->addButton(QMessageBox::Cancel);
    // The box is captured as a plain pointer because m_question is cleared first, so that no
    // question counts as open while the restore action runs. Deletion on close is deferred, so
    // clickedButton() can still be asked here. After Cancel or Escape the clicked button is not
    // `restore`, and nothing is put back.
    connect(m_question, &QMessageBox::finished, this, [this, box = m_question.data(), restore, version] {
        m_question = nullptr;
        if (box->clickedButton() == restore && m_actions.restore)
            m_actions.restore(version);
    });
    // Returns at once; the answer arrives through the `finished` handler above.
    m_question->open();
}

}  // namespace verrin
