// Animation attributes and keyframes from a picture: the input's lines
// "name=value" become the attributes of two animation elements (the first
// byte picks their kind), and what follows a line "%%" becomes the picture's
// style sheet. Collecting, resolving and sampling the animations at many
// times, frames included, must never crash and must keep within the caps.

#include "svg/AnimationSampler.h"
#include "svg/SVGError.h"
#include "svg/SVGImage.h"
#include "svg/SVGTreeText.h"

#include "base/UnicodeText.h"

#include <QRegularExpression>
#include <QSet>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>

using namespace verrin;

namespace {

QString escaped(QString text)
{
    // The ampersand goes first, or the ones brought in by the other two replacements would be
    // escaped again: "<" would end as "&amp;lt;" instead of "&lt;".
    text.replace(u'&', u"&amp;"_qs);
    text.replace(u'<', u"&lt;"_qs);
    text.replace(u'"', u"&quot;"_qs);
    return text;
}

// The document the input describes.
QByteArray document(const QString& input, char16_t kind)
{
    static const char16_t* const names[] = {u"animate", u"set", u"animateTransform", u"animateMotion", u"animateColor"};
    static const QRegularExpression attributeName(QStringLiteral("^[A-Za-z][A-Za-z0-9_-]*(:[A-Za-z][A-Za-z0-9_-]*)?$"));
    // The separator needs a newline on both sides, so a "%%" at the very start of the input is
    // read as an ordinary line. Its four characters are skipped below; without it the style sheet
    // stays empty.
    const qsizetype split = input.indexOf(u"\n%%\n"_qs);
    const QString lines = split < 0 ? input : input.left(split);
    QString css = split < 0 ? QString() : input.mid(split + 4);
    // A "]]>" in the input would close the CDATA section early, and the rest of the sheet would be
    // read as markup.
    css.replace(u"]]>"_qs, u"]] >"_qs);
    QString attributes;
    QSet<QString> seen;
    for (const QString& line : lines.split(u'\n')) {
        const qsizetype equals = line.indexOf(u'=');
        const QString name = line.left(equals);
        // Lines with no "=" (equals is -1) or no name (equals is 0) are dropped. So are names seen
        // before, since XML refuses a repeated attribute and the whole picture would be lost: the
        // first line of a name wins.
        if (equals <= 0 || !attributeName.match(name).hasMatch() || seen.contains(name) || name.startsWith(u"xmlns"))
            continue;
        seen.insert(name);
        attributes += u' ' + name + u"=\""_qs + escaped(line.mid(equals + 1)) + u'"';
    }
    // A first byte of 7 gives 7 % 5 = 2, animateTransform.
    const QString element = QString::fromUtf16(names[kind % 5]);
    const QString animation = u'<' + element + attributes + u"><mpath href=\"#p\"/></"_qs + element + u'>';
    return (u"<svg xmlns=\"http://www.w3.org/2000/svg\"><style><![CDATA["_qs + css
            + u"]]></style><path id=\"p\" d=\"M0 0 C10 0 10 10 20 10\"/><g class=\"a\"><rect id=\"r\" class=\"b\" x=\"5\" "
              u"fill=\"red\" transform=\"scale(2)\">"_qs
            + animation + animation + u"</rect></g></svg>"_qs)
        .toUtf8();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const QString input = decodeUTF8(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1));
    // Read outside the try block as a starting value, so that the picture read inside it can still
    // be used afterwards.
    SVGImage image = SVGImage::read(QByteArray("<svg/>"), SVGImage::EmbeddedFonts::ignored);
    try {
        image = SVGImage::read(document(input, data[0]), SVGImage::EmbeddedFonts::ignored);
    } catch (const svg::SVGError&) {
        return 0;
    }
    const svg::AnimationSet& set = image.animations();
    if (set.animations.size() > size_t(svg::AnimationSet::maxAnimations) || set.css.size() > size_t(svg::AnimationSet::maxCSSAnimations))
        std::abort();
    for (const svg::Animation& animation : set.animations) {
        if (!std::is_sorted(animation.beginTimes.begin(), animation.beginTimes.end())
            || animation.begins.size() > size_t(svg::Animation::maxTimingEntries)
            || animation.values.size() > size_t(svg::Animation::maxListPieces))
            std::abort();
        // Written as a negated comparison so that a NaN duration fails too.
        if (animation.duration && !(*animation.duration >= svg::Animation::minimumDuration))
            std::abort();
    }
    const std::optional<double> duration = image.duration();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // At a time that is not a number the frame must hold the picture's own root node, not a
    // rebuilt one.
    if (!image.frame(nan).root().isSameNode(image.root()))
        std::abort();
    // Without a duration, 5 and 6 take the place of the end and of a time past it. No handler
    // surrounds these calls, so an SVGError thrown while sampling ends the run as a crash.
    for (const double t : {-1.0, 0.0, 0.25, 0.5, 1.0, 1.5, 2.0, 3.7, 10.0, 1e9, duration.value_or(5.0), duration.value_or(5.0) + 1})
        svg::treeText(image.frame(t));
    svg::cycle(set.branches, set.animations, set.css);
    return 0;
}
