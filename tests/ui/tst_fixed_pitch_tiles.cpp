// Text put together from character tiles must look as the same characters
// drawn straight onto the row, each in its own cell of the grid: placed at
// the pad or against the right edge, cut with "…" when too long, and cut
// cleanly at the strip's edges.
#include "ui/diagnostics/fixed_pitch_tiles.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QTest>

namespace {

constexpr int kRowHeight = 20;
constexpr int kPad = 3;
const QColor kInk(20, 20, 20);
const QColor kPaper(250, 250, 240);

QFont gridFont() {
    return QFontDatabase::systemFont(QFontDatabase::FixedFont);
}

int pitch(const QFont& font = gridFont()) {
    return qRound(QFontMetricsF(font).horizontalAdvance(u'0'));
}

// `shown` drawn straight onto a row `width` wide: each character clipped to
// its own cell of the grid, the first at `x`, on paper from `from` to `to`.
QImage reference(int width, int from, int to, int x, const QString& shown,
                 const QFont& font = gridFont(), int rowHeight = kRowHeight) {
    QImage row(width, rowHeight, QImage::Format_RGB32);
    row.fill(Qt::black);
    QPainter painter(&row);
    painter.fillRect(QRect(from, 0, to - from, rowHeight), kPaper);
    painter.setFont(font);
    painter.setPen(kInk);
    const qreal baseline =
        (rowHeight - QFontMetrics(font).height()) / 2 + QFontMetricsF(font).ascent();
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const QRect cell(x + int(i) * pitch(font), 0, pitch(font), rowHeight);
        painter.setClipRect(cell.intersected(QRect(from, 0, to - from, rowHeight)));
        painter.drawText(QPointF(cell.left(), baseline), QString(shown[i]));
    }
    return row;
}

// The strip drawn onto a row of the same width (black where no cell is).
QImage tiled(kv::FixedPitchTiles& tiles, int width, int left, int cellWidth, const QString& text,
             bool right, int rowHeight = kRowHeight) {
    QImage row(width, rowHeight, QImage::Format_RGB32);
    row.fill(Qt::black);
    tiles.beginStrip(width);
    // Black outside the cell, as in the reference.
    if (!tiles.put(0, width, QString(), 0, false, Qt::black, Qt::black)) return {};
    if (!tiles.put(left, cellWidth, text, kPad, right, kInk, kPaper)) return {};
    QPainter painter(&row);
    tiles.drawStrip(painter, QPoint(0, 0));
    return row;
}

} // namespace

class TestFixedPitchTiles : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        kv::FixedPitchTiles tiles;
        tiles.setFont(gridFont(), kRowHeight, 1);
        if (!tiles.usable()) QSKIP("no fixed-pitch font on this machine");
    }

    // Cell widths count in pitches (plus the pads on both sides).
    void likeTheCharactersDrawnOnTheGrid_data() {
        QTest::addColumn<int>("left");     // the cell's left edge, in pixels
        QTest::addColumn<int>("pitches");  // the cell's room for text
        QTest::addColumn<QString>("text"); // what is put
        QTest::addColumn<bool>("right");
        QTest::addColumn<QString>("shown"); // what must be on show
        QTest::addColumn<int>("first");     // the pitch the text starts at
        const QString bytes = QStringLiteral("0F 03 10 00 00 64 41 CF");
        QTest::newRow("fits") << 10 << 30 << bytes << false << bytes << 0;
        QTest::newRow("exactly") << 10 << 23 << bytes << false << bytes << 0;
        QTest::newRow("one short: the last becomes …")
            << 10 << 22 << bytes << false << QStringLiteral("0F 03 10 00 00 64 41 …") << 0;
        QTest::newRow("cut short") << 10 << 6 << bytes << false << QStringLiteral("0F 03…") << 0;
        QTest::newRow("room for … only") << 10 << 1 << bytes << false << QStringLiteral("…") << 0;
        QTest::newRow("right aligned")
            << 10 << 12 << QStringLiteral("16015.613") << true << QStringLiteral("16015.613") << 3;
        QTest::newRow("symbols") << 10 << 12 << QStringLiteral("×100 → ≠ ←") << false
                                 << QStringLiteral("×100 → ≠ ←") << 0;
        QTest::newRow("left of the strip")
            << -25 << 20 << bytes << false << QStringLiteral("0F 03 10 00 00 64 4…") << 0;
        QTest::newRow("past the strip's right") << 300 << 40 << bytes << false << bytes << 0;
    }
    void likeTheCharactersDrawnOnTheGrid() {
        QFETCH(int, left);
        QFETCH(int, pitches);
        QFETCH(QString, text);
        QFETCH(bool, right);
        QFETCH(QString, shown);
        QFETCH(int, first);
        constexpr int kWidth = 400;
        const int cellWidth = pitches * pitch() + 2 * kPad;
        kv::FixedPitchTiles tiles;
        tiles.setFont(gridFont(), kRowHeight, 1);
        const QImage got = tiled(tiles, kWidth, left, cellWidth, text, right);
        QVERIFY(!got.isNull());
        const QImage want = reference(kWidth, std::max(0, left), std::min(kWidth, left + cellWidth),
                                      left + kPad + first * pitch(), shown);
        QCOMPARE(got, want);
        // Drawn again from the kept tiles, the same.
        QCOMPARE(tiled(tiles, kWidth, left, cellWidth, text, right), want);
    }

    // Every pitch the font may come in: the common ones are copied by code
    // made for them, the rest by the general copy; the same pixels either
    // way, the texts cut by the strip's edges and with "…" included.
    void likeTheCharactersDrawnAtEveryPitch_data() {
        QTest::addColumn<int>("pixelSize");
        for (int size : {8, 10, 11, 12, 13, 14, 15, 16, 18, 20, 23, 27, 33})
            QTest::newRow(qPrintable(QStringLiteral("%1 px").arg(size))) << size;
    }
    void likeTheCharactersDrawnAtEveryPitch() {
        QFETCH(int, pixelSize);
        QFont font = gridFont();
        font.setPixelSize(pixelSize);
        const int rowHeight = QFontMetrics(font).height() + 4;
        kv::FixedPitchTiles tiles;
        tiles.setFont(font, rowHeight, 1);
        if (!tiles.usable()) QSKIP("the fixed-pitch font has no fixed pitch at this size");
        const QString bytes = QStringLiteral("0F 03 10 00 00 64 41 CF → ×");
        const int p = pitch(font);
        constexpr int kWidth = 500;
        struct Case {
            int left, pitches;
            bool right;
            QString shown;
            int first;
        };
        const Case cases[] = {
            {7, 40, false, bytes, 0},
            {7, 40, true, bytes, 40 - int(bytes.size())},
            {7, 10, false, bytes.first(9) + u'…', 0},
            {-3 * p - 1, 12, false, bytes.first(11) + u'…', 0},
            {kWidth - 5 * p - 2, 30, false, bytes, 0},
        };
        for (const Case& c : cases) {
            const int cellWidth = c.pitches * p + 2 * kPad;
            const QImage got = tiled(tiles, kWidth, c.left, cellWidth, bytes, c.right, rowHeight);
            QVERIFY(!got.isNull());
            const QImage want =
                reference(kWidth, std::max(0, c.left), std::min(kWidth, c.left + cellWidth),
                          c.left + kPad + c.first * p, c.shown, font, rowHeight);
            QCOMPARE(got, want);
        }
    }

    // What the tiles cannot show is left to the caller, nothing drawn.
    void refusesWhatItCannotShow() {
        kv::FixedPitchTiles tiles;
        tiles.setFont(gridFont(), kRowHeight, 1);
        tiles.beginStrip(100);
        QVERIFY(
            !tiles.put(0, 100, QStringLiteral("ok"), kPad, false, QColor(0, 0, 0, 128), kPaper));
        QVERIFY(!tiles.put(0, 100, QStringLiteral("ok"), kPad, false, kInk, Qt::transparent));
        QVERIFY(!tiles.put(0, 100, QStringLiteral("a\U0001F600"), kPad, false, kInk, kPaper));
        QVERIFY(tiles.put(0, 100, QStringLiteral("ok"), kPad, false, kInk, kPaper));

        QFont proportional = gridFont();
        proportional.setFamily(QStringLiteral("DejaVu Sans"));
        proportional.setFixedPitch(false);
        if (QFontInfo(proportional).fixedPitch()) QSKIP("no proportional font here");
        tiles.setFont(proportional, kRowHeight, 1);
        QVERIFY(!tiles.usable());
        tiles.beginStrip(100);
        QVERIFY(!tiles.put(0, 100, QStringLiteral("ok"), kPad, false, kInk, kPaper));
    }
};

QTEST_MAIN(TestFixedPitchTiles)
#include "tst_fixed_pitch_tiles.moc"
