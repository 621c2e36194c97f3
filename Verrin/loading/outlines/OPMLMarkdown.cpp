/*
 * Writes an outline tree as Markdown text. opmlMarkdown decides for each top-level outline between
 * a section and a single bullet, and appendList writes the nested bullets, calling itself once per
 * level. Both get their labels and links from linkItem.
 */
#include "Verrin/loading/outlines/OPMLMarkdown.h"

#include "Verrin/loading/outlines/OutlineFields.h"
#include "Verrin/loading/pages/PlainTitle.h"
#include "markdown/HTMLMarkdown.h"

namespace verrin {

namespace {

// Only the exact value "true" counts; a missing attribute reads as empty and is no comment.
bool isComment(const OPML::Outline& outline)
{
    return outline.attributes.value(QStringLiteral("isComment")) == u"true";
}

// A link to the outline's address, labelled with its text or else the
// address itself; without an address, its text with its own links kept.
QString linkItem(const OPML::Outline& outline)
{
    const std::optional<QString> link = outlineLink(outline);
    if (!link)
        return plainTitle(outlineText(outline), TitleLinks::keep);
    // Links inside the label are dropped because Markdown does not allow a link within a link.
    QString label = plainTitle(outlineText(outline), TitleLinks::drop);
    if (label.isEmpty())
        label = HTMLMarkdown::escapeMarkdown(*link);
    return u'[' + label + QStringLiteral("](") + HTMLMarkdown::angleLinkDestination(*link) + u')';
}

void appendList(QString& page, const std::vector<OPML::Outline>& outlines, int depth)
{
    for (const OPML::Outline& outline : outlines) {
        if (isComment(outline))
            continue;
        QString item = linkItem(outline);
        const QString description = outline.attributes.value(QStringLiteral("description"));
        if (!description.isEmpty())
            item += QStringLiteral(" — ") + plainTitle(description, TitleLinks::keep);
        // An empty item that has children still gets its bullet, since the children need a parent
        // to be nested under.
        if (item.isEmpty() && outline.children.empty())
            continue;
        // Two spaces a level match the width of "- ", which puts a child's bullet under its
        // parent's text: depth 2 gives four spaces.
        page += QString(2 * depth, u' ') + QStringLiteral("- ") + item + u'\n';
        appendList(page, outline.children, depth + 1);
    }
}

}  // namespace

QString opmlMarkdown(const std::optional<QString>& title, const std::vector<OPML::Outline>& outlines)
{
    QString page;
    if (title)
        page += QStringLiteral("# ") + plainTitle(*title, TitleLinks::drop) + QStringLiteral("\n\n");
    // True while the last thing written was a top-level bullet, so that a blank line can part that
    // list from the next heading.
    bool bulletLast = false;
    for (const OPML::Outline& outline : outlines) {
        if (isComment(outline))
            continue;
        if (outline.children.empty()) {
            // Reuses the bullet format through a list of one; having no children, it goes no
            // deeper.
            appendList(page, {outline}, 0);
            bulletLast = true;
            continue;
        }
        if (bulletLast)
            page += u'\n';
        page += QStringLiteral("## ") + linkItem(outline) + QStringLiteral("\n\n");
        const auto description = outline.attributes.constFind(QStringLiteral("description"));
        if (description != outline.attributes.cend())
            page += plainTitle(*description, TitleLinks::keep) + QStringLiteral("\n\n");
        // The heading stands for the parent, so its children start again at depth 0.
        appendList(page, outline.children, 0);
        page += u'\n';
        bulletLast = false;
    }
    return page;
}

}  // namespace verrin
