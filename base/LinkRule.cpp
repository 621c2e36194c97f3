/*
 * Judges a link by its scheme alone and trims typed text at its ends. An empty string from
 * refusal() means the link may be made; otherwise it holds a translated sentence to show.
 */
#include "base/LinkRule.h"

#include <QCoreApplication>

namespace verrin::LinkRule {

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("LinkRule", text);
}

bool isFileAddress(const URL& address)
{
    return address.scheme && address.scheme->toLower() == u"file";
}

}  // namespace

QString refusal(const URL& address, const std::optional<URL>& page)
{
    if (!address.scheme)
        return translated("A path needs a page to lead from; type a whole address.");
    const QString scheme = address.scheme->toLower();
    if (scheme == u"http" || scheme == u"https" || isAuthorityFree(scheme))
        return {};
    // Without a page there is nothing to show that the link stays on this computer, so a file
    // address is refused then too.
    if (scheme == u"file")
        return page && isFileAddress(*page) ? QString()
                                            : translated("A page on the web cannot link to files on this computer.");
    return translated("Links to \u201C%1:\u201D addresses are not allowed.").arg(*address.scheme);
}

QString typedAddress(const QString& typed)
{
    qsizetype start = 0;
    qsizetype end = typed.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(typed[start]))
        ++start;
    // Both loops stop when the ends meet, so a text of nothing but blanks comes out empty.
    while (end > start && blank(typed[end - 1]))
        --end;
    return typed.mid(start, end - start);
}

bool isAuthorityFree(const QString& scheme)
{
    return scheme.compare(u"mailto", Qt::CaseInsensitive) == 0;
}

}  // namespace verrin::LinkRule
