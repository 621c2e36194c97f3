#pragma once

// An animated picture split once into layers that are cheap to play: still
// layers hold what no animation touches and are drawn once; moved layers are
// animated elements whose animations only move and fade them, drawn once and
// then placed by a transform and an opacity; redrawn layers are animated
// elements whose look changes otherwise, drawn again whenever it does.
// Stacked in order the layers draw the whole picture. When the split cannot
// be shown safe, the picture becomes one redrawn layer.
//
// The value is immutable and may be used from several threads at once; only
// its pattern cache is shared and guards itself. Every operation owns its
// own work budget.

#include "svg/Attributes.h"
#include "svg/Budget.h"
#include "svg/Cut.h"
#include "svg/Pattern.h"
#include "svg/SVGImage.h"

#include <QHash>
#include <QImage>
#include <QRectF>
#include <QSet>
#include <QStringList>
#include <QTransform>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stop_token>
#include <vector>

namespace verrin {

class SVGLayers {
public:
    using Placement = svg::Placement;
    using Only = svg::Cut::Only;

    enum class Kind { still, moved, redrawn };

    // Moved layers: when the layer image is drawn, and the piece root's
    // transform then.
    struct Reference {
        double time = 0;
        QTransform transform;
    };

    struct Layer {
        Kind kind = Kind::still;
        Only only;
        std::optional<Reference> reference;
    };

    // A layer's bitmap and where it lies in the picture's user units; a null
    // image comes with an empty frame and shows nothing.
    struct LayerImage {
        QImage image;
        QRectF frame;
        bool isEmpty() const { return image.isNull(); }
        qint64 pixels() const { return qint64(image.width()) * image.height(); }
    };

    // The placements of a moved layer over time, evenly spaced, both ends
    // included: `intro` over 0 to `start`, then `loop` over one `period`
    // from `start`, repeated.
    struct Motion {
        double start = 0;
        std::optional<double> period;
        std::vector<Placement> intro;
        std::vector<Placement> loop;
    };

    // Per redrawn layer, the texts of its animated values at one time.
    using Looks = std::map<int, QStringList>;
    struct Redrawn {
        std::map<int, LayerImage> images;  // only the layers whose look changed
        Looks looks;
    };

    // The bitmaps of renderLayers(), one per layer; `overCap` when together
    // they would pass maxPicturePixels, and then the images are all empty.
    struct Rendered {
        std::vector<LayerImage> images;
        bool overCap = false;
    };

    // What a probe measured at a piece root.
    struct Measure {
        Placement placement;
        QRectF area;
    };

    // Work of the split, of one renderLayers(), motions() and looks() call.
    static constexpr qint64 workBudget = 4'000'000;
    // Work of one placements() call.
    static constexpr qint64 placementBudget = 2'000'000;
    // Pieces of one picture: more send it whole to one redrawn layer.
    static constexpr int maxPieces = 48;
    // Times at which a moved piece is measured for its reference.
    static constexpr int referenceSamples = 25;
    // Seconds those samples span at most.
    static constexpr double referenceSpan = 10;
    // A transform whose determinant is no larger draws nothing.
    static constexpr double minDeterminant = 1e-9;
    // A later reference sample must be this much larger to be taken.
    static constexpr double referenceGain = 1.0001;
    // Pixels of one layer bitmap.
    static constexpr qint64 maxLayerPixels = 16'777'216;
    // Pixels of all layer bitmaps of one picture together (128 MiB): two
    // full-size layers' worth, so that a picture split into many large
    // layers cannot hold much more memory than drawing it whole would;
    // past it the picture plays as a still frame.
    static constexpr qint64 maxPicturePixels = 33'554'432;
    // Pixels of the preview that finds what a moved layer shows around the viewport.
    static constexpr double previewPixels = 250'000;
    // Samples of one motions() call.
    static constexpr int maxSamples = 20'000;
    // Intervals of a span sampled at the asked rate; longer spans are tried
    // on the coarse grids.
    static constexpr int maxSpanIntervals = 3600;
    static constexpr int coarseSteps[] = {360, 3600};
    // Tolerances of a coarse grid against its midpoints: points at a
    // viewport corner, and opacity.
    static constexpr double midpointDistance = 0.5;
    static constexpr double midpointOpacity = 0.02;
    // Bounds of the measuring canvas, in points either way from the origin.
    static constexpr double probeExtent = 16384;

    // Properties whose animation only moves or fades an element.
    static const QSet<QString>& movableProperties();

    explicit SVGLayers(const SVGImage& image);

    const std::vector<Layer>& layers() const { return m_layers; }
    const SVGImage& image() const { return m_image; }
    const QHash<int, int>& pieces() const { return m_pieces; }
    const QSet<int>& paths() const { return m_paths; }
    const std::map<int, std::vector<int>>& redrawnTargets() const { return m_redrawnTargets; }
    // The single redrawn layer that draws everything.
    bool isWholeImage() const { return m_paths.isEmpty(); }

    // The piece root of layer `layer` measured in `frame` (a frame of the
    // picture); none when the layer is no piece or the drawing never met it.
    std::optional<Measure> probe(int layer, const SVGImage& frame, svg::Budget& budget) const;

    // One bitmap per layer at `scale` pixels per user unit, for the dark or
    // light colour scheme; redrawn layers get theirs from looks(). Once
    // `stop` is set (here and below) the work winds down at its next step.
    Rendered renderLayers(bool dark, double scale, std::stop_token stop = {}) const;
    // The motions of moved layers, by layer index, sampled `rate` times a second.
    std::map<int, Motion> motions(double rate) const;
    // The placements at `t` of the moved layers in `layers` (all when none),
    // relative to where their images were drawn.
    std::map<int, Placement> placements(const std::optional<std::set<int>>& layers, double t,
                                        std::stop_token stop = {}) const;
    // The looks of the redrawn layers at `t`, with new bitmaps for those
    // whose look differs from `previous`.
    Redrawn looks(double t, bool dark, double scale, const Looks& previous, std::stop_token stop = {}) const;
    Looks lookStrings(double t, svg::Budget& budget) const;
    LayerImage renderRedrawnLayer(int layer, double t, bool dark, double scale, svg::Budget& budget) const;

    // "serial name=value;...;style:name=value": the animated input of one element.
    static QString lookString(int serial, const svg::Attributes& values, const svg::Attributes& styles);
    // The pixels of `image` with non-zero alpha; none when there are none.
    static std::optional<QRect> alphaBounds(const QImage& image);
    // `image` (covering `frame` at `scale` pixels per unit) cut to its visible pixels.
    static LayerImage cropToAlphaBounds(const QImage& image, double scale, const QRectF& frame);
    // Whether a coarse grid of placements stays close to its midpoints.
    bool midpointsAgree(const std::vector<Placement>& grid, const std::vector<Placement>& midpoints) const;

private:
    struct Sampling;
    std::optional<std::vector<Placement>> sampleMotion(int layer, double from, double to, double rate,
                                                       Sampling& sampling) const;
    std::optional<std::vector<Placement>> sampleSpan(int layer, double from, double to, int intervals,
                                                     bool midpoints, Sampling& sampling) const;
    std::optional<Placement> placement(int layer, const SVGImage& frame, svg::Budget& budget) const;
    svg::Cut cutFor(Only only, bool loose) const;
    SVGImage schemed(const SVGImage& image, bool dark) const;
    LayerImage drawLayer(const QRectF& rect, double scale, const SVGImage& document, const svg::Cut& cut,
                         svg::Budget& budget) const;
    LayerImage renderMoved(const Layer& layer, bool dark, double scale, svg::Budget& budget) const;
    void takeReferences(svg::Budget& budget);
    void collectTargets(const QSet<int>& targets);

    SVGImage m_image;
    std::vector<Layer> m_layers;
    QHash<int, int> m_pieces;
    QSet<int> m_paths;
    std::map<int, std::vector<int>> m_redrawnTargets;
    std::shared_ptr<svg::PatternCache> m_patterns = std::make_shared<svg::PatternCache>();
};

}  // namespace verrin
