#pragma once

// What sharing a window's page hands over: always the address the window
// shows, and, once that address's page is loaded, a preview of it (the
// window's title and the page's own picture). The desktop has no share
// sheet, so the share menu turns this into the clipboard's formats, a
// Markdown link and an email. Pure value code.

#include "Verrin/loading/pages/LoadedPage.h"
#include "Verrin/loading/pages/PageMetadata.h"
#include "base/URL.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QMimeData;

namespace verrin {

struct SharedLink {
    struct Preview {
        QString title;
        // The page's picture, http or https only.
        std::optional<URL> picture;

        friend bool operator==(const Preview&, const Preview&) = default;
    };

    URL url;
    // None while no page is loaded or the loaded page is another address's
    // (as while a new address loads).
    std::optional<Preview> preview;

    friend bool operator==(const SharedLink&, const SharedLink&) = default;
};

// What a window shares: its model's `url`, loaded `page`, the page's
// `metadata` and the window's title.
SharedLink sharedLink(
    const URL& url, const std::optional<LoadedPage>& page, const PageMetadata& metadata, const QString& windowTitle);

// The clipboard's contents for "Copy Link": the address as text/uri-list and
// as plain text, and, with a preview, as an HTML link titled with it.
std::unique_ptr<QMimeData> linkClipboardData(const SharedLink& link);

// "[title](address)", the title read as literal text; the address is the
// link's text when there is no preview.
QString linkAsMarkdown(const SharedLink& link);

// The arguments of xdg-email for a message with the preview's title as its
// subject (none without a preview), the address as its body and, when given,
// the picture file `attachment`.
QStringList emailArguments(const SharedLink& link, const std::optional<QString>& attachment = std::nullopt);

}  // namespace verrin
