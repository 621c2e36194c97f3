#pragma once

// One frame of the loading logo, drawn in a design square of 1024 by 1024
// units: a rounded tile, a framed panel of text lines that draws itself in,
// and an arrow whose head and two shaft bands drop in, settle and fall out
// again in a loop of 2.15 seconds from 0.75 seconds on. An infinite time
// draws the still picture: the intro's end with the arrow resting.

#include <QPainterPath>

#include <optional>

class QPainter;

namespace verrin {

struct LogoDrawing {
    // The arrow's elements.
    enum Element { head = 0, middleBand = 1, topBand = 2 };
    struct Motion {
        double offset = 0;  // downwards, in design units
        double squash = 0;  // 0 to about 1: how far the element is pressed flat
        bool resting = true;
        friend bool operator==(const Motion&, const Motion&) = default;
    };

    static constexpr double designSize = 1024;
    static constexpr double loopStart = 0.75;
    static constexpr double loopLength = 2.15;

    // Where element `element` is at `time` seconds; none while it is not drawn.
    static std::optional<Motion> stripeMotion(int element, double time);
    // A shaft band whose top is at `top`, `thickness` high.
    static QPainterPath bandPath(double top, double thickness);
    // The frame's opacity and scale at `time`.
    static double opacity(double time);
    static double scale(double time);
    // Draws the frame at `time` into `painter`, already scaled to design units.
    static void draw(QPainter& painter, bool dark, double time);
};

}  // namespace verrin
