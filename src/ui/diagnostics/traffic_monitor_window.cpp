/*
 * Builds the monitor window around the table of recorded frames and decides how often that table
 * catches up with the recorder. A recorded frame either starts a short timer or, when one is
 * already running and the last update is old enough, leads straight to applyUpdate(), which brings
 * the model up to date and then the view. Filter changes rebuild the rows at once. Copying and
 * saving format the full records behind the rows, not the shortened text of the cells.
 */
#include "ui/diagnostics/traffic_monitor_window.h"
#include "ui/file_choice.h"

#include "diagnostics/frame_export.h"
#include "modbus/modbus_link.h"
#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/diagnostics/traffic_cell_delegate.h"
#include "ui/diagnostics/traffic_model.h"
#include "ui/diagnostics/traffic_view.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
// The tick is set before the constructor connects anything, so the initial states run none of the
// handlers.
QCheckBox* toggle(const QString& text, const char* name, bool on, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(QLatin1String(name));
    box->setChecked(on);
    return box;
}
QPushButton* button(const QString& text, const char* name, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}
} // namespace

TrafficMonitorWindow::TrafficMonitorWindow(DiagnosticsHub& hub, QWidget* parent)
    : QWidget(parent), hub_(hub),
      model_(new TrafficModel(hub.recorder().ring(), ModbusLink::kAttempts, this)),
      view_(new TrafficView(this)), pause_(toggle(tr("&Pause"), "trafficPause", false, this)),
      errorsOnly_(toggle(tr("&Errors only"), "trafficErrorsOnly", false, this)),
      writesOnly_(toggle(tr("&Writes only"), "trafficWritesOnly", false, this)),
      autoScroll_(toggle(tr("&Auto-scroll"), "trafficAutoScroll", true, this)),
      count_(new QLabel(this)), note_(new QLabel(this)), coalesce_(new QTimer(this)) {
    setWindowTitle(tr("Traffic monitor"));
    setAccessibleName(tr("Traffic monitor"));
    view_->setObjectName(QStringLiteral("trafficView"));
    view_->setAccessibleName(tr("Frames"));
    view_->setModel(model_);
    // The view does not take ownership of a delegate it is given; being its child is what gets
    // this one deleted.
    view_->setItemDelegate(new TrafficCellDelegate(view_));
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Fixed row heights and column widths: a new row costs no measuring.
    view_->setRowHeight(view_->fontMetrics().height() + 4);
    // Meaning, the last column, takes the width the four set below leave over.
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(TrafficModel::WallTime, 95);
    view_->setColumnWidth(TrafficModel::MonoMs, 112);
    view_->setColumnWidth(TrafficModel::Direction, 32);
    view_->setColumnWidth(TrafficModel::Bytes, 330);
    view_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    count_->setObjectName(QStringLiteral("trafficCount"));
    count_->setAccessibleDescription(tr("Frames kept"));
    // As wide as the count can get, and fixed: a new count then repaints the
    // label only, where a label whose size may change lays the whole window
    // out again, every second.
    const qsizetype capacity = hub_.recorder().ring().capacity();
    // The capacity in all three places gives the longest text: for 500, "500 shown, 500 kept of
    // 500". showCount() puts in the real numbers at the end of the constructor.
    count_->setText(countText(capacity, capacity, capacity));
    count_->setFixedSize(count_->sizeHint());
    count_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    note_->setObjectName(QStringLiteral("trafficNote"));
    note_->setAccessibleDescription(tr("Save result"));
    note_->setWordWrap(true);
    auto* copy = new QAction(tr("&Copy"), view_);
    copy->setShortcut(QKeySequence::Copy);
    // The shortcut works only while the view or a child of it has the focus, so the Copy keys stay
    // free for other widgets.
    copy->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    view_->addAction(copy);
    connect(copy, &QAction::triggered, this,
            [this] { QGuiApplication::clipboard()->setText(selectedText()); });

    auto* clear = button(tr("&Clear"), "trafficClear", this);
    auto* saveText = button(tr("Save as &text…"), "trafficSaveText", this);
    auto* saveCsv = button(tr("Save as CS&V…"), "trafficSaveCsv", this);
    // Only the recorder is told. The window's own updates go on, so frames recorded before the
    // pause still reach the table.
    connect(pause_, &QCheckBox::toggled, this,
            [this](bool on) { hub_.recorder().setCapturePaused(on); });
    connect(errorsOnly_, &QCheckBox::toggled, this, &TrafficMonitorWindow::applyFilter);
    connect(writesOnly_, &QCheckBox::toggled, this, &TrafficMonitorWindow::applyFilter);
    // Unticking needs no step here: the next applyUpdate() hands the new state to takeNewRows(),
    // which then stops following.
    connect(autoScroll_, &QCheckBox::toggled, this, [this](bool on) {
        if (on) view_->showNewest();
    });
    // Scrolling up to older rows turns Auto-scroll off, so that the next
    // rows do not take the view back down; ticking it again follows again.
    connect(view_, &TrafficView::followingLeft, this, [this] { autoScroll_->setChecked(false); });
    // Updates directly, so that the cleared rows leave the table without waiting for another
    // frame.
    connect(clear, &QPushButton::clicked, this, [this] {
        hub_.recorder().clearRing();
        applyUpdate();
    });
    // The button handlers below hold their own copies of this lambda, since the local one is gone
    // once the constructor returns.
    const auto askAndSave = [this](Format format) {
        const bool csv = format == Format::Csv;
        askSaveFile(this, tr("Save frames"),
                    QDir::home().filePath(csv ? QStringLiteral("traffic.csv")
                                              : QStringLiteral("traffic.txt")),
                    csv ? tr("CSV (*.csv)") : tr("Text (*.txt)"),
                    [this, format](const QString& path, const QString&) { saveTo(path, format); });
    };
    connect(saveText, &QPushButton::clicked, this, [askAndSave] { askAndSave(Format::Text); });
    connect(saveCsv, &QPushButton::clicked, this, [askAndSave] { askAndSave(Format::Csv); });

    // One start gives one timeout, so an idle link causes no wake-ups. Qt's default coarse timers
    // may stray by some 5% of the interval; the precise type keeps closer to kUpdateMs.
    coalesce_->setSingleShot(true);
    coalesce_->setTimerType(Qt::PreciseTimer);
    connect(coalesce_, &QTimer::timeout, this, &TrafficMonitorWindow::applyUpdate);
    connect(&hub, &DiagnosticsHub::frameRecorded, this, &TrafficMonitorWindow::frameRecorded);

    auto* tools = new QHBoxLayout;
    for (QWidget* w : std::initializer_list<QWidget*>{pause_, clear, errorsOnly_, writesOnly_,
                                                      autoScroll_, saveText, saveCsv})
        tools->addWidget(w);
    tools->addStretch();
    tools->addWidget(count_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(view_);
    layout->addWidget(note_);
    resize(1000, 500);
    showCount();
    view_->showNewest();
}

void TrafficMonitorWindow::frameRecorded() {
    // The first frame since the last update waits at most kUpdateMs for
    // the timer. A later one, once the last update is kUpdateMs old, is
    // taken in at once: it rides on the wake-up that brought it, which would
    // otherwise be followed by the timer's.
    if (!coalesce_->isActive()) {
        coalesce_->start(kUpdateMs);
        return;
    }
    // With the last update at 0 ms, a frame at 5 starts the timer, due at 35. One at 20 returns
    // here; one at 31 finds the update more than 30 ms old and is taken in. Before the first
    // update lastUpdate_ is not valid, and a second frame is taken in without this wait.
    if (lastUpdate_.isValid() && !lastUpdate_.hasExpired(kUpdateMs)) return;
    applyUpdate();
}

void TrafficMonitorWindow::applyUpdate() {
    // An update may run ahead of the timer. Stopping it saves a second wake-up and lets the next
    // frame start a full wait, since frameRecorded() goes by isActive().
    coalesce_->stop();
    lastUpdate_.start();
    // The model goes first: its row insertions make the view count what came, and takeNewRows()
    // sizes the room below the newest row by that count.
    model_->update();
    view_->takeNewRows(autoScroll_->isChecked());
    // The count is read, not watched: once a second is enough, and each new
    // text would lay out and repaint the tool row.
    if (!countShown_.isValid() || countShown_.hasExpired(1000)) showCount();
}

void TrafficMonitorWindow::applyFilter() {
    model_->setFilter({errorsOnly_->isChecked(), writesOnly_->isChecked()});
    // The reset made the view forget the place it followed, so it has to be sent to the newest row
    // again.
    if (autoScroll_->isChecked()) view_->showNewest();
    showCount();
}

// Serves both to measure the label and to fill it, so the fixed size fits the wording in use,
// translated or not.
QString TrafficMonitorWindow::countText(qsizetype shown, qsizetype kept, qsizetype capacity) {
    return tr("%1 shown, %2 kept of %3").arg(shown).arg(kept).arg(capacity);
}

void TrafficMonitorWindow::showCount() {
    // Restarted on each showing, so a count shown for a filter change also puts off the next
    // regular one by a second.
    countShown_.start();
    const FrameRing& ring = hub_.recorder().ring();
    count_->setText(countText(model_->rowCount(), ring.size(), ring.capacity()));
}

QString TrafficMonitorWindow::selectedText() const {
    QList<int> rows;
    for (const QModelIndex& i : view_->selectionModel()->selectedRows())
        rows << i.row();
    // With no row selected the current one stands in; without that either, the result is empty.
    if (rows.isEmpty() && view_->currentIndex().isValid()) rows << view_->currentIndex().row();
    // The selection need not come in row order: rows picked as 7, 2, 5 are copied as 2, 5, 7,
    // oldest first.
    std::sort(rows.begin(), rows.end());
    QString out;
    for (int row : rows)
        out += frameTextLine(model_->record(row), ModbusLink::kAttempts) + u'\n';
    return out;
}

std::optional<QString> TrafficMonitorWindow::saveTo(const QString& path, Format format) {
    // Takes in the latest frames and drops rows the ring has let go, because record() below looks
    // frames up without checking that they are still held.
    model_->update();
    const bool csv = format == Format::Csv;
    QString out;
    if (csv) out += frameCsvHeader() + u'\n';
    // Goes through the model's rows, so the filter decides what is saved; with no rows a CSV holds
    // just its header.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const FrameRecord& r = model_->record(row);
        out += (csv ? frameCsvLine(r, ModbusLink::kAttempts)
                    : frameTextLine(r, ModbusLink::kAttempts)) +
               u'\n';
    }
    const std::optional<QString> error = saveWholeFile(path, out.toUtf8());
    // No error means the file was saved. The path is filled in last, so a "%1" or "%2" within it
    // is not taken for a placeholder.
    note_->setText(error ? *error
                         : tr("Saved %1 frames to %2")
                               .arg(model_->rowCount())
                               .arg(QDir::toNativeSeparators(path)));
    return error;
}

} // namespace kv
