#pragma once

// The flash over words a link led to: a light mark over each of their lines
// that shows at once and then fades away, so that the eye finds them on the
// page. It follows the page as it scrolls, lets every click through, and
// goes once it has faded, or when another one is shown in the same view.

#include <QPointer>
#include <QRectF>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <vector>

namespace verrin {

class LinkTextView;

class FindIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds shownFor{900};
    static constexpr std::chrono::milliseconds fadeFor{400};

    // Shows the indicator over the characters [from, to) of `view`'s text,
    // laid out as far as they reach.
    static FindIndicator* show(LinkTextView& view, int from, int to);

    // In document coordinates, one for each line of the words.
    const std::vector<QRectF>& rects() const { return m_rects; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    FindIndicator(LinkTextView& view, std::vector<QRectF> rects);

    LinkTextView& m_view;
    std::vector<QRectF> m_rects;
    double m_opacity = 1;
    QVariantAnimation m_fade;
};

}  // namespace verrin
