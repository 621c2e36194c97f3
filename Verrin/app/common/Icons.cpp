#include "Verrin/app/common/Icons.h"

#include "Verrin/rendering/SystemAppearance.h"

#include <QPainter>
#include <QPixmap>

namespace verrin {

QString iconName(Icon icon)
{
    switch (icon) {
    case Icon::outline: return QStringLiteral("sidebar-show");
    case Icon::back: return QStringLiteral("go-previous");
    case Icon::forward: return QStringLiteral("go-next");
    case Icon::home: return QStringLiteral("go-home");
    case Icon::reload: return QStringLiteral("view-refresh");
    case Icon::stop: return QStringLiteral("process-stop");
    case Icon::share: return QStringLiteral("emblem-shared");
    case Icon::edit: return QStringLiteral("document-edit");
    case Icon::newPage: return QStringLiteral("document-new");
    case Icon::publish: return QStringLiteral("document-send");
    case Icon::bookmark: return QStringLiteral("non-starred");
    case Icon::bookmarked: return QStringLiteral("starred");
    case Icon::signIn: return QStringLiteral("dialog-password");
    case Icon::readOnly: return QStringLiteral("document-preview");
    case Icon::editable: return QStringLiteral("emblem-default");
    case Icon::editDenied: return QStringLiteral("action-unavailable");
    case Icon::link: return QStringLiteral("insert-link");
    case Icon::warning: return QStringLiteral("dialog-warning");
    case Icon::marked: return QStringLiteral("bookmark-new");
    case Icon::forgetMark: return QStringLiteral("edit-clear");
    case Icon::languages: return QStringLiteral("preferences-desktop-locale");
    case Icon::developerTools: return QStringLiteral("applications-development");
    case Icon::follow: return QStringLiteral("application-rss+xml");
    case Icon::globe: return QStringLiteral("applications-internet");
    case Icon::document: return QStringLiteral("text-x-generic");
    case Icon::folder: return QStringLiteral("folder");
    case Icon::drive: return QStringLiteral("drive-harddisk");
    case Icon::checkmark: return QStringLiteral("object-select");
    }
    return {};
}

QString fallbackIconPath(Icon icon)
{
    return QStringLiteral(":/icons/") + iconName(icon) + QStringLiteral(".png");
}

QIcon themedIcon(Icon icon)
{
    return QIcon::fromTheme(iconName(icon), QIcon(fallbackIconPath(icon)));
}

QIcon themedIcon(Icon icon, const QPalette& palette)
{
    const QIcon plain = themedIcon(icon);
    if (SystemAppearance::schemeOf(palette) == ColorScheme::light)
        return plain;
    return tintedIcon(plain, palette.color(QPalette::ButtonText));
}

QIcon tintedIcon(const QIcon& icon, const QColor& color)
{
    // The largest picture of our own; the icon scales it down.
    constexpr int fallbackSide = 64;
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes.append(QSize(fallbackSide, fallbackSide));
    QIcon tinted;
    for (const QSize& size : sizes) {
        QPixmap glyph = icon.pixmap(size);
        QPainter painter(&glyph);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(glyph.rect(), color);
        painter.end();
        tinted.addPixmap(glyph);
    }
    return tinted;
}

}  // namespace verrin
