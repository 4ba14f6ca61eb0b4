// The text boxes' panels drawn from kept pictures look exactly as the
// window's style draws them, in every state a box shows, and a box whose
// state or colours change gets a picture of its own.
#include "ui/box_frame_style.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QTest>
#include <memory>

namespace {

enum Change { None, ReadOnly, Disabled, Focused, Base, RightToLeft };

// A box painted by its style onto white.
QImage painted(QLineEdit& box) {
    QImage image(box.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    box.render(&image);
    return image;
}

void prepare(QLineEdit& box, Change change) {
    // The focus only where it is the state looked at.
    box.setFocusPolicy(change == Focused ? Qt::StrongFocus : Qt::NoFocus);
    box.setReadOnly(change == ReadOnly);
    box.setEnabled(change != Disabled);
    box.setLayoutDirection(change == RightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    if (change == Base) {
        QPalette p = box.palette();
        p.setColor(QPalette::Base, QColor(0xff, 0xff, 0xc0));
        box.setPalette(p);
    }
}

QString differences(const QImage& a, const QImage& b) {
    int n = 0, most = 0;
    QString where;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            const int d = std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                                    std::abs(qBlue(p) - qBlue(q))});
            if (d) {
                ++n;
                if (where.size() < 200) where += QStringLiteral(" %1,%2:%3").arg(x).arg(y).arg(d);
            }
            most = std::max(most, d);
        }
    return QStringLiteral("%1 pixels differ, most %2;%3").arg(n).arg(most).arg(where);
}

} // namespace

class TestBoxFrameStyle : public QObject {
    Q_OBJECT
  private slots:
    // A text cursor that does not blink: a focused box paints the same twice.
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    void samePictureAsTheStyle_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("change");
        QTest::newRow("measurement box") << QSize(81, 27) << int(None);
        QTest::newRow("read-only") << QSize(81, 27) << int(ReadOnly);
        QTest::newRow("disabled") << QSize(81, 27) << int(Disabled);
        QTest::newRow("focused") << QSize(142, 25) << int(Focused);
        QTest::newRow("coloured base") << QSize(60, 20) << int(Base);
        QTest::newRow("right to left") << QSize(81, 27) << int(RightToLeft);
        QTest::newRow("one pixel high") << QSize(30, 1) << int(None);
    }
    // Painted twice (the second from the kept picture) and once more after
    // the other boxes' pictures: pixel for pixel the style's own.
    void samePictureAsTheStyle() {
        QFETCH(QSize, size);
        QFETCH(int, change);
        const QString name = QApplication::style()->name();
        auto frames = std::make_unique<kv::BoxFrameStyle>(name);
        QWidget window;
        QLineEdit plain(QStringLiteral("230.45"), &window),
            cached(QStringLiteral("230.45"), &window);
        cached.setStyle(frames.get());
        for (QLineEdit* box : {&plain, &cached}) {
            box->resize(size);
            prepare(*box, Change(change));
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        if (change == Focused) {
            // Each box with the focus in turn, then the cached one without it.
            plain.setFocus();
            const QImage focused = painted(plain), unfocused = painted(cached);
            cached.setFocus();
            QCOMPARE(painted(cached), focused);
            QCOMPARE(painted(cached), focused);
            plain.setFocus();
            QCOMPARE(painted(cached), unfocused);
            return;
        }
        const QImage expected = painted(plain);
        QVERIFY2(painted(cached) == expected, qPrintable(differences(painted(cached), expected)));
        QVERIFY2(painted(cached) == expected, qPrintable(differences(painted(cached), expected)));
    }

    // The state and the colours are part of what is kept: a box that turns
    // read-only or gets another base colour shows its new panel at once.
    void newStateNewPicture() {
        const QString name = QApplication::style()->name();
        kv::BoxFrameStyle frames(name);
        QLineEdit plain(QStringLiteral("1.0")), cached(QStringLiteral("1.0"));
        cached.setStyle(&frames);
        for (QLineEdit* box : {&plain, &cached})
            box->resize(81, 27);
        QCOMPARE(painted(cached), painted(plain));
        for (Change change : {Disabled, Base, None}) {
            for (QLineEdit* box : {&plain, &cached})
                prepare(*box, change);
            QCOMPARE(painted(cached), painted(plain));
        }
    }
};

QTEST_MAIN(TestBoxFrameStyle)
#include "tst_box_frame_style.moc"
