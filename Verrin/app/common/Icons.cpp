/*
 * Supplies icons from the desktop theme or, failing that, from SVG pictures of the program's own
 * drawn in a palette colour. iconName() gives the name by which both sources are searched. Given a
 * palette, themedIcon() draws the theme's icon on the button colour, has iconContrast() rate it,
 * and remembers the choice. The pictures and the choices sit in static maps without a lock, so
 * calls belong on one thread. tintedIcon() stands apart and recolours an icon it is given.
 */
#include "Verrin/app/common/Icons.h"

#include "Verrin/app/common/SVGIconEngine.h"
#include "Verrin/rendering/Theme.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>

#include <algorithm>
#include <map>
#include <tuple>
#include <vector>

namespace verrin {

QString iconName(Icon icon)
{
    // There is no default case, so a compiler can warn about an enumerator without a name. A name
    // serves both the theme look-up and the path of the own picture, so changing one changes both.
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

QString ownIconPath(Icon icon)
{
    return QStringLiteral(":/icons/") + iconName(icon) + QStringLiteral(".svg");
}

QIcon ownIcon(Icon icon, const QColor& color)
{
    // Each picture is read once; every colour draws the same one.
    static std::map<Icon, std::shared_ptr<const SVGImage>> pictures;
    auto picture = pictures.find(icon);
    if (picture == pictures.end()) {
        QFile file(ownIconPath(icon));
        // A file that cannot be opened gives empty data, and what load() makes of that is kept as
        // well, so the file is not tried again.
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        picture = pictures.emplace(icon, SVGImage::load(data, SVGImage::EmbeddedFonts::ignored)).first;
    }
    // QIcon takes ownership of the engine; the picture is shared between the engines of different
    // colours.
    return QIcon(new SVGIconEngine(picture->second, color));
}

namespace {

// The desktop theme's icon; null where the theme lacks the name.
QIcon themeIcon(Icon icon)
{
    return QIcon::hasThemeIcon(iconName(icon)) ? QIcon::fromTheme(iconName(icon)) : QIcon();
}

// The size the contrast of an icon is judged at: a toolbar's.
constexpr int judgedSide = 24;

// The WCAG contrast ratio, lighter over darker, so the order of the arguments does not matter.
// Luminances of 1 and 0 give 1.05 / 0.05 = 21, and equal ones give 1.
double contrast(const QColor& one, const QColor& other)
{
    const auto luminance = [](const QColor& color) {
        return relativeLuminance(color.redF(), color.greenF(), color.blueF()) + 0.05;
    };
    const double first = luminance(one);
    const double second = luminance(other);
    return std::max(first, second) / std::min(first, second);
}

// `icon` drawn on `background` at a toolbar's size.
QImage drawnOn(const QIcon& icon, const QColor& background)
{
    // An opaque format filled first, so that see-through parts of the icon come out as background
    // and pixels can be compared with it directly.
    QImage image(judgedSide, judgedSide, QImage::Format_RGB32);
    image.fill(background);
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    return image;
}

}  // namespace

QIcon themedIcon(Icon icon)
{
    const QIcon theirs = themeIcon(icon);
    // No contrast is judged here: the theme's icon is taken whenever there is one.
    return theirs.isNull() ? ownIcon(icon, QGuiApplication::palette().color(QPalette::ButtonText)) : theirs;
}

QIcon themedIcon(Icon icon, const QPalette& palette)
{
    // Every refresh of a bar asks for the same icons on the same colours
    // again: each is judged once for each look.
    using Look = std::tuple<Icon, quint64, quint64, quint64, quint64, QString>;
    static std::map<Look, QIcon> judged;
    const auto color = [&palette](QPalette::ColorRole role) { return quint64(palette.color(role).rgba64()); };
    // The theme's name is part of the key, since after a switch of theme the same colours would
    // otherwise bring back the old theme's icon.
    const Look look{icon, color(QPalette::Window), color(QPalette::WindowText), color(QPalette::Button),
        color(QPalette::ButtonText), QIcon::themeName()};
    if (const auto found = judged.find(look); found != judged.end())
        return found->second;
    const QColor button = palette.color(QPalette::Button);
    const QIcon theirs = themeIcon(icon);
    // The null test comes first, so a missing theme icon goes straight to the own picture without
    // being drawn and rated.
    const bool standsOut = !theirs.isNull() && iconContrast(drawnOn(theirs, button), button) >= minimumIconContrast;
    return judged.emplace(look, standsOut ? theirs : ownIcon(icon, palette.color(QPalette::ButtonText))).first->second;
}

double iconContrast(const QImage& drawn, const QColor& background)
{
    // Differences this small are the background's own noise.
    constexpr double unchanged = 1.05;
    // The result is the ratio four fifths of the way up the sorted list. With 11 ratios the index
    // is 10 * 0.8 = 8, the ninth smallest, so a few strong pixels cannot carry a faint icon, nor
    // can soft edges pull down a clear one.
    constexpr double strongPart = 0.8;
    std::vector<double> contrasts;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
            if (const double ratio = contrast(drawn.pixelColor(x, y), background); ratio > unchanged)
                contrasts.push_back(ratio);
    // An icon that leaves no visible trace gets 1, the ratio of equal colours. The return also
    // keeps size() - 1 below from wrapping around at zero.
    if (contrasts.empty())
        return 1;
    const auto at = contrasts.begin() + std::ptrdiff_t(double(contrasts.size() - 1) * strongPart);
    // Only the element at `at` has to land in its sorted place, so a full sort is not needed.
    std::nth_element(contrasts.begin(), at, contrasts.end());
    return *at;
}

QIcon tintedIcon(const QIcon& icon, const QColor& color)
{
    // The largest picture of our own; the icon scales it down.
    constexpr int fallbackSide = 64;
    // An icon may list no sizes, for instance when its engine draws at any size; one picture is
    // then made at the fallback size.
    QList<QSize> sizes = icon.availableSizes();
    if (sizes.isEmpty())
        sizes.append(QSize(fallbackSide, fallbackSide));
    QIcon tinted;
    for (const QSize& size : sizes) {
        QPixmap glyph = icon.pixmap(size);
        QPainter painter(&glyph);
        // SourceIn keeps the glyph's alpha and replaces its colour, so a half-transparent edge
        // pixel stays half transparent in the new colour.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(glyph.rect(), color);
        // Painting must end before the pixmap is handed on, as it should not be copied with a
        // painter still active on it.
        painter.end();
        tinted.addPixmap(glyph);
    }
    return tinted;
}

}  // namespace verrin
