/*
 * Keeps the marked page or passage and builds the address that links to it. markPage() normalizes
 * the selection, stores it in the shared mark and sets a notice; linkAddress() later turns the
 * stored target into an address, using textDirective() for a passage. Listeners hear of a new mark
 * through targetChanged().
 */
#include "Verrin/browser/LinkMark.h"

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageFetch.h"
#include "Verrin/loading/addresses/TextFragment.h"
#include "base/UnicodeText.h"

namespace verrin {

namespace {

// A passage longer than this many words is addressed by its first and last few.
constexpr qsizetype wholePassageWords = 8;
// Twice this must not exceed wholePassageWords, or the two ends of a shortened passage could
// overlap.
constexpr qsizetype passageEndWords = 4;
// The keys of Link to Marked Page, which the notice names.
const QString linkToMarkKeys = QStringLiteral("Ctrl+Alt+K");

QStringList words(const QString& text)
{
    QStringList pieces;
    qsizetype start = -1;
    // The loop runs one step past the last character and treats the end as white space, so a word
    // that ends the text is added too. A start of -1 means no word is open, which makes runs of
    // spaces yield no empty words.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || isWhiteSpace(scalarAt(text, i));
        if (space && start >= 0) {
            pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

// Every character but letters, marks and digits of any script percent-encoded as UTF-8.
QString encoded(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size();) {
        const char32_t scalar = scalarAt(text, i);
        // A character above U+FFFF takes two UTF-16 units; they must be encoded together, as half
        // a pair has no UTF-8 form.
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        const QString piece = text.mid(i, width);
        const QChar::Category category = QChar::category(scalar);
        const bool kept = isLetterOrNumber(scalar) || category == QChar::Mark_NonSpacing
            || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        // A comma in the text becomes "%2C" and a space "%20", so the plain comma that
        // textDirective() adds can be told apart as the separator.
        result += kept ? piece : QString::fromLatin1(piece.toUtf8().toPercentEncoding());
        i += width;
    }
    return result;
}

}  // namespace

LinkMark& LinkMark::shared()
{
    static LinkMark mark;
    return mark;
}

void LinkMark::setTarget(std::optional<Target> target)
{
    if (target == m_target)
        return;
    m_target = std::move(target);
    Q_EMIT targetChanged();
}

URL LinkMark::Target::linkAddress() const
{
    // An old fragment is dropped first, so a link to the whole page does not point at the part
    // that was open when it was loaded.
    URL address = url.withoutFragment();
    if (passage)
        address.fragment = textDirectivePrefix.toString() + textDirective(*passage);
    return address;
}

QString textDirective(const QString& passage)
{
    const QStringList all = words(passage);
    // Nine words "a b c d e f g h i" give "a%20b%20c%20d,f%20g%20h%20i"; eight are still written
    // in full.
    if (all.size() > wholePassageWords)
        return encoded(all.first(passageEndWords).join(u' ')) + u',' + encoded(all.last(passageEndWords).join(u' '));
    return encoded(all.join(u' '));
}

void markPage(BrowserModel& model, const std::optional<QString>& selected)
{
    const std::optional<LoadedPage>& page = model.page();
    if (!page || page->status >= 400 || model.url() == aboutHomeURL())
        return;
    // A selection of nothing but white space becomes empty here and marks the page itself.
    const QString passage = selected ? words(*selected).join(u' ') : QString();
    const QString title = model.windowTitle();
    LinkMark::shared().setTarget(
        LinkMark::Target{page->url, title, passage.isEmpty() ? std::nullopt : std::optional(passage)});
    const QString notice = passage.isEmpty()
        ? BrowserModel::tr("Marked \u201C%1\u201D: select words on any page and press %2 to link them here.")
        : BrowserModel::tr("Marked a passage of \u201C%1\u201D: select words on any page and press %2 to link them here.");
    // Both values go into one arg() call, so a "%2" inside a page title is not taken for a
    // placeholder.
    model.setNotice(notice.arg(title, linkToMarkKeys));
}

}  // namespace verrin
