// The traffic monitor's table: rows added at the end and dropped at the start
// are painted bit by bit (only new rows, the shown pixels moved), so what
// the window holds must always become what a fresh paint of the same rows
// gives; the rows on show stay put while the ring drops its oldest; mouse,
// keys and screen readers see a table.
#include "diagnostics/frame_ring.h"
#include "ui/diagnostics/traffic_cell_delegate.h"
#include "ui/diagnostics/traffic_model.h"
#include "ui/diagnostics/traffic_view.h"

#include <QAccessible>
#include <QBackingStore>
#include <QFontDatabase>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

using kv::FrameEvent;
using kv::FrameRecord;

namespace {

// The pixels the window holds for `w`, as last painted; null when the
// platform does not keep them in an image.
QImage held(QWidget* w) {
    QBackingStore* store = w->window()->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image) return {};
    const auto* all = static_cast<const QImage*>(device);
    const qreal ratio = all->devicePixelRatio();
    const QPoint at = w->mapTo(w->window(), QPoint());
    return all->copy(QRect(at * ratio, w->size() * ratio)).convertToFormat(QImage::Format_RGB32);
}

// `w` painted afresh, all of it.
QImage fresh(QWidget* w) {
    return w->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The monitor's table over a ring of its own, as the window sets it up.
struct Rig {
    kv::FrameRing ring;
    kv::TrafficModel model;
    QWidget window;
    kv::TrafficView* view = new kv::TrafficView(&window);
    std::int64_t clockUs = 0;

    explicit Rig(int capacity) : ring(capacity), model(ring, 5) {
        view->setModel(&model);
        view->setItemDelegate(new kv::TrafficCellDelegate(view));
        view->setRowHeight(view->fontMetrics().height() + 4);
        view->horizontalHeader()->setStretchLastSection(true);
        view->setColumnWidth(kv::TrafficModel::WallTime, 95);
        view->setColumnWidth(kv::TrafficModel::MonoMs, 100);
        view->setColumnWidth(kv::TrafficModel::Direction, 32);
        view->setColumnWidth(kv::TrafficModel::Bytes, 250);
        view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        view->setAccessibleName(QStringLiteral("Frames"));
        (new QVBoxLayout(&window))->addWidget(view);
        window.resize(640, 300);
    }
    bool show() {
        window.show();
        return QTest::qWaitForWindowExposed(&window);
    }
    // `n` frames as the link records them: a request, then its reply, every
    // third reply a CRC error and every seventh a long one, then the model
    // takes them in.
    void add(int n, bool follow) {
        for (int i = 0; i < n; ++i) {
            const std::uint64_t seq = ring.endSeq();
            FrameRecord r;
            clockUs += 12'345;
            r.monoUs = clockUs;
            r.wallMs = 1'790'000'000'000 + clockUs / 1000;
            r.address = 15;
            r.function = 3;
            r.start = std::uint16_t(4096 + seq % 9);
            r.quantity = 2;
            r.attempt = 1;
            if (seq % 2 == 0) {
                r.event = FrameEvent::Request;
                r.bytes = QByteArray::fromHex("0f031000000200") + char(seq % 251);
            } else {
                r.event = FrameEvent::Reply;
                r.responseUs = 20'000;
                r.check = seq % 3 == 0 ? kv::ReplyCheck::CrcError : kv::ReplyCheck::Ok;
                r.bytes = QByteArray(seq % 7 == 0 ? 205 : 9, char(seq % 256));
            }
            ring.push(r);
        }
        model.update();
        view->takeNewRows(follow);
    }
    std::uint64_t seqAt(int row) const {
        return model.data(model.index(row, 0), Qt::UserRole).toULongLong();
    }
    // The newest row lies wholly in the viewport.
    bool newestOnShow() const {
        const QRect last = view->visualRect(model.index(model.rowCount() - 1, 0));
        return last.top() >= 0 && last.bottom() < view->viewport()->height();
    }
};

} // namespace

class TestTrafficView : public QObject {
    Q_OBJECT
  private slots:
    // After every update the window's pixels become a fresh paint's: frames
    // one at a time and in bursts, following and not, past the ring's
    // capacity, with rows selected, and a clear.
    void heldPixelsMatchAFreshPaint_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QList<int>>("batches");
        QTest::addColumn<bool>("follow");
        QTest::addColumn<bool>("select");
        const QList<int> ones(70, 1);
        const QList<int> bursts{1, 2, 7, 1, 30, 3, 1, 1, 12, 2, 40, 1, 5};
        QTest::newRow("following, one at a time") << 1000 << ones << true << false;
        QTest::newRow("following, bursts") << 1000 << bursts << true << false;
        QTest::newRow("following, ring full") << 40 << bursts << true << false;
        QTest::newRow("following, rows selected") << 40 << bursts << true << true;
        QTest::newRow("standing, ring full") << 40 << bursts << false << true;
    }
    void heldPixelsMatchAFreshPaint() {
        QFETCH(int, capacity);
        QFETCH(QList<int>, batches);
        QFETCH(bool, follow);
        QFETCH(bool, select);
        Rig rig(capacity);
        QVERIFY(rig.show());
        QWidget* rows = rig.view->viewport();
        if (held(rows).isNull()) QSKIP("this platform keeps no image of the window");
        rig.add(25, follow);
        if (select)
            rig.view->selectionModel()->select(
                QItemSelection(rig.model.index(3, 0), rig.model.index(6, 4)),
                QItemSelectionModel::Select);
        for (int n : batches) {
            rig.add(n, follow);
            QTRY_COMPARE(held(rows), fresh(rows));
            if (follow) QVERIFY(rig.newestOnShow());
        }
        rig.ring.clear();
        rig.model.update();
        rig.view->takeNewRows(follow);
        QCOMPARE(rig.model.rowCount(), 0);
        QTRY_COMPARE(held(rows), fresh(rows));
    }

    // Read back in the middle while the ring drops its oldest: the frames on
    // show stay on show, pixels and all, also when the current row is one of
    // those dropped (an item view scrolls to a new current row).
    void rowsOnShowStayWhileTheOldestGo() {
        Rig rig(60);
        QVERIFY(rig.show());
        QWidget* rows = rig.view->viewport();
        if (held(rows).isNull()) QSKIP("this platform keeps no image of the window");
        rig.add(60, true);
        rig.view->setCurrentIndex(rig.model.index(0, 0));
        rig.view->verticalScrollBar()->setValue(20);
        const std::uint64_t top = rig.seqAt(rig.view->firstShownRow());
        for (int i = 0; i < 9; ++i) { // the ring keeps that frame meanwhile
            rig.add(2, false);
            QCOMPARE(rig.model.rowCount(), 60);
            QCOMPARE(rig.seqAt(rig.view->firstShownRow()), top);
            QTRY_COMPARE(held(rows), fresh(rows));
        }
        // Following again: the newest row comes into view.
        rig.add(1, true);
        QVERIFY(rig.newestOnShow());
    }

    // Errors only while following: the rows fill the view from the top, a
    // new row now and then leaves no half page blank below it, and the
    // operator scrolling up stays up (the view says it follows no longer).
    void fewRowsFollowedFillTheView() {
        Rig rig(1000);
        QVERIFY(rig.show());
        rig.add(200, true);
        rig.model.setFilter({true, false});
        rig.view->showNewest();
        const int fit = rig.view->rowsOnShow();
        const auto blankBelow = [&] {
            return fit - (rig.model.rowCount() - rig.view->firstShownRow());
        };
        QVERIFY2(rig.model.rowCount() > fit + 5, qPrintable(QString::number(rig.model.rowCount())));
        QCOMPARE(rig.view->firstShownRow(), rig.model.rowCount() - fit);
        QVERIFY(rig.newestOnShow());
        // Six frames hold one CRC error: one new row at a time.
        for (int i = 0; i < 2 * fit; ++i) {
            rig.add(6, true);
            QVERIFY(rig.newestOnShow());
            QVERIFY2(blankBelow() <= 1, qPrintable(QString::number(blankBelow())));
        }
        // A burst leaves room for the next, half a page at most.
        rig.add(6 * fit, true);
        QVERIFY(rig.newestOnShow());
        QVERIFY2(blankBelow() <= std::max(1, fit / kv::TrafficView::kRoomPart),
                 qPrintable(QString::number(blankBelow())));

        QSignalSpy left(rig.view, &kv::TrafficView::followingLeft);
        QScrollBar* bar = rig.view->verticalScrollBar();
        bar->triggerAction(QAbstractSlider::SliderPageStepSub);
        QCOMPARE(left.size(), 1);
        const int top = rig.view->firstShownRow();
        rig.add(12, false); // the window no longer follows
        QCOMPARE(rig.view->firstShownRow(), top);
        // Keys above the rows on show leave following too.
        rig.add(1, true);
        QVERIFY(rig.newestOnShow());
        rig.view->setCurrentIndex(rig.model.index(rig.model.rowCount() - 1, 0));
        QTest::keyClick(rig.view, Qt::Key_PageUp);
        QTest::keyClick(rig.view, Qt::Key_PageUp);
        QCOMPARE(left.size(), 2);
    }

    // The scroll bar waits while rows stream in, and shows where the view
    // stands once they pause.
    void scrollBarCatchesUpWhenRowsPause() {
        Rig rig(1000);
        QVERIFY(rig.show());
        QScrollBar* bar = rig.view->verticalScrollBar();
        if (held(bar).isNull()) QSKIP("this platform keeps no image of the window");
        for (int i = 0; i < 40; ++i)
            rig.add(2, true);
        QCOMPARE(bar->value(), bar->maximum());
        QTRY_COMPARE(held(bar), fresh(bar));
    }

    // Clicks and keys pick rows as in a table view; the view keeps the
    // current row in sight.
    void mouseAndKeysPickRows() {
        Rig rig(1000);
        QVERIFY(rig.show());
        rig.add(200, true);
        QWidget* rows = rig.view->viewport();
        const int height = rig.view->rowHeight();
        const int first = rig.view->firstShownRow();
        QTest::mouseClick(rows, Qt::LeftButton, {}, QPoint(50, 2 * height + 3));
        QCOMPARE(rig.view->currentIndex().row(), first + 2);
        QTest::mouseClick(rows, Qt::LeftButton, Qt::ShiftModifier, QPoint(300, 5 * height + 3));
        const QModelIndexList picked = rig.view->selectionModel()->selectedRows();
        QCOMPARE(picked.size(), 4);
        QCOMPARE(picked.first().row() + picked.last().row(), 2 * first + 7);
        QTest::keyClick(rig.view, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(rig.view->currentIndex().row(), 0);
        QCOMPARE(rig.view->firstShownRow(), 0);
        QTest::keyClick(rig.view, Qt::Key_PageDown);
        QCOMPARE(rig.view->currentIndex().row(), rig.view->rowsOnShow());
        QVERIFY(rig.view->visualRect(rig.view->currentIndex()).bottom() <
                rig.view->viewport()->height());
        QTest::keyClick(rig.view, Qt::Key_End, Qt::ControlModifier);
        QCOMPARE(rig.view->currentIndex().row(), 199);
        QVERIFY(rig.newestOnShow());
    }

    // A screen reader finds a table of the frames with their texts.
    void readsAsATable() {
        Rig rig(100);
        QVERIFY(rig.show());
        rig.add(10, true);
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(rig.view);
        QVERIFY(table);
        QCOMPARE(table->role(), QAccessible::Table);
        QCOMPARE(table->text(QAccessible::Name), QStringLiteral("Frames"));
        QAccessibleTableInterface* cells = table->tableInterface();
        QVERIFY(cells);
        QCOMPARE(cells->rowCount(), 10);
        QCOMPARE(cells->columnCount(), int(kv::TrafficModel::ColumnCount));
        QAccessibleInterface* meaning = cells->cellAt(4, kv::TrafficModel::Meaning);
        QVERIFY(meaning);
        QCOMPARE(meaning->text(QAccessible::Name),
                 rig.model.index(4, kv::TrafficModel::Meaning).data().toString());
    }
};

QTEST_MAIN(TestTrafficView)
#include "tst_traffic_view.moc"
