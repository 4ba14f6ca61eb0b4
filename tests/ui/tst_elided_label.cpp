// The one-line label of the status bar: the pixels it paints are those of
// the text elided to its width and drawn in its place, whether the text fits
// or not, on the left or centred.
#include "ui/elided_label.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTest>

namespace {

// A new QImage holds uninitialised pixels, so both canvases are filled with the same white; a
// leftover pixel would otherwise fail the comparison.
QImage onWhite(QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

} // namespace

class TestElidedLabel : public QObject {
    Q_OBJECT
  private slots:
    // Alignment and elide mode travel as int columns and are cast back to their Qt types in the
    // test, which spares them a metatype of their own.
    void paintsTheElidedText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("alignment");
        QTest::addColumn<int>("mode");
        const int left = Qt::AlignLeft | Qt::AlignVCenter;
        const QString counters =
            QStringLiteral("passes 1234 · last good reply 0.4 s ago · 0 errors in the last minute");
        QTest::newRow("counters, room to spare")
            << counters << 600 << 19 << left << int(Qt::ElideRight);
        QTest::newRow("counters, odd height")
            << counters << 600 << 24 << left << int(Qt::ElideRight);
        QTest::newRow("too long: elided at the end")
            << counters << 120 << 19 << left << int(Qt::ElideRight);
        QTest::newRow("too long: elided in the middle")
            << QStringLiteral("/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A50285BI-if00-port0 · "
                              "19200 baud")
            << 150 << 19 << left << int(Qt::ElideMiddle);
        QTest::newRow("centred") << QStringLiteral("No messages") << 300 << 19
                                 << int(Qt::AlignCenter) << int(Qt::ElideRight);
        QTest::newRow("right to left")
            << QStringLiteral("שלום עולם") << 300 << 19 << left << int(Qt::ElideRight);
        // With nothing to draw, the expected image stays plain white, so the label must leave
        // every pixel untouched.
        QTest::newRow("empty") << QString() << 300 << 19 << left << int(Qt::ElideRight);
    }
    void paintsTheElidedText() {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, alignment);
        QFETCH(int, mode);
        kv::ElidedLabel label{Qt::TextElideMode(mode)};
        label.setAlignment(Qt::Alignment(alignment));
        label.setFullText(text);
        label.resize(width, height);
        // Both canvases take the label's size after the resize, so they match even if the label
        // were to limit the size asked for.
        QImage painted = onWhite(label.size());
        // The empty flags matter: by default render() also paints the window background, which
        // would cover the white that the expected image keeps.
        label.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
        QImage expected = onWhite(label.size());
        {
            // The block ends the painter before the image is compared.
            QPainter p(&expected);
            // A painter on an image starts with its own font and a black pen, so both are taken
            // from the label.
            p.setFont(label.font());
            p.setPen(label.palette().color(QPalette::WindowText));
            // The text is cut to the full width but drawn in contentsRect(); the two agree only
            // while the label has no frame or margins.
            p.drawText(label.contentsRect(), alignment | Qt::TextSingleLine,
                       label.fontMetrics().elidedText(text, Qt::TextElideMode(mode), width));
        }
        QCOMPARE(painted, expected);
        QCOMPARE(label.text(), text); // whole for the tool tip and screen readers
    }
};

QTEST_MAIN(TestElidedLabel)
#include "tst_elided_label.moc"
