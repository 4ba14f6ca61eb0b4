#pragma once

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <array>
#include <vector>

class QPainter;
class QPoint;

namespace kv {

// Text in a fixed-pitch font on a grid of character cells, drawn from tiles:
// each character is drawn once for each pair of colours onto an opaque tile
// one pitch wide and one row high, and a text is its tiles copied side by
// side. A new row of the monitor then costs copies, not the blending of every
// glyph's pixels, which was most of what painting it cost. The pitch is the
// font's advance rounded to whole device pixels, as in a terminal.
class FixedPitchTiles {
  public:
    // Tiles for `font` in rows `rowHeight` high, drawn for a device with
    // `pixelRatio` device pixels to a pixel. usable() tells whether the font
    // is fixed-pitch; other fonts are laid out as usual by the caller.
    void setFont(const QFont& font, int rowHeight, qreal pixelRatio);
    bool usable() const { return pitch_ > 0; }
    bool sameAs(const QFont& font, int rowHeight, qreal pixelRatio) const;

    // A strip one row high and `width` pixels wide that texts are put into,
    // then drawn at once: a whole row of cells costs one image drawn.
    void beginStrip(int width);
    // Puts `text` into the strip's cell [left, left + width), `pad` pixels in
    // from the cell's left or, with `right`, its right edge, on `background`;
    // a text too long for the cell ends in "…". Puts nothing and returns
    // false when the tiles cannot show it: a colour that is not opaque or a
    // character outside the 16-bit range. Parts outside the strip are cut.
    bool put(int left, int width, const QString& text, int pad, bool right, QColor textColour,
             QColor background);
    // Draws the strip with its top left corner at `at`.
    void drawStrip(QPainter& painter, QPoint at) const;

  private:
    struct Colours {
        QRgb text, background;
        std::array<int, 128> ascii; // tile numbers by character, -1 when not drawn yet
        QHash<char16_t, int> other;
        std::vector<QRgb> pixels; // tile after tile, each row after row
    };
    Colours& coloursFor(QRgb text, QRgb background);
    // The tile of `c`, drawn on first use.
    int tileOf(Colours& colours, char16_t c);
    const QRgb* tilePixels(const Colours& colours, int tile) const;
    // Fills the strip's columns [from, to) with `colour`.
    void fillStrip(int from, int to, QRgb colour);
    // Copies the tiles of sources_ side by side into the strip from `target`.
    void copyTiles(uchar* target, qsizetype stride) const;

    QFont font_;
    int rowHeight_ = 0;
    qreal ratio_ = 1;
    int pitch_ = 0;  // device pixels; 0 when the font is not fixed-pitch
    int height_ = 0; // device pixels
    qreal baseline_ = 0;
    std::vector<Colours> colours_;
    std::vector<int> tiles_;           // a text's tiles, while it is put
    std::vector<const QRgb*> sources_; // their pixels, those wholly in the strip
    QImage strip_;                     // where texts are put together
    int stripWidth_ = 0;               // device pixels of it in use
};

} // namespace kv
