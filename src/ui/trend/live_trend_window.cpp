/*
 * Draws the ticked channels of the live trend as a chart, beside a table of their latest values. A
 * new pass updates the table at once but only starts a timer for the chart; redraw() then reads
 * the shared session's history, sets the axes, fills the lines and places the gap bands and meter
 * marks. Ticking a channel first runs syncSeries(), which adds or removes lines and axes, and then
 * redraws. Recording is handed to the trend object, whose signal brings the buttons and the status
 * text up to date.
 */
#include "ui/trend/live_trend_window.h"
#include "ui/file_choice.h"

#include "ui/chart_gap_bands.h"
#include "ui/message_presenter.h"
#include "ui/trend/live_trend.h"
#include "ui/trend/trend_channel_model.h"

#include "trend/trend_history.h"
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QGraphicsPathItem>
#include <QGraphicsSimpleTextItem>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kv {

namespace {

// The first entry is the span shown at the start.
constexpr int kSpanMinutes[] = {1, 5, 15, 60};
// The channels ticked when the window first opens.
constexpr std::size_t kFirstChannels[] = {0, 1, 2};

// Colours far enough apart to tell twelve lines apart, in the order they are
// handed out; a new line takes the first that no shown line wears (the
// chart's theme repeats its five colours).
constexpr QRgb kLineColors[] = {0x1f77b4, 0xd62728, 0x2ca02c, 0xff7f0e, 0x9467bd, 0x17becf,
                                0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x000080, 0x006400};

// The accessible name drops the mnemonic mark, so "Re&cord…" is announced as "Record…".
QPushButton* button(QWidget* parent, const QString& name, const QString& text) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAccessibleName(QString(text).remove(u'&'));
    return b;
}

} // namespace

// build() comes first because the slots use the widgets it makes. The tick signal is connected
// before the first channels are ticked, so their lines are made by the same path as the operator's
// later choices.
LiveTrendWindow::LiveTrendWindow(LiveTrend& trend, MessagePresenter& messages, QWidget* parent)
    : QWidget(parent), trend_(trend), messages_(messages) {
    setWindowTitle(tr("Live trend"));
    setAccessibleName(tr("Live trend"));
    build();
    redrawTimer_.setSingleShot(true);
    connect(&redrawTimer_, &QTimer::timeout, this, &LiveTrendWindow::redraw);
    connect(&trend_, &LiveTrend::passAdded, this, &LiveTrendWindow::passAdded);
    connect(&trend_, &LiveTrend::recordingChanged, this, &LiveTrendWindow::updateRecordState);
    connect(model_, &TrendChannelModel::checkedChanged, this, [this] {
        syncSeries();
        redraw();
    });
    for (std::size_t c : kFirstChannels)
        model_->setChecked(c, true);
    updateRecordState();
    redraw();
}

void LiveTrendWindow::build() {
    model_ = new TrendChannelModel(this);
    channelView_ = new QTableView(this);
    channelView_->setObjectName(QStringLiteral("trendChannels"));
    channelView_->setAccessibleName(tr("Channels"));
    channelView_->setModel(model_);
    channelView_->verticalHeader()->hide();
    channelView_->setSelectionMode(QAbstractItemView::NoSelection);
    // Widths fixed once: fitting columns to each pass's values would measure
    // every row's text on every pass.
    channelView_->resizeColumnsToContents();
    QHeaderView* header = channelView_->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Fixed);
    // The value column was just fitted to what it held at the start, so it gets room for a long
    // number instead. This must precede the width sum below, which takes the header's total
    // length.
    header->resizeSection(TrendChannelModel::Value,
                          fontMetrics().horizontalAdvance(QStringLiteral("-1234567.89")) + 8);
    channelView_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
    // As wide as its columns: a value cut at the view's edge would read as
    // another number.
    const int width = header->length() + 2 * channelView_->frameWidth() +
                      channelView_->verticalScrollBar()->sizeHint().width();
    channelView_->setFixedWidth(width);
    channelView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    span_ = new QComboBox(this);
    span_->setObjectName(QStringLiteral("trendSpan"));
    span_->setAccessibleName(tr("Time span"));
    // Each item carries its minutes as data, which spanMs() reads back; the text is for display
    // only.
    for (int m : kSpanMinutes)
        span_->addItem(m == 1 ? tr("Last minute") : tr("Last %1 minutes").arg(m), m);
    span_->setCurrentIndex(0);
    // Connected after the box is filled: adding the first item changes the current index, and
    // redraw() would then use a chart that does not exist yet.
    connect(span_, &QComboBox::currentIndexChanged, this, &LiveTrendWindow::redraw);

    pause_ = button(this, QStringLiteral("trendPause"), tr("&Pause"));
    pause_->setCheckable(true);
    // Resuming redraws at once to catch up with the passes that came meanwhile. The status text is
    // renewed both ways, as it carries the word "Paused".
    connect(pause_, &QPushButton::toggled, this, [this](bool paused) {
        pause_->setText(paused ? tr("&Resume") : tr("&Pause"));
        if (!paused) redraw();
        updateRecordState();
    });
    record_ = button(this, QStringLiteral("trendRecord"), tr("Re&cord…"));
    connect(record_, &QPushButton::clicked, this, &LiveTrendWindow::chooseRecordFile);
    stop_ = button(this, QStringLiteral("trendStop"), tr("S&top"));
    connect(stop_, &QPushButton::clicked, &trend_, &LiveTrend::stopRecording);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("trendStatus"));
    status_->setAccessibleName(tr("Recording state"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse); // the file's path can be copied

    chart_ = new QChart;
    chart_->legend()->setAlignment(Qt::AlignBottom);
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("HH:mm:ss"));
    // Seven ticks make six intervals: 10 seconds each over one minute, 10 minutes each over an
    // hour.
    timeAxis_->setTickCount(7);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    // Bands and marks are children of the chart, so they share the coordinates of its plot area.
    gapBands_ = new QGraphicsPathItem(chart_);
    gapBands_->setBrush(QColor(238, 238, 238));
    gapBands_->setPen(Qt::NoPen);
    gapBands_->setZValue(50); // above the lines: the line across the gap is hidden
    meterMarks_ = new QGraphicsPathItem(chart_);
    meterMarks_->setPen(QPen(QColor(60, 60, 60), 1, Qt::DashLine));
    // Above the bands at 50, so a change of meter stays visible inside a gap.
    meterMarks_->setZValue(60);
    // Queued, so the bands are placed after the chart has finished the layout that moved the plot
    // area.
    connect(
        chart_, &QChart::plotAreaChanged, this, [this] { placeGapBands(); }, Qt::QueuedConnection);
    view_ = new QChartView(chart_, this);
    view_->setObjectName(QStringLiteral("trendChart"));
    view_->setAccessibleName(tr("Trend chart"));
    view_->setRenderHint(QPainter::Antialiasing);
    view_->setMinimumSize(560, 380);

    auto* controls = new QHBoxLayout;
    controls->addWidget(span_);
    controls->addWidget(pause_);
    controls->addStretch();
    controls->addWidget(status_);
    controls->addWidget(record_);
    controls->addWidget(stop_);
    auto* right = new QVBoxLayout;
    right->addLayout(controls);
    right->addWidget(view_, 1);
    auto* top = new QHBoxLayout(this);
    top->addWidget(channelView_);
    top->addLayout(right, 1);
    resize(980, 520);
}

qint64 LiveTrendWindow::spanMs() const {
    return qint64(span_->currentData().toInt()) * 60 * 1000;
}

// With a plot 800 pixels wide, an hour gives 3600000 / 800 = 4500 ms, while one minute gives 75 ms
// and is raised to kRedrawMs. The floor of 400 pixels keeps a chart not yet laid out from giving a
// huge interval or a division by zero.
int LiveTrendWindow::redrawIntervalMs() const {
    // A long span moves by less than a pixel a pass: redrawing before its
    // time has moved a pixel column would show nothing new.
    const double width = std::max(chart_->plotArea().width(), 400.0);
    return std::max(kRedrawMs, int(double(spanMs()) / width));
}

// The table follows each pass even while the chart is paused or hidden. A timer already running is
// left alone: restarting it on each pass could put the redraw off for as long as passes keep
// coming.
void LiveTrendWindow::passAdded() {
    if (trend_.session().latest) model_->setLatest(*trend_.session().latest);
    // Many passes between two redraws cost one redraw; a closed window
    // draws when it shows again.
    if (isVisible() && !pause_->isChecked() && !redrawTimer_.isActive())
        redrawTimer_.start(redrawIntervalMs());
    // The status text shows the row count, which can grow with each pass.
    if (trend_.session().recorder.isRecording()) updateRecordState();
}

// Returns the unit's axis, making it on first use. Channels with the same unit share one, and
// syncSeries() removes it after its last line.
QValueAxis* LiveTrendWindow::valueAxis(const QString& unit) {
    if (QValueAxis* axis = valueAxes_.value(unit)) return axis;
    // Each unit on an axis of its own, so that a power factor is not a flat
    // line beside 230 V; the axes alternate between left and right.
    auto* axis = new QValueAxis(chart_);
    axis->setObjectName(QStringLiteral("trendAxis ") + unit);
    axis->setTitleText(unit.isEmpty() ? QStringLiteral("PF") : unit);
    // The size is read before the insertion: the first axis goes left, the second right.
    chart_->addAxis(axis, valueAxes_.size() % 2 ? Qt::AlignRight : Qt::AlignLeft);
    valueAxes_.insert(unit, axis);
    return axis;
}

// Counts how many shown lines wear each colour. The table's colours have no alpha, while rgb()
// reports an opaque one, so the alpha bits are added before comparing.
QColor LiveTrendWindow::freeColor() const {
    std::size_t uses[std::size(kLineColors)] = {};
    for (const QLineSeries* s : series_)
        if (s)
            for (std::size_t i = 0; i < std::size(kLineColors); ++i)
                uses[i] += s->color().rgb() == (kLineColors[i] | 0xff000000u);
    // The least worn colour, the first of those: each once before any twice.
    const std::size_t pick = std::size_t(std::min_element(std::begin(uses), std::end(uses)) - uses);
    return QColor(kLineColors[pick]);
}

// Makes the lines match the ticks: series_[c] is non-null exactly when channel c is ticked. New
// lines are empty until redraw() fills them, so the caller redraws afterwards.
void LiveTrendWindow::syncSeries() {
    for (std::size_t c = 0; c < kTrendChannelCount; ++c) {
        const bool want = model_->isChecked(c);
        if (want && !series_[c]) {
            auto* s = new QLineSeries(chart_);
            s->setName(trendChannelLabel(c));
            s->setObjectName(QStringLiteral("trendSeries%1").arg(c));
            chart_->addSeries(s);
            // A series must belong to the chart before axes can be attached to it.
            s->attachAxis(timeAxis_);
            s->attachAxis(valueAxis(trendChannel(c).unit));
            // After addSeries(), since the chart's theme colours a series as it is added. The new
            // line is not in series_ yet, so freeColor() does not count it.
            s->setColor(freeColor());
            series_[c] = s;
        } else if (!want && series_[c]) {
            // Removing a series hands its ownership back, so it is deleted here. Clearing the
            // pointer keeps the axis check below from counting it.
            chart_->removeSeries(series_[c]);
            delete series_[c];
            series_[c] = nullptr;
        }
    }
    // An axis whose every series has gone goes too.
    for (auto it = valueAxes_.begin(); it != valueAxes_.end();) {
        bool used = false;
        for (std::size_t c = 0; c < kTrendChannelCount; ++c)
            used = used || (series_[c] && trendChannel(c).unit == it.key());
        if (used) {
            ++it;
            continue;
        }
        // The chart gives up the axis in the same way; erase() returns the next entry, so the loop
        // does not advance by itself.
        chart_->removeAxis(it.value());
        delete it.value();
        it = valueAxes_.erase(it);
    }
}

// Rebuilds the whole picture from the session. Stopping the timer first drops a pending redraw
// that this one makes needless.
void LiveTrendWindow::redraw() {
    redrawTimer_.stop();
    const TrendSession& session = trend_.session();
    if (session.latest) model_->setLatest(*session.latest);
    const TrendHistory& h = session.history;
    // The time axis ends at the newest pass, not at the clock, so the chart stands still while no
    // passes arrive. The clock serves only an empty history.
    const qint64 end = h.size() ? h.time(h.size() - 1) : QDateTime::currentMSecsSinceEpoch();
    const qint64 from = end - spanMs();
    // A lowest and a highest value every two pixels of the plot: as much as
    // a line of this width can show.
    const int maxPoints = std::max(200, int(chart_->plotArea().width()));
    std::array<QList<QPointF>, kTrendChannelCount> points;
    QHash<QString, std::pair<double, double>> ranges; // unit -> lowest, highest
    for (std::size_t c = 0; c < kTrendChannelCount; ++c) {
        if (!series_[c]) continue;
        points[c] = trendSeries(h, c, from, maxPoints);
        const QString unit = trendChannel(c).unit;
        // Starting from an inverted infinite range, the first point sets both ends; a unit without
        // points keeps lowest above highest, which is tested below.
        if (!ranges.contains(unit)) ranges.insert(unit, {INFINITY, -INFINITY});
        auto& [lo, hi] = ranges[unit];
        for (const QPointF& p : points[c]) {
            lo = std::min(lo, p.y());
            hi = std::max(hi, p.y());
        }
    }
    // The axes first: each series is then laid out once, on its final axes.
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(from), QDateTime::fromMSecsSinceEpoch(end));
    for (auto it = valueAxes_.begin(); it != valueAxes_.end(); ++it) {
        auto [lo, hi] = ranges.value(it.key(), {INFINITY, -INFINITY});
        // No points in the span: a plain 0 to 1 instead of infinities.
        if (lo > hi) {
            lo = 0;
            hi = 1;
        }
        // Values from 228 to 232 get 5% of their spread, 0.2, on each side. A flat line has no
        // spread, so 230 gets 2.3 and zero gets 0.5; the axis range is never empty.
        const double margin = hi > lo ? (hi - lo) * 0.05 : std::max(std::abs(hi) * 0.01, 0.5);
        it.value()->setRange(lo - margin, hi + margin);
        it.value()->applyNiceNumbers();
    }
    for (std::size_t c = 0; c < kTrendChannelCount; ++c)
        if (series_[c]) series_[c]->replace(points[c]);
    // Gaps and meter changes are kept in members, because placeGapBands() also runs alone when the
    // plot area moves.
    gaps_.clear();
    for (const auto& [a, b] : trendGaps(h, from))
        gaps_.emplace_back(double(a), double(b));
    // Another meter's passes: a new segment, the line not joined across.
    meterChanges_.clear();
    for (const TrendSession::MeterChange& change : session.meterChanges) {
        if (change.ms < from) continue;
        meterChanges_.emplace_back(double(change.ms), change.serial);
        // The band runs from the last pass before the change to the change itself. At index 0
        // there is no earlier pass to hide a line from.
        if (const std::size_t i = h.firstAtOrAfter(change.ms); i > 0)
            gaps_.emplace_back(double(h.time(i - 1)), double(change.ms));
    }
    placeGapBands();
}

QStringList LiveTrendWindow::meterMarkTexts() const {
    QStringList out;
    for (const QGraphicsSimpleTextItem* label : meterLabels_)
        out << label->text();
    return out;
}

// Turns the stored times into pixels on the present time axis. It reads that axis's range, so
// redraw() calls it after setting the range.
void LiveTrendWindow::placeGapBands() {
    const QRectF plot = chart_->plotArea();
    const double from = double(timeAxis_->min().toMSecsSinceEpoch());
    const double to = double(timeAxis_->max().toMSecsSinceEpoch());
    gapBands_->setPath(chartGapBands(plot, from, to, gaps_));
    QPainterPath lines;
    for (QGraphicsSimpleTextItem* label : meterLabels_)
        delete label;
    meterLabels_.clear();
    // An empty time range would divide by zero below; the marks are cleared instead, as their
    // labels already are.
    if (to <= from) return meterMarks_->setPath(lines);
    for (const auto& [ms, serial] : meterChanges_) {
        // On a plot starting at x = 50 and 800 wide, a change 15 s into a one-minute span lands at
        // 50 + 0.25 * 800 = 250.
        const double x = plot.left() + (ms - from) / (to - from) * plot.width();
        lines.moveTo(x, plot.top());
        lines.lineTo(x, plot.bottom());
        auto* label = new QGraphicsSimpleTextItem(
            serial.isEmpty() ? tr("another meter") : tr("meter %1").arg(serial), chart_);
        label->setZValue(61);
        label->setPos(x + 3, plot.top() + 2);
        meterLabels_.push_back(label);
    }
    meterMarks_->setPath(lines);
}

// Passes do not start the redraw timer while the window is hidden, so the chart catches up here,
// unless it is paused.
void LiveTrendWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!pause_->isChecked()) redraw();
}

// The channels are taken as ticked at this moment; ticking others later changes the chart but not
// the list already given to the recorder.
bool LiveTrendWindow::record(const QString& path) {
    const std::vector<std::size_t> channels = model_->checkedChannels();
    if (channels.empty()) {
        messages_.error(this, tr("Tick the channels to record first."));
        return false;
    }
    if (const QString error = trend_.startRecording(path, channels); !error.isEmpty()) {
        messages_.errorOfKind(MessageKind::File, this, tr("The recording did not start."), error);
        return false;
    }
    return true;
}

// Proposes the folder used last, or Documents the first time, and a name with the time to the
// second, so that successive recordings get different names.
void LiveTrendWindow::chooseRecordFile() {
    // The program sets no organisation name; the tool's settings file by name.
    QSettings settings(QStringLiteral("Tarvix"), QStringLiteral("kv4870-setting"));
    const QString folder =
        settings
            .value(QStringLiteral("trend/recordFolder"),
                   QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation))
            .toString();
    const QString name =
        QStringLiteral("trend-%1.csv")
            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // The folder is remembered as soon as a file is chosen, even if the recording then fails to
    // start.
    askSaveFile(
        this, tr("Record the trend to"), QDir(folder).filePath(name),
        tr("CSV files (*.csv);;All files (*)"), [this](const QString& path, const QString&) {
            QSettings(QStringLiteral("Tarvix"), QStringLiteral("kv4870-setting"))
                .setValue(QStringLiteral("trend/recordFolder"), QFileInfo(path).absolutePath());
            record(path);
        });
}

// Runs on each change of the recording, on passes while one runs, and on pause. wasRecording_
// holds the state seen last time, so the closing summary is composed once, at the step from
// recording to not recording.
void LiveTrendWindow::updateRecordState() {
    const TrendRecorder& r = trend_.session().recorder;
    record_->setEnabled(!r.isRecording());
    stop_->setEnabled(r.isRecording());
    const QString rows = r.rows() == 1 ? tr("1 row") : tr("%1 rows").arg(r.rows());
    // Once a recording ends, which file holds it and how much, until the next.
    if (r.isRecording())
        recorded_.clear();
    else if (wasRecording_)
        recorded_ = tr("Recorded %1 to %2").arg(rows, QDir::toNativeSeparators(r.path()));
    wasRecording_ = r.isRecording();
    QString text = r.isRecording()
                       ? tr("Recording to %1: %2").arg(QFileInfo(r.path()).fileName(), rows)
                   : recorded_.isEmpty() ? tr("Not recording")
                                         : recorded_;
    if (pause_->isChecked()) text = tr("Paused") + QStringLiteral(" · ") + text;
    status_->setText(text);
    // The status shows only the file's name during a recording; the tooltip gives its full path.
    status_->setToolTip(r.isRecording() ? QDir::toNativeSeparators(r.path()) : recorded_);
}

} // namespace kv
