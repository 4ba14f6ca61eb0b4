#pragma once

#include <QProxyStyle>

namespace kv {

// The tab captions of the window's tab controls as one row of the designed
// height: the pages' lowest controls sit just above (or below) the caption
// row, so the row takes no more than the caption's line and a small margin.
class TabStripStyle final : public QProxyStyle {
    Q_OBJECT
  public:
    // Space above and below a caption's text, in pixels.
    static constexpr int kCaptionMargin = 4;

    using QProxyStyle::QProxyStyle;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

} // namespace kv
