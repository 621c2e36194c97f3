// Starting a window's first page, following renamed files, and turning text
// typed into the address field into an address.

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/editing/FilePlaces.h"
#include "Verrin/loading/addresses/WebAddress.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace verrin {

namespace {

// The path of a file address with symbolic links of its folder (and of the
// file itself, while it exists) resolved.
QString resolvedFilePath(const URL& address)
{
    // The path is stored percent-encoded, so it is decoded first: "/my%20notes.md" names the file
    // "/my notes.md".
    const QFileInfo info(QUrl::fromPercentEncoding(address.path.toUtf8()));
    // canonicalFilePath() is empty for a file that does not exist, which is the usual case for the
    // old address after a rename.
    if (const QString canonical = info.canonicalFilePath(); !canonical.isEmpty())
        return canonical;
    // With the file gone, its folder can still be resolved, so an old name under a linked folder
    // compares equal however it was reached. If the folder is gone too, the absolute path is used
    // as it stands.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    // cleanPath() removes the double slash that arises when the folder is the root: "/" + "/" +
    // "a.md" becomes "/a.md".
    return QDir::cleanPath((folder.isEmpty() ? info.absolutePath() : folder) + u"/"_qs + info.fileName());
}

// The second argument must come from resolvedFilePath() as well, since a path with unresolved
// links would not match.
bool namesFile(const URL& address, const QString& resolvedPath)
{
    return address.hasScheme(u"file") && resolvedFilePath(address) == resolvedPath;
}

// Whether typed text names the machine itself, which is reached over
// "http": exactly "localhost", "127.0.0.1" or "[::1]", with or without a
// port, path, query or fragment.
bool namesLoopback(const QString& text)
{
    // The length test comes first so that at(5) is read only when there is a sixth character:
    // "[::1]:8080" passes, "[::1]x" does not.
    if (text.startsWith(u"[::1]"))
        return text.size() == 5 || QStringView(u":/?#").contains(text.at(5));
    // The host ends at the first separator: "LocalHost:3000/a" is cut at 9 and gives "localhost".
    // Without a separator the whole text is compared, so "localhost.example" does not match.
    const qsizetype end = text.indexOf(QRegularExpression(u"[:/?#]"_qs));
    const QString host = text.left(end < 0 ? text.size() : end).toLower();
    return host == u"localhost" || host == u"127.0.0.1";
}

std::optional<URL> fileAddress(const QString& path)
{
    QString expanded = path.startsWith(u'~') ? QDir::homePath() + path.mid(1) : path;
    // cleanPath() drops a trailing slash, so it is noted before and put back after: "/a/../b/"
    // becomes "/b/". The root stays a single "/" because of the size test.
    const bool folder = expanded.endsWith(u'/');
    expanded = QDir::cleanPath(expanded) + (folder && expanded.size() > 1 ? u"/"_qs : QString());
    return urlFromQUrl(QUrl::fromLocalFile(expanded));
}

// Typed text as an address, by the first rule that applies.
std::optional<URL> typedAddress(const QString& text)
{
    // Place paths are tried first, ahead of the rules that look at how the text begins.
    if (std::optional<URL> place = fileURLFromPlacePath(text))
        return place;
    if (text.startsWith(u'/') || text.startsWith(u'~'))
        return fileAddress(text);
    if (text.contains(u"://") || text.startsWith(u"about:"))
        return URL::parse(text);
    return URL::parse((namesLoopback(text) ? u"http://"_qs : u"https://"_qs) + text);
}

}  // namespace

void BrowserModel::start(const std::optional<URL>& restored, int restoredOffset)
{
    static const QStringList accepted{u"http"_qs, u"https"_qs, u"file"_qs, u"about"_qs};
    std::optional<URL> target;
    // The restored address wins only if it differs from the current one and its scheme is in the
    // list; otherwise the pending start is used, if there is one.
    if (restored && *restored != m_url && restored->scheme && accepted.contains(restored->scheme->toLower()))
        target = restored;
    else if (m_pendingStart)
        target = m_pendingStart;
    if (!target)
        return;
    // The pending start is dropped even when the restored address was taken, so a later call
    // cannot go back to it.
    setPendingStart(std::nullopt);
    // The offset was measured on the restored page, so it is passed on only when that address is
    // the target. An offset of 0 or less counts as none.
    const std::optional<int> offset
        = target == restored && restoredOffset > 0 ? std::optional(restoredOffset) : std::nullopt;
    navigate(*target, PageRequest::Reload::no, offset, UseKept::no, Arrival::returning);
}

void BrowserModel::replaceRenamedFile(const URL& oldAddress, const URL& newAddress)
{
    // Resolved once, then compared with every address below, so that two spellings of the same
    // file are both replaced.
    const QString oldPath = resolvedFilePath(oldAddress);
    // The entries are taken by value: the lambda edits a copy, and the setters then receive the
    // whole changed list.
    const auto renamed = [&](QList<HistoryEntry> entries) {
        for (HistoryEntry& entry : entries)
            if (namesFile(entry.url, oldPath))
                entry.url = newAddress;
        return entries;
    };
    setBackStack(renamed(m_backStack));
    setForwardStack(renamed(m_forwardStack));
    if (m_editor && namesFile(m_editor->url(), oldPath))
        m_editor->setURL(newAddress);
    if (!namesFile(m_url, oldPath))
        return;
    // With an editor open only the address changes; without one the page is loaded again from its
    // new name.
    setUrl(newAddress);
    if (!m_editor)
        navigate(newAddress, PageRequest::Reload::no, std::nullopt, UseKept::no, Arrival::returning);
}

void BrowserModel::submitAddress()
{
    const QString fieldText = cleanAddressText(m_addressText, CollapseRuns::yes).trimmed();
    if (const std::optional<AddressCompleter::Suggestion> chosen = m_completer.selected()) {
        // A suggestion that carries words counts only while they still equal the field's text;
        // once the text has changed, the text itself is handled below. A suggestion without words
        // does not go stale.
        const bool stale = chosen->words && *chosen->words != cleanAddressText(m_addressText, CollapseRuns::no).trimmed();
        if (!stale) {
            open(chosen->url, std::nullopt, Arrival::chosen);
            m_completer.clear();
            return;
        }
    }
    // A place path ("Home › notes › plan.md") has spaces, yet names a file.
    if (looksLikeAddress(fieldText) || fileURLFromPlacePath(fieldText))
        parseAddress(fieldText);
    else if (!m_completer.results().isEmpty())
        setAlert(tr("Pick one of the suggestions with ↓ or the mouse."));
    else
        setAlert(tr("Nothing in your history or bookmarks matches “%1”.").arg(fieldText));
    // Clearing comes last because the choice of alert above depends on whether there are results.
    m_completer.clear();
}

void BrowserModel::parseAddress(const QString& text)
{
    const QString cleaned = cleanAddressText(text, CollapseRuns::no).trimmed();
    if (cleaned.isEmpty())
        return;
    // The steps run in order, each only if the one before left an address, and a single check
    // afterwards reports failure for all of them.
    std::optional<URL> address = typedAddress(cleaned);
    if (address)
        address = addressURL(*address);
    if (address)
        address = webURLFromAppURL(*address);
    if (!address) {
        setAlert(tr("Invalid address: ") + cleaned);
        return;
    }
    open(*address, std::nullopt, Arrival::chosen);
}

}  // namespace verrin
