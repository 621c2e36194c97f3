#pragma once

// Sharper drawings of SVG pictures held back until the test lets them go,
// each a raster of one colour, and averaged copies of raster pictures held
// back alike; a drawing stopped meanwhile gives up at once.

#include "Verrin/rendering/SharpRasters.h"
#include "svg/Canvas.h"
#include "tests/support/AsyncTest.h"

#include <QImage>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace verrin::test {

class HeldDrawings {
public:
    static constexpr QRgb marker = 0xff20d020;

    SharpRasters::Draw draw()
    {
        return [this](const SVGImage&, QSize pixels, std::stop_token stop) -> std::optional<QImage> {
            if (!hold(std::move(stop)))
                return std::nullopt;
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(marker);
            return image;
        };
    }
    // Averaged copies of raster pictures, held back the same way, then made as the program makes them.
    SharpRasters::Average average()
    {
        return [this](const QImage& picture, QSize pixels, std::stop_token stop) -> std::optional<QImage> {
            if (!hold(std::move(stop)))
                return std::nullopt;
            return svg::averagedDown(picture, pixels);
        };
    }
    void release()
    {
        const std::lock_guard held(m_lock);
        m_open = true;
        m_released.notify_all();
    }
    // The drawings begun so far, and those of them stopped.
    std::pair<int, int> askedAndStopped()
    {
        const std::lock_guard held(m_lock);
        return {m_asked, m_stopped};
    }

private:
    // Waits until released (true) or stopped (false). A drawing the code
    // under test waits for on the GUI thread would never be released: the
    // time-out guards against that hang.
    bool hold(std::stop_token stop)
    {
        std::unique_lock held(m_lock);
        ++m_asked;
        m_released.wait_for(held, stop, taskTimeout, [this] { return m_open; });
        if (!m_open) {
            ++m_stopped;
            return false;
        }
        return true;
    }

    std::mutex m_lock;
    std::condition_variable_any m_released;
    bool m_open = false;
    int m_asked = 0;
    int m_stopped = 0;
};

}  // namespace verrin::test
