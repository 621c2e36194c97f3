#pragma once

// What an HTML answer and a "Link" header say about related resources: the
// page's title, its icons, its language versions, its Markdown version and its
// site feed. Addresses are resolved against `base`, the answer's final
// address. Pure functions that never fail: what cannot be read is absent.

#include "Verrin/loading/pages/IconLinks.h"
#include "Verrin/loading/pages/LanguageVariant.h"
#include "base/URL.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace verrin {

// The first title element of the head whose text holds no "<", cleaned for
// display; none when there is none or it is empty.
std::optional<QString> htmlTitle(QStringView html);

// The icons that the head's link and meta elements declare on the page's own
// site, SVG icons excluded: the largest touch icon, the largest plain icon, the
// first shortcut icon and the first tile image.
IconLinks iconLinks(QStringView html, const URL& base);

// The "alternate" entries of a "Link" header that name a language, in order.
QList<LanguageVariant> languageVariants(const std::optional<QString>& linkHeader, const URL& base);

// The declared Markdown version of the page: from the first "alternate" entry
// of the "Link" header of a Markdown type, else from the first such link
// element of the head; none when that first one does not resolve to an "http"
// or "https" address.
std::optional<URL> markdownAlternate(const std::optional<QString>& linkHeader, QStringView html, const URL& base);

// The declared RSS or Atom feed of the site, found like the Markdown version.
std::optional<URL> siteFeedLink(const std::optional<QString>& linkHeader, QStringView html, const URL& base);

}  // namespace verrin
