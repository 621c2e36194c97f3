#pragma once

// An immutable SVG picture: its element tree, size, elements by id, style
// sheet and embedded-font registry. Reading turns bytes into a picture in one
// synchronous call; only the XML can fail, every later step degrades quietly
// and caps what it collects. Computed styles are not stored: they are
// cascaded while the tree is walked, or asked for by id.

#include "svg/AnimationSet.h"
#include "svg/Budget.h"
#include "svg/Element.h"
#include "svg/Style.h"
#include "svg/StyleSheet.h"

#include "fonts/EmbeddedFonts.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QHash>
#include <QRectF>
#include <QSizeF>
#include <QImage>
#include <QTransform>
#include <QString>

#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

namespace verrin {

class SVGImage {
public:
    enum class EmbeddedFonts { ignored, allowed };

    // A fallback size and the picture's own width and height are limited to
    // this many user units on each side.
    static constexpr double maxDimension = 16384;
    // Work of one walk over the tree that cascades every element's style.
    static constexpr qint64 drawingBudget = 2'000'000;

    // Pixels of a raster that render() makes; a larger picture is drawn
    // at a smaller scale.
    static constexpr qint64 maxRenderPixels = 16'777'216;

    // A picture ready to be drawn, or null when `data` cannot be read.
    static std::shared_ptr<const SVGImage> load(const QByteArray& data, EmbeddedFonts fonts);

    // The picture in `data`. A picture without a size of its own takes
    // `fallbackSize` when that is positive and finite. Throws svg::SVGError.
    static SVGImage read(QByteArrayView data, EmbeddedFonts fonts, std::optional<QSizeF> fallbackSize = {});

    const svg::Element& root() const { return m_root; }
    QSizeF size() const { return m_size; }
    // A valid viewBox, or a positive width and height that are no percentages.
    bool hasOwnSize() const { return m_hasOwnSize; }
    // The source mentions "color(", "lab(" or "lch(": bitmaps of it want a
    // wide-gamut colour space.
    bool wideGamut() const { return m_wideGamut; }
    bool allowsEmbeddedFonts() const { return m_allowsEmbeddedFonts; }
    // The first element with each id, in document order, and its path of
    // child positions from the root.
    const QHash<QString, svg::Element>& elements() const { return m_elements; }
    const QHash<QString, std::vector<int>>& places() const { return m_places; }
    const svg::StyleSheet& sheet() const { return *m_sheet; }
    // Present when embedded fonts are allowed and the sheet has a face; shared
    // by every copy of the picture, it converts a face on its first use.
    const std::shared_ptr<verrin::EmbeddedFonts>& fonts() const { return m_fonts; }

    // Draws the picture into `target` (ARGB32 premultiplied), `transform`
    // mapping its user space (its size, y down) onto the target's pixels.
    // Never fails: past its work and memory limits it draws less, and once
    // `stop` is set it winds down at its next step.
    void draw(QImage& target, const QTransform& transform, std::stop_token stop = {}) const;
    // The whole picture at `scale` pixels per user unit (0.01 to 64; not
    // finite: 1), scaled down to at most maxRenderPixels; none when the
    // raster cannot be had or `stop` was set while it was drawn.
    std::optional<QImage> render(double scale, std::stop_token stop = {}) const;

    // The SMIL and CSS animations, collected while the picture loaded.
    const svg::AnimationSet& animations() const { return *m_animations; }
    bool isAnimated() const { return !m_animations->isEmpty(); }
    // When the last animation ends, in seconds; none when one never does.
    std::optional<double> duration() const { return m_animations->duration(); }
    // The picture at `seconds` on its timeline: the animated elements (and
    // their ancestors) copied with the values sampled then, everything else
    // shared. The picture itself when nothing is animated then, or when the
    // time is not finite. Sampling is charged to `budget`; past it the
    // frame carries what was sampled by then. Without a budget, one of
    // drawingBudget.
    SVGImage frame(double seconds, svg::Budget& budget) const;
    SVGImage frame(double seconds) const;
    // The document's value of attribute `name` on the animated element (or
    // ancestor of one) with `serial`, whatever a frame set on it.
    std::optional<QString> baseAttribute(int serial, QStringView name) const;

    // The same picture with its style sheet matched under `scheme`.
    SVGImage withScheme(svg::StyleSheet::Scheme scheme) const;
    // True when a rule of the sheet is limited to a colour scheme.
    bool usesColorScheme() const { return m_sheet->usesColorScheme(); }

    // The computed style of the element with `id`, cascaded from the root;
    // the initial style when no element has it.
    svg::Style style(const QString& id, svg::Budget& budget) const;
    // The elements from the root down to the parent of the element with `id`.
    std::vector<svg::Element> ancestors(const QString& id) const;

private:
    SVGImage() = default;

    svg::Element m_root;
    QSizeF m_size;
    bool m_hasOwnSize = false;
    bool m_wideGamut = false;
    bool m_allowsEmbeddedFonts = false;
    QHash<QString, svg::Element> m_elements;
    QHash<QString, std::vector<int>> m_places;
    std::shared_ptr<const svg::StyleSheet> m_sheet;
    std::shared_ptr<const svg::AnimationSet> m_animations = std::make_shared<const svg::AnimationSet>();
    std::shared_ptr<verrin::EmbeddedFonts> m_fonts;
};

namespace svg {

// The rectangle of a viewBox of exactly four numbers whose width and height
// are positive; none otherwise.
std::optional<QRectF> parseViewBox(std::optional<QStringView> text);
// Four numbers with a width or height of 0 and neither negative: such a view
// box disables the rendering of its element.
bool isEmptyViewBox(std::optional<QStringView> text);

// The size of a root element from its width, height and viewBox.
QSizeF intrinsicSize(const Element& root);

}  // namespace svg

}  // namespace verrin
