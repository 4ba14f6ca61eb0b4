#pragma once

#include <QRect>

namespace kv {

// The window is laid out in twips; at 96 dots per inch 15 twips make a pixel.
constexpr int twipsToPixels(int twips) {
    return (twips + 7) / 15;
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

} // namespace kv
