/*
 * Turns parsed inline spans into formatted runs appended to one AttributedText. render walks the
 * spans and calls itself for nested ones with a changed copy of the Style, so a style reaches only
 * the children it wraps. Text goes through appendText and append, pictures and videos through
 * picture and appendAttachment, formulas through the formula cache. The shared budget is charged
 * along the way; once it is spent, the remaining spans lose their formatting and come as plain
 * text.
 */
#include "Verrin/rendering/InlineRenderer.h"

#include "Verrin/loading/addresses/Origin.h"
#include "Verrin/loading/addresses/WebAddress.h"
#include "Verrin/loading/pages/ContentTypes.h"
#include "Verrin/rendering/InlineSVG.h"
#include "Verrin/rendering/MathAttachment.h"
#include "Verrin/rendering/RemoteImageAttachment.h"
#include "Verrin/rendering/TextAttributes.h"
#include "base/UnicodeText.h"
#include "base/shaping/StyleFallback.h"
#include "svg/SVGImage.h"

#include <QCoreApplication>

#include <cmath>
#include <memory>

namespace verrin {

namespace {

using Element = ThemeSheet::Element;

bool isWhiteSpaceText(const Inline& span)
{
    const auto* text = span.as<Inline::Text>();
    return text && trimmedWhiteSpace(text->text).isEmpty();
}

constexpr QStringView svgDataPrefix = u"data:image/svg+xml;base64,";

// The size of an inline SVG picture, known without loading it.
std::optional<QSizeF> knownSize(const std::optional<URL>& url)
{
    constexpr QStringView prefix = svgDataPrefix;
    if (!url)
        return std::nullopt;
    const QString text = url->toString();
    if (!text.startsWith(prefix))
        return std::nullopt;
    // Looking the picture up by its address spares decoding the base64 again.
    if (const std::shared_ptr<const InlineSVG> remembered = rememberedInlineSVG(text))
        return remembered->size;
    // Damaged base64 gives no size, rather than a picture made of whatever part could be decoded.
    const auto decoded = QByteArray::fromBase64Encoding(text.sliced(prefix.size()).toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // inlineSVG remembers the picture under its bytes encoded anew, so an address spelt
    // differently, say without the padding, misses the lookup above and is decoded again on the
    // next call.
    const std::shared_ptr<const InlineSVG> picture = inlineSVG(*decoded);
    return picture ? std::optional(picture->size) : std::nullopt;
}

}  // namespace

bool isVideoURL(const URL& url)
{
    static const QStringList videoExtensions{QStringLiteral("mp4"), QStringLiteral("m4v"), QStringLiteral("mov"),
                                             QStringLiteral("m3u8")};
    return videoExtensions.contains(pathExtension(url));
}

void InlineRenderer::render(const Inlines& inlines, const Style& style, AttributedText& target) const
{
    for (const Inline& span : inlines) {
        // Checked before each span, because a charge made inside an earlier span's children may
        // have spent the budget midway. plainText flattens the span with its children, so nothing
        // below it is rendered.
        if (budget.isSpent()) {
            if (rest)
                *rest += Inline::plainText(Inlines{span});
            else
                append(Inline::plainText(Inlines{span}), attributes({}), {}, target);
            continue;
        }
        switch (span.kind()) {
        case Inline::Kind::text:
            appendText(span.as<Inline::Text>()->text, style, target);
            break;
        case Inline::Kind::code: {
            Style code = style;
            code.code = true;
            appendText(span.as<Inline::Code>()->code, code, target);
            break;
        }
        case Inline::Kind::emphasis: {
            Style italic = style;
            italic.italic = true;
            render(span.as<Inline::Emphasis>()->children, italic, target);
            break;
        }
        case Inline::Kind::strong: {
            Style bold = style;
            bold.bold = true;
            render(span.as<Inline::Strong>()->children, bold, target);
            break;
        }
        case Inline::Kind::strikethrough: {
            Style strike = style;
            strike.strike = true;
            render(span.as<Inline::Strikethrough>()->children, strike, target);
            break;
        }
        case Inline::Kind::link:
            renderLink(*span.as<Inline::Link>(), style, target);
            break;
        case Inline::Kind::image: {
            const auto* image = span.as<Inline::Image>();
            // A picture that no longer fits leaves its alt text, without the style or link around
            // it.
            if (!budget.charge(PageBudget::Piece::attachment)) {
                append(image->alt, attributes({}), {}, target);
                break;
            }
            const std::optional<URL> url = pictureURL(image->source);
            RemoteImageAttachment attachment = picture(url, image->alt, image->title);
            // An image span may name a video. The attachment is then built again without a picture
            // address, so it has neither a poster nor a known size, and isLinked stays false even
            // inside a link.
            if (url && isVideoURL(*url)) {
                attachment = picture(std::nullopt, image->alt, image->title);
                attachment.video = url;
                attachment.page = base;
                attachment.isLinked = false;
            } else {
                attachment.isLinked = style.link.has_value();
            }
            appendAttachment(std::move(attachment), style, target);
            break;
        }
        case Inline::Kind::math:
            renderFormula(*span.as<Inline::Math>(), style, target);
            break;
        // The space keeps the style and link around it, so that a link wrapped over two source
        // lines can stay one run.
        case Inline::Kind::softBreak:
            append(QStringLiteral(" "), attributes(style), style.link.value_or(QString()), target);
            break;
        case Inline::Kind::lineBreak:
            append(QString(QChar::LineSeparator), attributes(style), style.link.value_or(QString()), target);
            break;
        }
    }
}

void InlineRenderer::append(const QString& text, const QTextCharFormat& format, const QString& link,
                            AttributedText& target) const
{
    // Text that joins the last run begins no new one: it is appended without a charge, even when
    // the budget is already spent. Only a new run is charged, and if it does not fit, its text
    // loses both format and link.
    if (target.joins(format, link) || budget.charge(PageBudget::Piece::run))
        target.append(text, format, link);
    else
        target.append(text, attributes({}));
}

void InlineRenderer::renderFormula(const Inline::Math& math, const Style& style, AttributedText& target) const
{
    const ThemeColor mathColor = Theme::color(theme.setting(Element::maths, QStringLiteral("color"))).value_or(color);
    // The same TeX in another style, colour or display mode has a key of its own. The style's
    // format tells that there is a link, but not its address.
    const FormulaCache::Key key{math.tex, math.display, attributes(style), mathColor};
    if (!formulas.charge(key, macros, budget)) {
        append(math.tex, attributes({}), {}, target);
        return;
    }
    AttributedText formula = formulas.text(key, macros, [&] {
        return buildMathAttachment(math.tex, math.display, font, mathColor, theme, key.base, macros, formats);
    });
    // The address is set on the result and not inside the builder: the key does not hold it, so
    // formulas in different links may share an entry.
    if (style.link)
        formula.linkTo(*style.link);
    target.append(std::move(formula));
}

void InlineRenderer::renderLink(const Inline::Link& link, const Style& style, AttributedText& target) const
{
    const std::optional<URL> url = pictureURL(link.destination);
    // A destination that gives no address costs nothing. When the charge fails the budget is
    // spent, so this render call brings the children as plain text.
    if (url && !budget.charge(PageBudget::Piece::link)) {
        render(link.children, style, target);
        return;
    }
    if (url && isVideoURL(*url)) {
        // A link to a video around a single picture becomes one video attachment with that picture
        // as its poster. With words beside the picture it stays an ordinary link.
        const Inline::Image* poster = soleImage(link.children);
        if (poster && budget.charge(PageBudget::Piece::attachment)) {
            RemoteImageAttachment video = picture(pictureURL(poster->source), poster->alt, poster->title);
            video.video = url;
            video.page = base;
            // The outer style is passed, not one linked to the video: the address is in the
            // attachment itself.
            appendAttachment(std::move(video), style, target);
            return;
        }
    }
    // Starting from a copy keeps bold or italic from outside the link. When the destination gives
    // no address, a link already in the style stays too.
    Style linked = style;
    if (url)
        linked.link = url->toString();
    render(link.children, linked, target);
}

RemoteImageAttachment InlineRenderer::picture(const std::optional<URL>& url, const QString& alt,
                                              const std::optional<QString>& title) const
{
    RemoteImageAttachment attachment;
    attachment.url = url;
    attachment.alt = alt;
    attachment.title = title;
    if (base)
        attachment.pageOrigin = originKey(*base);
    // A zoom of zero, below zero, infinite or NaN counts as 1, so that sizes scaled by it stay
    // usable.
    attachment.zoom = zoom > 0 && std::isfinite(zoom) ? zoom : 1;
    attachment.knownSize = knownSize(url);
    return attachment;
}

void InlineRenderer::appendAttachment(RemoteImageAttachment attachment, const Style& style,
                                      AttributedText& target) const
{
    if (attachment.video && attachment.alt.isEmpty())
        attachment.alt = QCoreApplication::translate("InlineRenderer", "Video");
    // Shared and constant, so that copies of the format point to one attachment instead of each
    // holding its addresses and texts.
    const auto shared = std::make_shared<const RemoteImageAttachment>(std::move(attachment));
    target.append(QString(QChar::ObjectReplacementCharacter),
                  formats.attachmentFormat(attributes(style), TextObject::picture, QVariant::fromValue(shared)),
                  style.link.value_or(QString()));
}

void InlineRenderer::appendText(const QString& text, const Style& style, AttributedText& target) const
{
    const QTextCharFormat format = attributes(style);
    const QString link = style.link.value_or(QString());
    // Every face covers ASCII: a text of it alone goes as it is, without
    // the format's font, which takes long to make from its properties.
    if (isASCII(text)) {
        append(text, format, link, target);
        return;
    }
    // Characters the styled face cannot draw take a plainer face of the font,
    // never boxes.
    qsizetype at = 0;
    // The fallbacks must come in text order without overlap. With ten characters and a fallback at
    // 4 of length 2, characters 0 to 3 go styled, 4 and 5 plainer, and 6 to 9 styled again after
    // the loop.
    for (const StyleFallback& fallback : styleFallbacks(text, format.font())) {
        append(text.mid(at, fallback.start - at), format, link, target);
        QTextCharFormat plainer = format;
        // Only slant and weight change; colour, strike line and the other properties stay those of
        // the style.
        plainer.setFontItalic(fallback.font.italic());
        plainer.setFontWeight(fallback.font.weight());
        append(text.mid(fallback.start, fallback.length), plainer, link, target);
        at = fallback.start + fallback.length;
    }
    append(at == 0 ? text : text.mid(at), format, link, target);
}

QTextCharFormat InlineRenderer::attributes(const Style& style) const
{
    // One bit for each thing makeAttributes asks of the style: a bold link gives 2 + 16 = 18. A
    // new Style field that changes the format needs a bit here, or two different styles would
    // share one cached format.
    const int flags = (style.italic ? 1 : 0) | (style.bold ? 2 : 0) | (style.code ? 4 : 0) | (style.strike ? 8 : 0)
        | (style.link ? 16 : 0);
    const FormatCache::RunKey key{font, color.light, color.dark, flags};
    return formats.runFormat(key, [&] { return makeAttributes(style); });
}

QTextCharFormat InlineRenderer::makeAttributes(const Style& style) const
{
    const double size = font.pointSizeF() / fontPointsPerPagePixel;
    QFont styled = style.code ? theme.codeFont(Element::code, size * 0.88, QFont::Normal) : font;
    if (style.italic || style.bold) {
        // The key names the starting font, its size and both traits; leaving one out would hand
        // one style the font of another.
        const QString key = styled.key() + u' ' + QString::number(styled.pointSizeF()) + u' '
            + (style.italic ? QStringLiteral("true") : QStringLiteral("false")) + u' '
            + (style.bold ? QStringLiteral("true") : QStringLiteral("false"));
        styled = Theme::cachedFont(key, [&] {
            QFont traits = styled;
            if (style.italic)
                traits.setItalic(true);
            // Bold never makes a font lighter: a weight of 400 becomes 700, while 900 stays 900.
            if (style.bold)
                traits.setWeight(std::max(traits.weight(), QFont::Bold));
            return traits;
        });
    }
    ThemeColor foreground = color;
    // The calls below run from weakest to strongest, each colour found replacing the one before. A
    // bold link takes the bold colour if the theme sets one, else the link colour, else the
    // block's own.
    const auto override = [&](bool on, Element element) {
        if (!on)
            return;
        if (const auto found = Theme::color(theme.setting(element, QStringLiteral("color"))))
            foreground = *found;
    };
    // Links take the theme's link colour, which a text view would otherwise add.
    override(style.link.has_value(), Element::link);
    override(style.italic, Element::italic);
    override(style.bold, Element::bold);
    override(style.strike, Element::strikethrough);
    override(style.code, Element::code);

    QTextCharFormat format = formats.fontFormat(styled);
    const QColor resolved = theme.resolved(foreground);
    format.setForeground(resolved);
    if (style.code)
        format.setProperty(TextProperty::inlineCode, true);
    if (style.strike) {
        format.setFontStrikeOut(true);
        // The strike line is fainter than its text in proportion: opaque text gets a line of alpha
        // 0.7, text of alpha 0.5 one of 0.35.
        QColor strike = resolved;
        strike.setAlphaF(resolved.alphaF() * 0.7f);
        format.setProperty(TextProperty::strikeColor, strike);
    }
    if (style.link) {
        // Marks the text as a link without an address, since this cached format serves links to
        // different places.
        format.setAnchor(true);
        if (theme.underlinesLinks())
            format.setFontUnderline(true);
    }
    return format;
}

std::optional<URL> InlineRenderer::pictureURL(const QString& text) const
{
    // A page's own SVG picture, its address parsed once.
    if (text.startsWith(svgDataPrefix))
        if (const std::shared_ptr<const InlineSVG> svg = rememberedInlineSVG(text))
            return svg->address;
    std::optional<URL> url = resolveLink(text, base);
    const auto isFile = [](const std::optional<URL>& address) { return address && hasFileScheme(*address); };
    // A file address is refused when the page is not a file itself, and also when there is no base
    // at all. Links go through here as well, so a refused one shows its children unlinked.
    if (isFile(url) && !isFile(base))
        return std::nullopt;
    return url;
}

// Gives null for no image, for a second image, and for any other child that is not blank text. A
// soft break is a kind of its own, so one beside the image also gives null.
const Inline::Image* InlineRenderer::soleImage(const Inlines& children)
{
    const Inline::Image* found = nullptr;
    for (const Inline& child : children) {
        if (isWhiteSpaceText(child))
            continue;
        if (found || child.kind() != Inline::Kind::image)
            return nullptr;
        found = child.as<Inline::Image>();
    }
    return found;
}

}  // namespace verrin
