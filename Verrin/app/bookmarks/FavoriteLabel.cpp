/*
 * Measures and paints a favorite's label, either in place on a given painter or as a separate
 * pixmap. Both ways share one font and one set of constants, so itemWidth and paintFavoriteLabel
 * must change together, or the painted parts no longer fill the width that was counted.
 * visibleFavoriteCount takes such widths and decides how many entries the bar can show. Icons of
 * local files go through one table kept for the life of the process.
 */
#include "Verrin/app/bookmarks/FavoriteLabel.h"

#include "Verrin/app/bookmarks/BookmarkMenu.h"
#include "Verrin/loading/addresses/AddressDisplay.h"
#include "base/UnicodeText.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

#include <cmath>

namespace verrin {

namespace {

using namespace favoritesBar;

constexpr int barFontPixels = 12;
constexpr int monogramFontPixels = 10;
constexpr qreal monogramRadius = 3.5;

QHash<QString, QIcon>& fileIcons()
{
    static QHash<QString, QIcon> icons;
    return icons;
}

// Scales the colour's own opacity instead of replacing it: a colour at 0.5 with `alpha` 0.35 ends
// at 0.175.
QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(float(color.alphaF() * alpha));
    return color;
}

void paintMonogram(QPainter& painter, const QRectF& area, const QString& name, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette.color(QPalette::PlaceholderText), 0.35));
    painter.drawRoundedRect(area, monogramRadius, monogramRadius);
    QFont font = QApplication::font();
    font.setPixelSize(monogramFontPixels);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    // Text is drawn with the pen, which was switched off above so that the square got no outline.
    painter.setPen(Qt::white);
    painter.drawText(area, Qt::AlignCenter, monogramLetter(name));
    painter.restore();
}

void paintChevron(QPainter& painter, const QRectF& area, const QPalette& palette)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette.color(QPalette::PlaceholderText), 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF center = area.center();
    QPainterPath path;
    // The stroke is 7 wide plus 0.7 of round cap at each end, 8.4 in all, which stays within
    // chevronWidth (9).
    path.moveTo(center.x() - 3.5, center.y() - 1.75);
    path.lineTo(center.x(), center.y() + 1.75);
    path.lineTo(center.x() + 3.5, center.y() - 1.75);
    painter.drawPath(path);
    painter.restore();
}

// The order of the cases matters: a folder has no address to look at, and a local file gets the
// desktop's icon even when `siteIcon` is given. The letter is left for other links without an
// icon.
void paintIcon(QPainter& painter, const QRect& area, const Bookmark& bookmark, const std::optional<QImage>& siteIcon,
    const QPalette& palette)
{
    if (!bookmark.url) {
        QApplication::style()->standardIcon(QStyle::SP_DirIcon).paint(&painter, area, Qt::AlignCenter, QIcon::Disabled);
    } else if (bookmark.url->hasScheme(u"file")) {
        fileIcon(*bookmark.url).paint(&painter, area);
    } else if (siteIcon) {
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(area, *siteIcon);
        painter.restore();
    } else {
        paintMonogram(painter, area, hostLabel(*bookmark.url), palette);
    }
}

}  // namespace

// Made on the first call, so a later change of the application's font does not reach it. Measuring
// and painting both use this one font and therefore agree.
const QFont& barFont()
{
    static const QFont font = [] {
        QFont made = QApplication::font();
        made.setPixelSize(barFontPixels);
        return made;
    }();
    return font;
}

int titleWidth(const QString& title)
{
    const qreal width = QFontMetricsF(barFont()).horizontalAdvance(title);
    return std::min(int(std::ceil(width)), maxTitleWidth);
}

// With a title 50 wide, a link takes 16 + 4 + 50 + 12 = 82, and a folder 4 + 9 more, 95.
int itemWidth(const Bookmark& bookmark)
{
    const int folderPart = bookmark.url ? 0 : labelSpacing + chevronWidth;
    return iconSide + labelSpacing + titleWidth(displayTitle(bookmark)) + folderPart + 2 * buttonInsetX;
}

qsizetype visibleFavoriteCount(const QList<int>& widths, int available)
{
    qint64 total = 0;
    for (const int width : widths)
        total += width;
    if (total <= available)
        return widths.size();
    // Room for the overflow button is set aside before the first entry. With three widths of 100
    // and 250 available, the total of 300 does not fit; 26 + 100 + 100 = 226 does, a third would
    // make 326, so the count is 2.
    qint64 used = overflowAllowance;
    qsizetype count = 0;
    while (count < widths.size() && used + widths[count] <= available)
        used += widths[count++];
    return count;
}

QString monogramLetter(const QString& name)
{
    const QString rest = name.startsWith(u"www.") ? name.sliced(4) : name;
    Characters characters(rest);
    Character first;
    if (!characters.next(first))
        return {};
    return rest.sliced(first.start, first.length).toUpper();
}

QIcon fileIcon(const URL& address)
{
    QHash<QString, QIcon>& icons = fileIcons();
    const QString key = address.toString();
    if (const auto found = icons.constFind(key); found != icons.constEnd())
        return *found;
    // Emptied before the insert below, so the table grows to 201 icons and the next new file
    // starts it afresh with one.
    if (icons.size() > maxFileIcons)
        icons.clear();
    // The address is percent-encoded but the file system is not: "My%20File" has to become "My
    // File" to be found.
    const QString path = QUrl::fromPercentEncoding(address.path.toUtf8());
    QIcon icon = QFileIconProvider().icon(QFileInfo(path));
    // A desktop without an icon theme knows no icon for the file's type.
    if (icon.isNull() || icon.availableSizes().isEmpty())
        icon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    icons.insert(key, icon);
    return icon;
}

int fileIconCount()
{
    return int(fileIcons().size());
}

void paintFavoriteLabel(QPainter& painter, const QRect& area, const Bookmark& bookmark,
    const std::optional<QImage>& siteIcon, const QPalette& palette)
{
    const int middle = area.top() + area.height() / 2;
    int x = area.left();
    paintIcon(painter, QRect(x, middle - iconSide / 2, iconSide, iconSide), bookmark, siteIcon, palette);
    x += iconSide + labelSpacing;
    const QString title = displayTitle(bookmark);
    const int width = titleWidth(title);
    painter.save();
    painter.setFont(barFont());
    painter.setPen(palette.color(QPalette::ButtonText));
    // The width was rounded up from the title's own length, so only a title longer than
    // maxTitleWidth should need the ellipsis.
    const QString shown = QFontMetrics(barFont()).elidedText(title, Qt::ElideRight, width);
    painter.drawText(QRect(x, area.top(), width, area.height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
    x += width;
    if (!bookmark.url)
        paintChevron(painter, QRectF(x + labelSpacing, area.top(), chevronWidth, area.height()), palette);
}

QPixmap favoriteLabelPixmap(const Bookmark& bookmark, const std::optional<QImage>& siteIcon, const QPalette& palette,
    qreal devicePixelRatio)
{
    const QSize size(itemWidth(bookmark) - 2 * buttonInsetX, iconSide + 2 * buttonInsetY);
    QPixmap pixmap(size * devicePixelRatio);
    // Set before the painter is opened, so that the label is painted in logical points: a label of
    // 70 by 22 at ratio 2 fills 140 by 44 pixels. The fill is needed because a new pixmap's
    // content is undefined.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    paintFavoriteLabel(painter, QRect(QPoint(), size), bookmark, siteIcon, palette);
    return pixmap;
}

}  // namespace verrin
