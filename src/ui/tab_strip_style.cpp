/*
 * Fixes the tab captions' vertical space and leaves every other metric to the base style.
 */
#include "ui/tab_strip_style.h"

namespace kv {

int TabStripStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                               const QWidget* widget) const {
    if (metric == PM_TabBarTabVSpace) return kCaptionMargin;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

} // namespace kv
