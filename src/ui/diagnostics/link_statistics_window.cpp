/*
 * Shows the link's counts and response times as a table, with a summary line below it. The model
 * keeps a snapshot of ready-made strings, so painting does not touch the live statistics; new
 * numbers come in only through refresh(). The window's refresh() updates the model first and then
 * the summary, and it is called by the constructor, the show event, the Reset button and a
 * one-second timer. The timer runs only between the show and hide events.
 */
#include "ui/diagnostics/link_statistics_window.h"

#include "ui/diagnostics/diagnostics_hub.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
// "Transactions" counts each exchange once, "Attempts" every request sent
// (retries included): the reply counts add up to the attempts.
const char* const kHeaders[] = {"Transaction", "Transactions", "Attempts",       "Good",
                                "Bad replies", "CRC errors",   "Address errors", "Exceptions",
                                "Time-outs",   "Retries",      "Give-ups",       "Min ms",
                                "Median ms",   "p95 ms",       "Max ms"};
// Microseconds as milliseconds with one decimal: 12345 gives "12.3".
QString ms(std::int64_t us) {
    return QString::number(static_cast<double>(us) / 1000.0, 'f', 1);
}
} // namespace

LinkStatisticsModel::LinkStatisticsModel(LinkStatistics& stats, QObject* parent)
    : QAbstractTableModel(parent), stats_(stats) {}

// A table has no child rows, so a valid parent gets 0. The count is that of the snapshot, which
// may lag behind the statistics until the next refresh.
int LinkStatisticsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LinkStatisticsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::size(kHeaders));
}

// The numbers are aligned to the right and the name in column 0 keeps the view's default. The
// alignment must be answered before the line that turns away all roles but the display one.
QVariant LinkStatisticsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (role == Qt::TextAlignmentRole && index.column() > 0)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole) return {};
    return rows_[std::size_t(index.row())].value(index.column());
}

QVariant LinkStatisticsModel::headerData(int section, Qt::Orientation o, int role) const {
    if (o != Qt::Horizontal || role != Qt::DisplayRole || section >= columnCount()) return {};
    return tr(kHeaders[section]);
}

// Builds the new snapshot aside and then swaps it in. The cells of a row must stay in the order of
// kHeaders: the name, ten counts and four times make its 15 columns, so a new column has to be
// added in both places.
void LinkStatisticsModel::refresh() {
    std::vector<QStringList> rows;
    for (const TransactionStats& t : stats_.transactions()) {
        const Spread s = stats_.responseTimes(t);
        QStringList row{t.name};
        for (int n : {t.requests, t.attempts, t.goodReplies, t.badReplies, t.crcErrors,
                      t.addressErrors, t.exceptions, t.timeOuts, t.retries, t.giveUps})
            row << QString::number(n);
        // Without a measured reply there is no time to show; a dash keeps that apart from a real
        // 0.0 and still fills the four columns.
        if (s.count > 0)
            row << ms(s.min) << ms(s.median) << ms(s.p95) << ms(s.max);
        else
            row << QStringLiteral("–") << QStringLiteral("–") << QStringLiteral("–")
                << QStringLiteral("–");
        rows.push_back(row);
    }
    // A changed number of rows needs a reset, which makes the view drop its selection. With the
    // same number, say 6 before and 6 now, only the contents are announced, so selection and
    // scroll position survive the refresh every second. With no rows before and after there is
    // nothing to announce, and index(0, 0) would not be valid.
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    } else if (!rows_.empty()) {
        rows_ = std::move(rows);
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

LinkStatisticsWindow::LinkStatisticsWindow(DiagnosticsHub& hub, QWidget* parent)
    : QWidget(parent), hub_(hub),
      model_(new LinkStatisticsModel(hub.recorder().statistics(), this)),
      view_(new QTableView(this)), summary_(new QLabel(this)), timer_(new QTimer(this)) {
    setWindowTitle(tr("Link statistics"));
    setAccessibleName(tr("Link statistics"));
    view_->setObjectName(QStringLiteral("statisticsView"));
    view_->setAccessibleName(tr("Counts by transaction"));
    view_->setModel(model_);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    summary_->setObjectName(QStringLiteral("statisticsSummary"));
    summary_->setAccessibleDescription(tr("Pass period and bytes a second"));
    // Wrapped, the line never makes the window wider than the screen.
    summary_->setWordWrap(true);
    auto* reset = new QPushButton(tr("&Reset"), this);
    reset->setObjectName(QStringLiteral("statisticsReset"));
    // Refreshes at once, so the cleared numbers show without waiting for the next tick of the
    // timer.
    connect(reset, &QPushButton::clicked, this, [this] {
        hub_.recorder().resetStatistics();
        refresh();
    });
    connect(timer_, &QTimer::timeout, this, &LinkStatisticsWindow::refresh);
    // Only the interval is set here; showEvent starts the timer.
    timer_->setInterval(1000);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(summary_, 1);
    bottom->addWidget(reset);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addLayout(bottom);
    // The rows must be in the model before the columns are measured below, as the width hints come
    // from the cells' texts as well as the headers.
    refresh();
    // As wide as the columns' own widths; on a narrower screen the window is
    // cut to it (MainWindow::fitToScreen) and the table scrolls sideways.
    const QHeaderView* header = view_->horizontalHeader();
    // QTableView makes sizeHintForColumn protected, while the base class has it public; hence the
    // pointer to the base.
    const QAbstractItemView* cells = view_;
    // Starts with the frame's left and right edges; each column then adds the wider of its header
    // and its cells.
    int columns = 2 * view_->frameWidth();
    for (int c = 0; c < model_->columnCount(); ++c)
        columns += std::max(header->sectionSizeHint(c), cells->sizeHintForColumn(c));
    const QMargins around = layout->contentsMargins();
    resize(columns + view_->verticalScrollBar()->sizeHint().width() + around.left() +
               around.right(),
           360);
}

void LinkStatisticsWindow::refresh() {
    model_->refresh();
    LinkRecorder& rec = hub_.recorder();
    LinkStatistics& stats = rec.statistics();
    // Until a pass period has been measured the line shows a dash in place of the three times. The
    // byte rate is asked for with the recorder's own clock, not the wall clock.
    const Spread p = stats.passPeriods();
    const QString period = p.count > 0 ? tr("pass period on line min %1 / median %2 / max %3 ms")
                                             .arg(ms(p.min), ms(p.median), ms(p.max))
                                       : tr("pass period –");
    summary_->setText(tr("%1 passes · %2 · %3 bytes/s")
                          .arg(stats.passes())
                          .arg(period)
                          .arg(stats.bytesPerSecond(rec.nowUs()), 0, 'f', 0));
}

// Takes fresh numbers before the window appears, since the timer stood still while it was hidden
// and the snapshot may be old.
void LinkStatisticsWindow::showEvent(QShowEvent* event) {
    refresh();
    timer_->start();
    QWidget::showEvent(event);
}

void LinkStatisticsWindow::hideEvent(QHideEvent* event) {
    timer_->stop();
    QWidget::hideEvent(event);
}

} // namespace kv
