#include "Verrin/browser/LinkMark.h"

#include "Verrin/browser/BrowserModel.h"
#include "Verrin/browser/PageFetch.h"
#include "base/FoldedText.h"
#include "base/UnicodeText.h"

namespace verrin {

namespace {

constexpr QStringView directivePrefix = u":~:text=";
// A passage longer than this many words is addressed by its first and last few.
constexpr qsizetype wholePassageWords = 8;
constexpr qsizetype passageEndWords = 4;
// The keys of Link to Marked Page, which the notice names.
const QString linkToMarkKeys = QStringLiteral("Ctrl+Alt+K");

QStringList words(const QString& text)
{
    QStringList pieces;
    qsizetype start = -1;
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
        const qsizetype width = scalar > 0xFFFF ? 2 : 1;
        const QString piece = text.mid(i, width);
        const QChar::Category category = QChar::category(scalar);
        const bool kept = isLetterOrNumber(scalar) || category == QChar::Mark_NonSpacing
            || category == QChar::Mark_SpacingCombining || category == QChar::Mark_Enclosing;
        result += kept ? piece : QString::fromLatin1(piece.toUtf8().toPercentEncoding());
        i += width;
    }
    return result;
}

QString decoded(const QString& piece)
{
    return decodeUTF8(QByteArray::fromPercentEncoding(piece.toUtf8()).toStdString());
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
    URL address = url.withoutFragment();
    if (passage)
        address.fragment = directivePrefix.toString() + textDirective(*passage);
    return address;
}

QString textDirective(const QString& passage)
{
    const QStringList all = words(passage);
    if (all.size() > wholePassageWords)
        return encoded(all.first(passageEndWords).join(u' ')) + u',' + encoded(all.last(passageEndWords).join(u' '));
    return encoded(all.join(u' '));
}

std::optional<std::pair<int, int>> textFragmentRange(const QString& text, const QString& fragment)
{
    const qsizetype at = fragment.indexOf(directivePrefix);
    if (at < 0)
        return std::nullopt;
    const QStringList directives = fragment.mid(at + directivePrefix.size()).split(u'&', Qt::SkipEmptyParts);
    const QString first = directives.value(0);
    const qsizetype comma = first.indexOf(u',');
    QStringList pieces =
        (comma < 0 ? QStringList{first} : QStringList{first.left(comma), first.mid(comma + 1)});
    pieces.removeAll(QString());
    if (pieces.isEmpty())
        return std::nullopt;
    const QString start = decoded(pieces[0]);
    if (start.isEmpty())
        return std::nullopt;
    const FoldedText folded(text);
    const std::optional<std::pair<int, int>> begin = folded.findFirst(start);
    if (!begin)
        return std::nullopt;
    if (pieces.size() > 1) {
        if (const auto end = folded.findFirst(decoded(pieces[1]), begin->second))
            return std::pair(begin->first, end->second);
    }
    return begin;
}

void markPage(BrowserModel& model, const std::optional<QString>& selected)
{
    const std::optional<LoadedPage>& page = model.page();
    if (!page || page->status >= 400 || model.url() == aboutHomeURL())
        return;
    const QString passage = selected ? words(*selected).join(u' ') : QString();
    const QString title = model.windowTitle();
    LinkMark::shared().setTarget(
        LinkMark::Target{page->url, title, passage.isEmpty() ? std::nullopt : std::optional(passage)});
    const QString notice = passage.isEmpty()
        ? BrowserModel::tr("Marked \u201C%1\u201D: select words on any page and press %2 to link them here.")
        : BrowserModel::tr("Marked a passage of \u201C%1\u201D: select words on any page and press %2 to link them here.");
    model.setNotice(notice.arg(title, linkToMarkKeys));
}

}  // namespace verrin
