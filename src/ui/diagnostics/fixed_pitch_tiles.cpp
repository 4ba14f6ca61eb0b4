/*
 * Draws fixed-pitch text by copying ready-made character images, the tiles, into a one-row strip
 * that is then painted as a single image. setFont comes first, as it sets the sizes and empties
 * the tile cache; each row then takes beginStrip, any number of put and fillStrip calls, and
 * drawStrip. put has tileOf render each character once per colour pair and reuses its pixels
 * afterwards. Strip and tiles are measured in device pixels, while put takes logical units and
 * converts them.
 */
#include "ui/diagnostics/fixed_pitch_tiles.h"

#include <QFontInfo>
#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace kv {

namespace {
constexpr char16_t kEllipsis = u'…';
} // namespace

void FixedPitchTiles::setFont(const QFont& font, int rowHeight, qreal pixelRatio) {
    font_ = font;
    rowHeight_ = rowHeight;
    ratio_ = pixelRatio;
    // Cached tiles have the old font, size and ratio, so none can be kept.
    colours_.clear();
    const QFontMetricsF metrics(font);
    // Zero stands for a font without a fixed pitch. Otherwise, at a ratio of 1.5, an advance of 8
    // becomes 12 pixels and a row of 20 becomes 30.
    pitch_ = QFontInfo(font).fixedPitch()
                 ? std::max(1, qRound(metrics.horizontalAdvance(u'0') * pixelRatio))
                 : 0;
    height_ = std::max(1, int(std::ceil(rowHeight * pixelRatio)));
    // Where a text of this height, centred in the row, has its baseline.
    baseline_ = (rowHeight - QFontMetrics(font).height()) / 2 + metrics.ascent();
}

bool FixedPitchTiles::sameAs(const QFont& font, int rowHeight, qreal pixelRatio) const {
    return rowHeight == rowHeight_ && pixelRatio == ratio_ && font == font_;
}

FixedPitchTiles::Colours& FixedPitchTiles::coloursFor(QRgb text, QRgb background) {
    for (Colours& c : colours_)
        if (c.text == text && c.background == background) return c;
    Colours& fresh = colours_.emplace_back();
    fresh.text = text;
    fresh.background = background;
    // -1 means not drawn yet, because 0 is a valid tile number.
    fresh.ascii.fill(-1);
    return fresh;
}

// Returns the tile's index within colours.pixels, drawing the tile on first use. Low codes are
// found in an array and the rest in a hash.
int FixedPitchTiles::tileOf(Colours& colours, char16_t c) {
    int* known = nullptr;
    if (c < colours.ascii.size()) {
        known = &colours.ascii[c];
        if (*known >= 0) return *known;
    } else if (auto found = colours.other.constFind(c); found != colours.other.cend()) {
        return *found;
    }
    QImage tile(pitch_, height_, QImage::Format_RGB32);
    // With the ratio set, the painter works in logical units, so font_ and baseline_ need no
    // scaling.
    tile.setDevicePixelRatio(ratio_);
    tile.fill(colours.background);
    if (c != u' ') {
        QPainter painter(&tile);
        painter.setFont(font_);
        painter.setPen(QColor::fromRgb(colours.text));
        painter.drawText(QPointF(0, baseline_), QString(QChar(c)));
    }
    // Tiles lie end to end, so the count of those stored is the new number: at 8 x 20 pixels a
    // tile takes 160, and 480 stored pixels make this one number 3.
    const int number = int(colours.pixels.size() / std::size_t(pitch_ * height_));
    for (int y = 0; y < height_; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(tile.constScanLine(y));
        colours.pixels.insert(colours.pixels.end(), line, line + pitch_);
    }
    if (known)
        *known = number;
    else
        colours.other.insert(c, number);
    return number;
}

const QRgb* FixedPitchTiles::tilePixels(const Colours& colours, int tile) const {
    return colours.pixels.data() + std::size_t(tile) * std::size_t(pitch_ * height_);
}

void FixedPitchTiles::beginStrip(int width) {
    stripWidth_ = std::max(0, int(std::ceil(width * ratio_)));
    // The image is reused and never gets narrower; stripWidth_ marks the part in use. Old pixels
    // are not cleared, so the calls that follow have to cover the whole width.
    if (strip_.width() < stripWidth_ || strip_.height() != height_)
        strip_ = QImage(std::max(stripWidth_, strip_.width()), height_, QImage::Format_RGB32);
    strip_.setDevicePixelRatio(ratio_);
}

// `from` and `to` are device pixels with `to` excluded, and are clipped to the strip.
void FixedPitchTiles::fillStrip(int from, int to, QRgb colour) {
    from = std::max(from, 0);
    to = std::min(to, stripWidth_);
    if (from >= to) return;
    // One line filled, copied to the others: a copy is much faster than a
    // fill loop of this compiler's making.
    uchar* bits = strip_.bits();
    const qsizetype stride = strip_.bytesPerLine();
    auto* first = reinterpret_cast<QRgb*>(bits) + from;
    std::fill(first, first + (to - from), colour);
    for (int y = 1; y < height_; ++y)
        std::memcpy(bits + y * stride + from * qsizetype(sizeof(QRgb)), first,
                    std::size_t(to - from) * sizeof(QRgb));
}

bool FixedPitchTiles::put(int left, int width, const QString& text, int pad, bool right,
                          QColor textColour, QColor background) {
    // False means that the strip is unchanged and the caller has to draw the text another way.
    // Tiles are opaque and hold one UTF-16 unit each, which rules out translucent colours and
    // surrogate pairs.
    if (!usable() || textColour.alpha() != 255 || background.alpha() != 255) return false;
    for (QChar c : text)
        if (c.isSurrogate()) return false;
    // Both edges are rounded, not the width, so neighbouring cells meet without a gap. At 1.25,
    // cells 0 to 33 and 33 to 66 become 0 to 41 and 41 to 83.
    const int from = qRound(left * ratio_);
    const int to = qRound((left + width) * ratio_);
    const int padding = qRound(pad * ratio_);
    const int room = to - from - 2 * padding;
    if (room < pitch_ || text.isEmpty()) {
        fillStrip(from, to, background.rgb());
        return true;
    }
    qsizetype kept = text.size();
    const bool cut = kept * pitch_ > room;
    // One place goes to the ellipsis: 10 characters at pitch 8 in 50 pixels keep 6 - 1 = 5, so 6
    // tiles use 48 pixels. Since room is at least one pitch, this never falls below 0.
    if (cut) kept = room / pitch_ - 1;
    const int used = int(kept + (cut ? 1 : 0)) * pitch_;
    const int start = right ? to - padding - used : from + padding;
    // The tiles cover the text's own pixels.
    fillStrip(from, start, background.rgb());
    fillStrip(start + used, to, background.rgb());

    Colours& colours = coloursFor(textColour.rgb(), background.rgb());
    // The tiles first: drawing one may grow the pixels they are kept in.
    tiles_.clear();
    for (qsizetype i = 0; i < kept; ++i)
        tiles_.push_back(tileOf(colours, text[i].unicode()));
    if (cut) tiles_.push_back(tileOf(colours, kEllipsis));

    // The tiles wholly inside the strip, [whole, wholeEnd), line by line;
    // those cut by its edges one by one.
    const int count = int(tiles_.size());
    // Rounded up: with start = -20 and pitch 8 this is 27 / 8 = 3, as tile 2 begins at -4 and tile
    // 3 at 4. In a strip 100 wide, wholeEnd is then at most 120 / 8 = 15.
    const int whole = std::clamp(start >= 0 ? 0 : (-start + pitch_ - 1) / pitch_, 0, count);
    const int wholeEnd =
        std::clamp(stripWidth_ >= start ? (stripWidth_ - start) / pitch_ : 0, whole, count);
    uchar* bits = strip_.bits();
    const qsizetype stride = strip_.bytesPerLine();
    const std::size_t tileSize = std::size_t(pitch_ * height_);
    sources_.clear();
    for (int i = whole; i < wholeEnd; ++i)
        sources_.push_back(colours.pixels.data() + std::size_t(tiles_[i]) * tileSize);
    if (whole < wholeEnd)
        copyTiles(bits + (start + whole * pitch_) * qsizetype(sizeof(QRgb)), stride);
    for (int i = 0; i < count; ++i) {
        // Jumps over the tiles copyTiles has already copied. The jump can land on count, hence the
        // second test before tiles_ is read.
        if (i == whole) i = wholeEnd;
        if (i >= count) break;
        const int x = start + i * pitch_;
        // The part of the tile inside the strip.
        const int skip = std::max(0, -x);
        // For a tile at x = -4 with pitch 8, skip is 4 and the 4 pixels on its right are copied.
        const int n = std::min(pitch_, stripWidth_ - x) - skip;
        if (n <= 0) continue;
        const QRgb* source = tilePixels(colours, tiles_[i]) + skip;
        uchar* target = bits + (x + skip) * qsizetype(sizeof(QRgb));
        for (int y = 0; y < height_; ++y)
            std::memcpy(target + y * stride, source + y * pitch_, std::size_t(n) * sizeof(QRgb));
    }
    return true;
}

namespace {
// The tiles of `sources` side by side from `target` on, line after line: a
// line of a text is then one pass along the strip. With the pitch known
// here (`Pitch` > 0) a tile's line is a few moves, not a call to memcpy.
template <int Pitch>
void copyLines(uchar* target, qsizetype stride, int height, int pitch,
               const std::vector<const QRgb*>& sources) {
    const int p = Pitch > 0 ? Pitch : pitch;
    for (int y = 0; y < height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(target + y * stride);
        // Each tile keeps its lines one after another, so line y starts at the same offset in all
        // of them.
        const std::size_t line = std::size_t(y) * std::size_t(p);
        for (const QRgb* source : sources) {
            std::memcpy(out, source + line, std::size_t(p) * sizeof(QRgb));
            out += p;
        }
    }
}
} // namespace

// Nothing is clipped here: `target` must have room for every tile in sources_, which put ensures
// by listing only whole ones. The cases differ in speed alone; the default copies any other pitch.
void FixedPitchTiles::copyTiles(uchar* target, qsizetype stride) const {
    if (sources_.empty()) return;
    switch (pitch_) {
    case 6:
        return copyLines<6>(target, stride, height_, pitch_, sources_);
    case 7:
        return copyLines<7>(target, stride, height_, pitch_, sources_);
    case 8:
        return copyLines<8>(target, stride, height_, pitch_, sources_);
    case 9:
        return copyLines<9>(target, stride, height_, pitch_, sources_);
    case 10:
        return copyLines<10>(target, stride, height_, pitch_, sources_);
    case 11:
        return copyLines<11>(target, stride, height_, pitch_, sources_);
    case 12:
        return copyLines<12>(target, stride, height_, pitch_, sources_);
    case 14:
        return copyLines<14>(target, stride, height_, pitch_, sources_);
    case 16:
        return copyLines<16>(target, stride, height_, pitch_, sources_);
    default:
        return copyLines<0>(target, stride, height_, pitch_, sources_);
    }
}

void FixedPitchTiles::drawStrip(QPainter& painter, QPoint at) const {
    // The source rectangle leaves out unused columns of a wider, reused image. It is in device
    // pixels, and the strip's ratio brings it back to logical size: 800 pixels at ratio 2 cover
    // 400 units.
    if (stripWidth_ > 0) painter.drawImage(QPointF(at), strip_, QRectF(0, 0, stripWidth_, height_));
}

} // namespace kv
