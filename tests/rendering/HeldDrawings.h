#pragma once

// Sharper drawings of SVG pictures held back until the test lets them go,
// each a raster of one colour; a drawing stopped meanwhile gives up at once.

#include "Verrin/rendering/SharpRasters.h"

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
            std::unique_lock held(m_lock);
            ++m_asked;
            m_released.wait(held, stop, [this] { return m_open; });
            if (stop.stop_requested()) {
                ++m_stopped;
                return std::nullopt;
            }
            QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
            image.fill(marker);
            return image;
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
    std::mutex m_lock;
    std::condition_variable_any m_released;
    bool m_open = false;
    int m_asked = 0;
    int m_stopped = 0;
};

}  // namespace verrin::test
