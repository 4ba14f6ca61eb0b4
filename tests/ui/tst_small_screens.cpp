// The added windows on the laptop screens a technician brings: 1366×768 at a
// display scale of 1.5 (by default) and 1600×1000 at 1.25 (`--laptop NAME`).
// The offscreen platform is given that screen (its configuration file) before
// the application starts; one screen a run, as a window on a second screen of
// another scale is placed a pixel off by the platform's rounding.
#include "ui/main_window.h"

#include "main_form_rig.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <vector>

namespace {

// Width and height in device pixels and the display scale of each screen.
struct Laptop {
    const char* name;
    int width;
    int height;
    double scale;
};
constexpr Laptop kLaptops[] = {{"laptop-1366x768-1.5", 1366, 768, 1.5},
                               {"laptop-1600x1000-1.25", 1600, 1000, 1.25}};

const Laptop* chosen = &kLaptops[0];

QByteArray screenJson(const Laptop& l) {
    return QStringLiteral(R"({"synchronousWindowSystemEvents": false, "windowFrameMargins": true,
                              "screens": [{"name": "%1", "x": 0, "y": 0, "width": %2,
                                           "height": %3, "logicalDpi": %4,
                                           "logicalBaseDpi": 96}]})")
        .arg(QLatin1String(l.name))
        .arg(l.width)
        .arg(l.height)
        .arg(qRound(96 * l.scale))
        .toUtf8();
}

QString rect(const QRect& r) {
    return QStringLiteral("%1,%2 %3×%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QScreen* laptop(const QString& name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == name) return s;
    return nullptr;
}

} // namespace

class TestSmallScreens : public QObject {
    Q_OBJECT
  private slots:
    // The screen is the laptop's: the platform took the configuration.
    void screenIsTheLaptop() {
        const Laptop& l = *chosen;
        QScreen* s = laptop(QLatin1String(l.name));
        QVERIFY2(s, l.name);
        QCOMPARE(s->devicePixelRatio(), l.scale);
        QCOMPARE(s->geometry().width(), qRound(l.width / l.scale));
        QCOMPARE(s->geometry().height(), qRound(l.height / l.scale));
    }

    // Each added window opens whole on its screen's free area, with every
    // button in sight: inside the screen and not scrolled out of view.
    void everyButtonOnTheScreen_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("window");
        const std::pair<const char*, const char*> windows[] = {
            {"actionLinkStatistics", "LinkStatisticsWindow"},
            {"actionWiringCheck", "WiringCheckWindow"},
            {"actionTrafficMonitor", "TrafficMonitorWindow"},
            {"actionMessageHistory", "MessageHistoryWindow"},
            {"actionLoadProfileChart", "LpChartWindow"},
            {"actionLiveTrend", "LiveTrendWindow"},
            {"actionPortDevices", "PortDevicesWindow"},
            {"actionFindMeter", "FindMeterWindow"},
        };
        for (const auto& [action, window] : windows)
            QTest::addRow("%s %s", window, chosen->name)
                << QString::fromLatin1(chosen->name) << action << window;
    }
    void everyButtonOnTheScreen() {
        QFETCH(QString, screen);
        QFETCH(QString, action);
        QFETCH(QString, window);
        QWidget* w = open(screen, action, window);
        QVERIFY(w);
        const QRect free = laptop(screen)->availableGeometry();
        QVERIFY2(free.contains(w->frameGeometry()),
                 qPrintable(rect(w->frameGeometry()) + " outside " + rect(free)));
        int buttons = 0;
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b)) continue;
            if (qobject_cast<QAbstractItemView*>(b->parentWidget())) continue; // a table's corner
            if (!b->isVisibleTo(w)) continue;
            ++buttons;
            const QRect at(b->mapToGlobal(QPoint(0, 0)), b->size());
            QVERIFY2(free.contains(at), qPrintable(b->text() + " at " + rect(at)));
            // Not cut by a scroll area or the window's edge.
            QVERIFY2(
                (QRegion(b->rect()) - b->visibleRegion()).isEmpty(),
                qPrintable(b->text() + " is cut to " + rect(b->visibleRegion().boundingRect())));
        }
        QVERIFY(buttons >= 1);
    }

    // Link statistics takes the width its columns need where the screen has
    // it; on a narrower one the columns keep their widths and the table
    // scrolls sideways.
    void linkStatisticsColumnsReadable_data() {
        QTest::addColumn<QString>("screen");
        QTest::newRow(chosen->name) << QString::fromLatin1(chosen->name);
    }
    void linkStatisticsColumnsReadable() {
        QFETCH(QString, screen);
        QWidget* w = open(screen, QStringLiteral("actionLinkStatistics"),
                          QStringLiteral("LinkStatisticsWindow"));
        QVERIFY(w);
        auto* view = w->findChild<QTableView*>(QStringLiteral("statisticsView"));
        QVERIFY(view);
        const QHeaderView* header = view->horizontalHeader();
        for (int c = 0; c < header->count(); ++c)
            QVERIFY2(header->sectionSize(c) >= header->sectionSizeHint(c),
                     qPrintable(view->model()->headerData(c, Qt::Horizontal).toString()));
        const QRect free = laptop(screen)->availableGeometry();
        const int frame = w->frameGeometry().width() - w->width();
        if (header->length() > view->viewport()->width()) {
            // Cut only where the screen is narrower than the columns.
            QCOMPARE(w->frameGeometry().width(), free.width());
            QVERIFY(view->horizontalScrollBar()->maximum() > 0);
        } else {
            // And not much wider than they are.
            QVERIFY2(
                w->width() <= header->length() + 80,
                qPrintable(
                    QStringLiteral("%1 for columns of %2").arg(w->width()).arg(header->length())));
        }
        QVERIFY(w->width() + frame <= free.width());
    }

    // The limits' descriptions wrap in their column: each row is tall
    // enough for its whole text, none is elided, as opened and with the
    // window made as small as it goes.
    void wiringLimitsWholeText_data() {
        QTest::addColumn<QString>("screen");
        QTest::addColumn<bool>("shrunk");
        QTest::addRow("%s as opened", chosen->name) << QString::fromLatin1(chosen->name) << false;
        QTest::addRow("%s shrunk", chosen->name) << QString::fromLatin1(chosen->name) << true;
    }
    void wiringLimitsWholeText() {
        QFETCH(QString, screen);
        QFETCH(bool, shrunk);
        QWidget* w =
            open(screen, QStringLiteral("actionWiringCheck"), QStringLiteral("WiringCheckWindow"));
        QVERIFY(w);
        if (shrunk) {
            w->resize(w->minimumSizeHint());
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QCoreApplication::processEvents();
        }
        auto* limits = w->findChild<QTableWidget*>(QStringLiteral("wiringLimits"));
        QVERIFY(limits);
        QVERIFY(limits->rowCount() > 0);
        const QFontMetrics metrics(limits->font());
        // The cell's text margins: the style's focus frame on each side.
        const int margin = 2 * (limits->style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (int r = 0; r < limits->rowCount(); ++r) {
            const QString text = limits->item(r, 0)->text();
            const QRect needed = metrics.boundingRect(
                QRect(0, 0, limits->columnWidth(0) - margin, 10000), Qt::TextWordWrap, text);
            QVERIFY2(needed.width() <= limits->columnWidth(0) - margin &&
                         needed.height() <= limits->rowHeight(r),
                     qPrintable(QStringLiteral("\"%1\" needs %2×%3 in %4×%5")
                                    .arg(text)
                                    .arg(needed.width())
                                    .arg(needed.height())
                                    .arg(limits->columnWidth(0))
                                    .arg(limits->rowHeight(r))));
        }
    }

  private:
    // The main window on `screen`, and the added window opened from its menu.
    QWidget* open(const QString& screen, const QString& action, const QString& window) {
        rig_ = std::make_unique<kvtest::MainWindowRig>();
        QScreen* s = laptop(screen);
        if (!s) return nullptr;
        rig_->window.setScreen(s);
        rig_->window.move(s->availableGeometry().topLeft());
        rig_->window.show();
        if (!QTest::qWaitForWindowExposed(&rig_->window) || rig_->window.screen() != s)
            return nullptr;
        auto* open = rig_->window.findChild<QAction*>(action);
        if (!open) return nullptr;
        open->trigger();
        auto* w = rig_->window.findChild<QWidget*>(window, Qt::FindDirectChildrenOnly);
        if (!w || !QTest::qWaitForWindowExposed(w)) return nullptr;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return w;
    }

    std::unique_ptr<kvtest::MainWindowRig> rig_;
};

int main(int argc, char** argv) {
    std::vector<char*> args(argv, argv + argc);
    if (args.size() > 2 && qstrcmp(args[1], "--laptop") == 0) {
        chosen = nullptr;
        for (const Laptop& l : kLaptops)
            if (qstrcmp(args[2], l.name) == 0) chosen = &l;
        if (!chosen) {
            std::fprintf(stderr, "no laptop named %s\n", args[2]);
            return 2;
        }
        args.erase(args.begin() + 1, args.begin() + 3);
    }
    QTemporaryDir dir;
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly) ||
        config.write(screenJson(*chosen)) < 0)
        return 2;
    config.close();
    qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    int count = int(args.size());
    QApplication app(count, args.data());
    TestSmallScreens test;
    return QTest::qExec(&test, count, args.data());
}

#include "tst_small_screens.moc"
