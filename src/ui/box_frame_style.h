#pragma once

#include <QHash>
#include <QPixmap>
#include <QProxyStyle>

namespace kv {

// The window's style, drawing a text box's panel (its background and frame)
// from a picture kept per size and state: a box whose text changes is
// repainted whole, and the antialiased frame cost about twice its text. The
// picture is the one the style draws, so the box looks as before.
class BoxFrameStyle final : public QProxyStyle {
    Q_OBJECT
  public:
    using QProxyStyle::QProxyStyle;
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;

    // What a picture depends on.
    struct Key {
        int width, height, lineWidth, ratio;
        quint64 palette;
        uint state, features;
        int direction;
        bool operator==(const Key&) const = default;
    };

  private:
    // A window's boxes come in a few sizes and states; a new palette (a
    // colour changed) starts the pictures anew once there are many.
    static constexpr qsizetype kMostPictures = 64;
    mutable QHash<Key, QPixmap> pictures_;
};

size_t qHash(const BoxFrameStyle::Key& key, size_t seed = 0);

} // namespace kv
