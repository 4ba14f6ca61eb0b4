/*
 * Shows a load-profile file as lines over time and exports it as a picture or CSV. openFile reads
 * on a worker thread that shares a Load with the window; once the thread has finished, loaded
 * takes over the tables and showTable picks one. From there rebuildSeries makes the axes,
 * fitValueAxes sets their ranges, and refreshPoints hands the visible slice of each shown channel
 * to the layer that paints it. Zooming and panning change the time axis, whose signal leads back
 * to refreshPoints. Times on the axis are the meter's seconds in milliseconds plus xOffsetMs_, so
 * code that goes either way has to apply that offset.
 */
#include "ui/charts/lp_chart_window.h"
#include "ui/file_choice.h"

#include "loadprofile/lp_records.h"
#include "lpread/lp_data_reader.h"
#include "lpread/lp_decimate.h"
#include "lpread/lp_pyramid.h"
#include "lpread/lp_tidy_export.h"
#include "lpread/lp_timestamps.h"
#include "ui/chart_gap_bands.h"
#include "ui/charts/lp_chart_view.h"
#include "ui/charts/lp_series_layer.h"
#include "ui/elided_label.h"

#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsPathItem>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSvgGenerator>
#include <QThread>
#include <QTimer>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace kv {

// Shared by the window and the worker's lambda through a shared_ptr, so it outlives whichever lets
// go first. The atomics are used while the reading runs; result and tables belong to the worker
// until its thread has finished.
struct LpChartWindow::Load {
    std::atomic_bool cancel{false};
    std::atomic<qint64> done{0}, total{0};
    LpReadResult result;
    std::vector<LpTable> tables;
};

namespace {

// The length of valueAxes_, which is indexed by LpChannelKind: a new kind needs this number raised
// as well as a title in kindTitle.
constexpr int kKinds = 6;

// One colour per channel, the same whichever channels are shown; the check
// boxes wear them, so the chart needs no legend.
QColor channelColor(int channel) {
    static const QRgb colors[] = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b,
                                  0xe377c2, 0x17becf, 0xbcbd22, 0x393b79, 0xad494a, 0x637939};
    // The list has twelve colours, so channel index 12 wears the colour of index 0 again. QColor
    // ignores the alpha of a QRgb, which makes these values opaque although their top byte is
    // zero.
    return QColor(colors[channel % int(std::size(colors))]);
}

QString kindTitle(LpChannelKind kind) {
    switch (kind) {
    case LpChannelKind::Energy:
        return QObject::tr("Energy (kWh, kvarh, kVAh)");
    case LpChannelKind::Power:
        return QObject::tr("Power (kW, kvar, kVA)");
    case LpChannelKind::Voltage:
        return QObject::tr("Voltage (V)");
    case LpChannelKind::Current:
        return QObject::tr("Current (A)");
    case LpChannelKind::PowerFactor:
        return QObject::tr("Power factor");
    case LpChannelKind::Other:
        break;
    }
    return QObject::tr("Other");
}

// Takes the largest unit that divides the step without a rest: 900 gives "every 15 min", 7200
// "every 2 h", 5400 "every 90 min" and 90 "every 90 s". A step of zero or less gives an empty
// text.
QString stepText(std::int64_t secs) {
    if (secs <= 0) return {};
    if (secs % 3600 == 0) return QObject::tr("every %1 h").arg(secs / 3600);
    if (secs % 60 == 0) return QObject::tr("every %1 min").arg(secs / 60);
    return QObject::tr("every %1 s").arg(secs);
}

QString spacedTime(std::int64_t secs) {
    return lpIsoTimestamp(secs).replace(u'T', u' ');
}

} // namespace

LpChartWindow::LpChartWindow(QString lpFolder, QWidget* parent)
    : QWidget(parent), lpFolder_(std::move(lpFolder)) {
    setObjectName(QStringLiteral("LpChartWindow"));
    setWindowTitle(tr("Load profile chart"));
    setAccessibleName(tr("Load profile chart"));
    buildUi();
    resize(1000, 620);
}

// The worker has no parent and its lambda holds the Load itself, so a reading still under way can
// end after the window is gone.
LpChartWindow::~LpChartWindow() {
    abandonLoad();
}

void LpChartWindow::abandonLoad() {
    if (!worker_) return;
    // The reading stops at its next piece; a read the system holds up (a
    // slow disk, a network share) ends on its own, and its thread deletes
    // itself then. The window never waits for it.
    load_->cancel = true;
    // Letting go of load_ is what marks the reading as abandoned: the finished handler in openFile
    // compares it with its own Load and drops the result when they differ. The cancel flag has to
    // be set first, as load_ is the window's way to reach it.
    load_.reset();
    worker_ = nullptr;
    progress_->setVisible(false);
    cancel_->setVisible(false);
}

void LpChartWindow::buildUi() {
    chart_ = new QChart;
    chart_->legend()->hide();
    chart_->setMargins(QMargins(4, 4, 4, 4));
    timeAxis_ = new QDateTimeAxis(chart_);
    timeAxis_->setFormat(QStringLiteral("yyyy-MM-dd HH:mm"));
    timeAxis_->setTitleText(tr("Time (meter clock)"));
    // An axis that joins a shown chart with an empty range is never drawn
    // (Qt 6.4), so it starts with a day.
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(0),
                        QDateTime::fromMSecsSinceEpoch(86400000));
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    // Above the lines; one path each, whatever the number of marks.
    const auto markPath = [this](QColor color) {
        auto* item = new QGraphicsPathItem(chart_);
        item->setBrush(color);
        item->setPen(Qt::NoPen);
        item->setZValue(100);
        return item;
    };
    gapBands_ = new QGraphicsPathItem(chart_);
    gapBands_->setBrush(QColor(238, 238, 238));
    gapBands_->setPen(Qt::NoPen);
    gapBands_->setZValue(50); // above the lines, below the marks
    gapMarks_ = markPath(Qt::black);
    repeatMarks_ = markPath(QColor(110, 110, 110));
    lines_ = new LpSeriesLayer(chart_, timeAxis_);
    view_ = new LpChartView(chart_, this);
    view_->setObjectName(QStringLiteral("lpChartView"));
    view_->setAccessibleName(tr("Chart: wheel or + and - zoom, drag with the left button zooms "
                                "to a range, drag with the right button pans, Home resets"));
    // Zooming, panning and resetZoom change the axis' range, and the lines get points of matching
    // detail through this one connection.
    connect(timeAxis_, &QDateTimeAxis::rangeChanged, this, [this] { refreshPoints(); });
    // The lines follow the plot area at once; their points for the new width
    // once the layout has settled.
    connect(chart_, &QChart::plotAreaChanged, this, [this] { lines_->changed(); });
    connect(
        chart_, &QChart::plotAreaChanged, this, [this] { refreshPoints(); }, Qt::QueuedConnection);
    connect(view_, &LpChartView::hovered, this,
            [this](double x) { hover_->setText(hoverText(x)); });
    connect(view_, &LpChartView::resetRequested, this, &LpChartWindow::resetZoom);

    const auto button = [this](const QString& text, const char* name, auto slot) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    auto* open = button(tr("&Open…"), "lpChartOpen", [this] { chooseFile(); });
    fileLabel_ = new QLabel(tr("No file"), this);
    fileLabel_->setObjectName(QStringLiteral("lpChartFile"));
    fileLabel_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    tableBox_ = new QComboBox(this);
    tableBox_->setObjectName(QStringLiteral("lpChartTables"));
    tableBox_->setAccessibleName(tr("Set of channels"));
    tableBox_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    tableBox_->setVisible(false);
    // `activated` comes from the user's choice and not from code, so the clear, addItem and
    // setCurrentIndex calls in loaded and showTable do not start showTable a second time.
    connect(tableBox_, &QComboBox::activated, this, [this](int i) { showTable(i); });
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("lpChartProgress"));
    progress_->setAccessibleName(tr("Reading the file"));
    progress_->setVisible(false);
    cancel_ = button(tr("&Stop reading"), "lpChartCancel", [this] {
        if (!worker_) return;
        abandonLoad();
        fail(tr("%1: reading stopped").arg(QFileInfo(path_).fileName()));
    });
    cancel_->setVisible(false);

    auto* top = new QHBoxLayout;
    top->addWidget(open);
    top->addWidget(fileLabel_, 1);
    top->addWidget(tableBox_);
    top->addWidget(progress_);
    top->addWidget(cancel_);

    auto* channels = new QWidget;
    channels->setObjectName(QStringLiteral("lpChartChannels"));
    channels->setAccessibleName(tr("Channels shown"));
    channelBox_ = new QVBoxLayout(channels);
    // The stretch stays last and keeps the check boxes at the top; showTable inserts box c at
    // index c, which is before it.
    channelBox_->addStretch(1);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("lpChartChannelScroll"));
    scroll->setAccessibleName(tr("Channels"));
    scroll->setWidget(channels);
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(200);
    auto* middle = new QHBoxLayout;
    middle->addWidget(view_, 1);
    middle->addWidget(scroll);

    // Neither text sets the window's width: both wrap. The pointer's
    // interval, with a value per channel shown, has room for three lines
    // from the start (twelve channels at the default width), so that moving
    // the pointer does not make the chart jump.
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("lpChartSummary"));
    summary_->setWordWrap(true);
    hover_ = new QLabel(this);
    hover_->setWordWrap(true);
    hover_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    hover_->setMinimumHeight(3 * hover_->fontMetrics().lineSpacing());
    hover_->setObjectName(QStringLiteral("lpChartHover"));
    hover_->setAccessibleName(tr("Interval under the pointer"));
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("lpChartMessage"));
    message_->setWordWrap(true);
    message_->setStyleSheet(QStringLiteral("color: #b00000"));
    message_->setVisible(false);

    auto* bottom = new QHBoxLayout;
    // The buttons that need a table to work on. They start disabled, and loaded switches them on
    // or off with each file.
    fileButtons_ = {button(tr("&Reset zoom"), "lpChartReset", [this] { resetZoom(); }),
                    button(tr("Export &picture…"), "lpChartPicture", [this] { askPicture(); }),
                    button(tr("Export &tidy CSV…"), "lpChartTidy", [this] { askExport(false); }),
                    button(tr("Export &long CSV…"), "lpChartLong", [this] { askExport(true); })};
    bottom->addWidget(summary_, 1);
    for (QPushButton* b : fileButtons_) {
        b->setEnabled(false);
        bottom->addWidget(b);
    }

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(message_);
    layout->addLayout(middle, 1);
    layout->addWidget(hover_);
    layout->addLayout(bottom);
}

// Turns false as soon as a reading is abandoned, even if its thread is still running, and
// otherwise when the finished handler has run in the window's thread.
bool LpChartWindow::isLoading() const {
    return worker_ != nullptr;
}

// A newer call wins over a reading under way, which is abandoned first. The chart keeps the
// earlier tables until loaded replaces them. The two interval numbers are only stored here;
// hoverText applies them.
void LpChartWindow::openFile(const QString& path, int firstInterval, int lastInterval) {
    abandonLoad();
    path_ = path;
    firstInterval_ = firstInterval;
    lastInterval_ = lastInterval;
    fileLabel_->setText(QFileInfo(path).fileName());
    fileLabel_->setToolTip(QDir::toNativeSeparators(path));
    message_->setVisible(false);
    auto load = std::make_shared<Load>();
    load_ = load;
    // The bar counts in thousandths, because the reader's counts are 64-bit and the bar's are int:
    // done 3 of total 8 gives 375.
    progress_->setRange(0, 1000);
    progress_->setValue(0);
    progress_->setVisible(true);
    cancel_->setVisible(true);
    // Runs on the worker thread, so it touches the Load and its own copy of the path but no widget
    // and no member of the window.
    auto* thread = QThread::create([load, path] {
        load->result = readLpDataFile(
            path,
            [&](qint64 done, qint64 total) {
                load->done = done;
                load->total = total;
            },
            &load->cancel);
        // A failed reading leaves the tables empty, and loaded then shows the error of the result.
        if (!load->result.ok()) return;
        load->tables = lpTables(load->result.data);
        // The tables hold every value; the sections keep their times only, so a
        // large file is not held twice.
        for (LpSection& section : load->result.data.sections)
            std::vector<double>().swap(section.values);
    });
    worker_ = thread;
    // The thread deletes itself when it ends, whether this window is still
    // there or not.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    // Polls the atomics every 50 ms, so the worker needs no signal per piece read. The timer ends
    // in the finished handler.
    auto* ticker = new QTimer(this);
    connect(ticker, &QTimer::timeout, this, [this, load] {
        // The total is zero until the reader first reports, and dividing by it must wait for that.
        if (load->total > 0) progress_->setValue(int(load->done * 1000 / load->total));
    });
    ticker->start(50);
    // With the window as context this runs in the window's thread, and not at all once the window
    // is destroyed. The worker has written its last by then, so result and tables need no lock. It
    // is connected before start(), so even a very short reading is not missed.
    connect(thread, &QThread::finished, this, [this, thread, load, ticker] {
        ticker->deleteLater();
        if (worker_ == thread) worker_ = nullptr;
        // Differs when the reading was abandoned: load_ is then empty or belongs to a newer file,
        // whose progress bar must stay as it is.
        if (load_ != load) return;
        progress_->setVisible(false);
        cancel_->setVisible(false);
        loaded(std::move(load->result), std::move(load->tables));
    });
    thread->start();
}

// Also used for warnings about a file that did open. The text stays until openFile or a successful
// exportCsv hides it.
void LpChartWindow::fail(const QString& message) {
    message_->setText(message);
    message_->setVisible(true);
}

void LpChartWindow::loaded(LpReadResult result, std::vector<LpTable> tables) {
    // From here until showTable runs, table_ and series_ still describe the previous file, so
    // nothing in between may call a method that uses them to index tables_.
    data_ = std::move(result.data);
    tables_ = std::move(tables);
    // One empty entry per table, which showTable fills when the table is first shown. The old
    // pyramids go with the old tables, since the rows they hold are row numbers in those.
    pyramids_.assign(tables_.size(), {});
    tableBox_->clear();
    if (!result.ok()) {
        tables_.clear();
        fail(result.error);
    } else if (!data_.warnings.isEmpty()) {
        // The label has room for the number of warnings and the first one; the tooltip below lists
        // up to fifty.
        fail(
            tr("Lines passed over: %1; %2").arg(data_.warnings.size()).arg(data_.warnings.first()) +
            (data_.warnings.size() > 1 ? tr(" …") : QString()));
        message_->setToolTip(data_.warnings.mid(0, 50).join(u'\n'));
    }
    for (const LpTable& t : tables_) {
        QStringList sections;
        for (int s : t.sections)
            sections << QString::number(s + 1);
        // Both texts go in with a single arg call, so a "%2" inside a column name from the file is
        // not taken for a placeholder.
        tableBox_->addItem(tr("%1 (section %2)")
                               .arg(t.channels.isEmpty() ? tr("no channels")
                                                         : t.columnNames.join(QStringLiteral(", ")),
                                    sections.join(QStringLiteral(", "))));
    }
    tableBox_->setVisible(tables_.size() > 1);
    for (QPushButton* b : fileButtons_)
        b->setEnabled(!tables_.empty());
    // Index -1 empties the chart, the channel list and the summary, which is how a failed reading
    // clears what was shown before.
    showTable(tables_.empty() ? -1 : 0);
}

void LpChartWindow::showTable(int index) {
    // Set before anything else because rebuildSeries, resetZoom and updateSummary read the table
    // from here.
    table_ = index;
    if (index >= 0) tableBox_->setCurrentIndex(index);
    for (QCheckBox* c : checks_)
        delete c;
    checks_.clear();
    shown_.clear();
    if (index >= 0) {
        const LpTable& t = tables_[std::size_t(index)];
        std::vector<LpPyramid>& pyramids = pyramids_[std::size_t(index)];
        // Built once per table and kept, so going back to a set of channels does not build them
        // again. refreshPoints indexes the pyramids by channel, so they must be complete before it
        // runs.
        if (pyramids.empty())
            for (qsizetype c = 0; c < t.channels.size(); ++c)
                pyramids.push_back(lpBuildPyramid(t.times, t.channelValues(c), 1, t.step));
        shown_.assign(std::size_t(t.channels.size()), true);
        for (int c = 0; c < int(t.channels.size()); ++c) {
            auto* box = new QCheckBox(t.columnNames[c]);
            box->setObjectName(QStringLiteral("lpChannel%1").arg(c + 1));
            // Checked before the signal is connected, so building the list does not call
            // setChannelShown.
            box->setChecked(true);
            QPalette palette = box->palette();
            palette.setColor(QPalette::WindowText, channelColor(c));
            box->setPalette(palette);
            connect(box, &QCheckBox::toggled, this, [this, c](bool on) { setChannelShown(c, on); });
            channelBox_->insertWidget(c, box);
            checks_.push_back(box);
        }
        // The meter's clock has no zone; the axis shows local time, so the
        // points are shifted by the local offset to show the clock's own times.
        if (!t.times.empty()) {
            // Reads the meter's time as UTC to get its date and clock time, then asks for the
            // local offset of that same clock time. At UTC+2 this gives -7200000, so a meter time
            // of 12:00 lands on the instant that the axis prints as 12:00. The first interval's
            // offset serves the whole table, which keeps the intervals evenly spaced.
            const QDateTime first = QDateTime::fromSecsSinceEpoch(t.times.front(), Qt::UTC);
            xOffsetMs_ = -1000.0 * QDateTime(first.date(), first.time()).offsetFromUtc();
        }
    }
    // The order matters: the series and value axes have to exist before resetZoom fits the axes
    // and fills the lines, and both need the offset set above.
    rebuildSeries();
    resetZoom();
    updateSummary();
}

// Called by the check boxes and by code. The time axis is not reset, so the zoom stays as it is
// while channels come and go.
void LpChartWindow::setChannelShown(int channel, bool shown) {
    if (channel < 0 || channel >= int(shown_.size()) || shown_[std::size_t(channel)] == shown)
        return;
    // Stored before the box is touched: setChecked emits toggled, which calls this method again,
    // and that inner call returns at the check above because the state already matches.
    shown_[std::size_t(channel)] = shown;
    if (checks_[std::size_t(channel)]->isChecked() != shown)
        checks_[std::size_t(channel)]->setChecked(shown);
    rebuildSeries();
    fitValueAxes();
    // rebuildSeries has emptied the layer, so the lines of the channels still shown have to be
    // filled again.
    refreshPoints();
}

// Gives null for a hidden channel as well as for an index out of range.
QLineSeries* LpChartWindow::series(int channel) const {
    if (channel < 0 || channel >= int(series_.size())) return nullptr;
    return series_[std::size_t(channel)];
}

// The reference points into the layer's storage, so it may not be kept across a zoom, a change of
// channels or another table.
const QList<QPointF>& LpChartWindow::points(int channel) const {
    return lines_->points(std::size_t(std::max(channel, 0)));
}

void LpChartWindow::rebuildSeries() {
    // The layer goes first: its lines hold plain pointers to the value axes deleted below, and a
    // paint in between would read them.
    lines_->clear();
    chart_->removeAllSeries();
    series_.clear();
    gapTimes_.clear();
    repeatTimes_.clear();
    gapSpans_.clear();
    for (QValueAxis* a : valueAxes_)
        if (a) {
            // removeAxis hands the axis back to the caller, who then has to delete it.
            chart_->removeAxis(a);
            delete a;
        }
    valueAxes_.assign(kKinds, nullptr);
    if (table_ < 0) {
        placeMarks();
        return;
    }
    const LpTable& t = tables_[std::size_t(table_)];
    // Hidden channels keep a null entry, so that an index into series_ is the channel number; the
    // loops over series_ skip those entries.
    series_.assign(std::size_t(t.channels.size()), nullptr);
    int sides = 0;
    for (int c = 0; c < int(t.channels.size()); ++c) {
        if (!shown_[std::size_t(c)]) continue;
        const auto kind = std::size_t(lpChannelKind(t.channels[c]));
        // Channels of one kind share an axis, made by the first shown channel of that kind. New
        // axes alternate sides: the first goes left, the second right, the third left again.
        if (!valueAxes_[kind]) {
            auto* axis = new QValueAxis;
            axis->setTitleText(kindTitle(LpChannelKind(kind)));
            chart_->addAxis(axis, sides++ % 2 == 0 ? Qt::AlignLeft : Qt::AlignRight);
            valueAxes_[kind] = axis;
        }
        auto* s = new QLineSeries;
        s->setObjectName(QStringLiteral("lpSeries%1").arg(c + 1));
        s->setName(t.columnNames[c]);
        chart_->addSeries(s);
        // A thin pen: dense lines paint at half the cost of the default width.
        s->setPen(QPen(channelColor(c), 1));
        // Axes can be attached only when both the series and the axis have been added to the
        // chart, hence the order of the calls above.
        s->attachAxis(timeAxis_);
        s->attachAxis(valueAxes_[kind]);
        series_[std::size_t(c)] = s;
    }
    // Gaps and repeats as marks along the bottom of the plot.
    for (const LpGap& g : t.gaps) {
        // The mark stands where the first missing interval would be: with 36000 as the last time
        // before the gap and a step of 900 that is 36900. The span for the band runs from the
        // interval before the gap to the one after it.
        gapTimes_.push_back(double(g.before + t.step) * 1000 + xOffsetMs_);
        gapSpans_.emplace_back(double(g.before) * 1000 + xOffsetMs_,
                               double(g.after) * 1000 + xOffsetMs_);
    }
    for (std::int64_t time : t.repeatedTimes)
        repeatTimes_.push_back(double(time) * 1000 + xOffsetMs_);
    std::sort(gapTimes_.begin(), gapTimes_.end());
    std::sort(repeatTimes_.begin(), repeatTimes_.end());
    fitValueAxes();
}

// Fits each value axis to its shown channels over the whole table, not just the visible times, so
// the scale holds still while the time axis is zoomed or panned.
void LpChartWindow::fitValueAxes() {
    if (table_ < 0) return;
    const LpTable& t = tables_[std::size_t(table_)];
    for (int kind = 0; kind < kKinds; ++kind) {
        QValueAxis* axis = valueAxes_[std::size_t(kind)];
        if (!axis) continue;
        double lo = INFINITY, hi = -INFINITY;
        for (int c = 0; c < int(t.channels.size()); ++c) {
            if (!shown_[std::size_t(c)] || int(lpChannelKind(t.channels[c])) != kind) continue;
            const auto take = [&](qsizetype r) {
                const double v = t.value(r, c);
                // NaN or infinity would spoil the range for all channels on this axis.
                if (!std::isfinite(v)) return;
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            };
            // The coarsest level holds the file's extremes.
            const std::vector<LpPyramid>& pyramids = pyramids_[std::size_t(table_)];
            if (std::size_t(c) < pyramids.size() && !pyramids[std::size_t(c)].levels.empty()) {
                for (std::uint32_t r : pyramids[std::size_t(c)].levels.back().rows)
                    take(qsizetype(r));
            } else {
                for (qsizetype r = 0; r < t.rowCount(); ++r)
                    take(r);
            }
        }
        // Still at the starting infinities when no shown channel of this kind has a finite value;
        // the axis then gets a plain 0 to 1.
        if (!(lo <= hi)) lo = 0, hi = 1;
        // Values from 100 to 300 get a pad of 10 and span 90 to 310. A flat line at 230 gets 11.5,
        // and one at 0 gets 1, because a range without height would make the layer skip the line.
        const double pad = hi > lo ? (hi - lo) * 0.05 : std::max(1.0, std::fabs(hi) * 0.05);
        axis->setRange(lo - pad, hi + pad);
        axis->applyNiceNumbers();
    }
    // The points themselves are unchanged, but the layer maps them with the value axes' ranges and
    // has to paint again.
    lines_->changed();
    placeMarks();
}

// The marks and bands are laid out in the chart's pixels and not in axis values, so this has to
// run again after each change of the time range or the plot area.
void LpChartWindow::placeMarks() {
    const QRectF plot = chart_->plotArea();
    const double from = double(timeAxis_->min().toMSecsSinceEpoch());
    const double to = double(timeAxis_->max().toMSecsSinceEpoch());
    const auto along = [&](const std::vector<double>& xs, double share, bool triangle) {
        constexpr double kHalf = 4.5;
        // The share is measured up from the bottom of the plot. At a height of 400 the gap marks
        // (0.03) sit 12 pixels up and the repeats (0.07) 28, which keeps the two rows of 9-pixel
        // marks apart.
        const double y = plot.bottom() - plot.height() * share;
        QPainterPath path;
        const std::vector<double> columns = lpMarkColumns(xs, from, to, plot.left(), plot.width());
        for (double x : columns) {
            if (triangle) {
                path.moveTo(x, y - kHalf);
                path.lineTo(x + kHalf, y + kHalf);
                path.lineTo(x - kHalf, y + kHalf);
                path.closeSubpath();
            } else {
                path.addRect(x - kHalf, y - kHalf, 2 * kHalf, 2 * kHalf);
            }
        }
        return std::pair(path, int(columns.size()));
    };
    auto [gaps, gapCount] = along(gapTimes_, 0.03, true);
    auto [repeats, repeatCount] = along(repeatTimes_, 0.07, false);
    gapMarks_->setPath(gaps);
    gapBands_->setPath(chartGapBands(plot, from, to, gapSpans_));
    repeatMarks_->setPath(repeats);
    gapsDrawn_ = gapCount;
    repeatsDrawn_ = repeatCount;
}

const QGraphicsPathItem* LpChartWindow::marks(Marks kind) const {
    return kind == Marks::Gaps ? gapMarks_ : repeatMarks_;
}

int LpChartWindow::marksDrawn(Marks kind) const {
    return kind == Marks::Gaps ? gapsDrawn_ : repeatsDrawn_;
}

void LpChartWindow::resetZoom() {
    if (table_ < 0 || tables_[std::size_t(table_)].times.empty()) {
        refreshPoints();
        return;
    }
    const LpTable& t = tables_[std::size_t(table_)];
    // One step of room either side so a single interval still has a width.
    const std::int64_t pad = std::max<std::int64_t>(t.step, 60) / 2;
    const auto at = [&](std::int64_t secs) {
        return QDateTime::fromMSecsSinceEpoch(qint64(double(secs) * 1000 + xOffsetMs_));
    };
    timeAxis_->setRange(at(t.times.front() - pad), at(t.times.back() + pad));
    fitValueAxes();
    // Needed although the range signal does the same: setRange emits nothing when the range is
    // already this one, for instance after rebuildSeries emptied the lines.
    refreshPoints();
}

void LpChartWindow::refreshPoints() {
    // Comes before the early return so that the marks and bands of an earlier table disappear when
    // there is no table.
    placeMarks();
    if (table_ < 0) return;
    const LpTable& t = tables_[std::size_t(table_)];
    const std::vector<LpPyramid>& pyramids = pyramids_[std::size_t(table_)];
    // Undoes the shift of the axis, as the table's times are the meter's seconds.
    const double from = (double(timeAxis_->min().toMSecsSinceEpoch()) - xOffsetMs_) / 1000;
    const double to = (double(timeAxis_->max().toMSecsSinceEpoch()) - xOffsetMs_) / 1000;
    // About one bucket per pixel of width. The floor of 100 covers a plot that has no useful width
    // yet, such as before the first layout.
    const int buckets = std::max(100, int(chart_->plotArea().width()));
    for (std::size_t c = 0; c < series_.size(); ++c) {
        if (!series_[c]) continue;
        const auto kind = std::size_t(lpChannelKind(t.channels[qsizetype(c)]));
        lines_->setLine(c,
                        lpPyramidSlice(pyramids[c], t.times, t.channelValues(qsizetype(c)), 1, from,
                                       to, buckets, xOffsetMs_),
                        channelColor(int(c)), valueAxes_[kind]);
    }
}

void LpChartWindow::updateSummary() {
    if (table_ < 0) {
        // An empty path means that no file was ever opened; with a path, the file could not be
        // read or gave no tables.
        summary_->setText(path_.isEmpty() ? tr("No file") : tr("No intervals"));
        return;
    }
    const LpTable& t = tables_[std::size_t(table_)];
    QString text = t.rowCount() == 1 ? tr("1 interval") : tr("%1 intervals").arg(t.rowCount());
    if (t.step > 0) text += u' ' + stepText(t.step);
    text += tr(" · Gaps (▲): %1 (%2 intervals missing) · Repeated intervals (■): %3")
                .arg(t.gaps.size())
                .arg(t.missingIntervals)
                .arg(t.repeatedRecords);
    summary_->setText(text);
    summary_->setAccessibleName(text);
}

QString LpChartWindow::hoverText(double xMs) const {
    if (table_ < 0) return {};
    const LpTable& t = tables_[std::size_t(table_)];
    if (t.times.empty()) return {};
    const double secs = (xMs - xOffsetMs_) / 1000;
    // Finds the first time not before the pointer, then steps back if the one before is nearer.
    // With times 0 and 900, a pointer at 400 gives 0 and one at 450 gives 900, as a tie goes to
    // the later. Left of the first time the first is kept, right of the last the last. This relies
    // on the times being in rising order.
    auto it = std::lower_bound(t.times.begin(), t.times.end(), secs,
                               [](std::int64_t a, double b) { return double(a) < b; });
    if (it == t.times.end() ||
        (it != t.times.begin() && secs - double(*(it - 1)) < double(*it) - secs))
        --it;
    const qsizetype row = it - t.times.begin();
    int interval = t.intervals[std::size_t(row)];
    // The download's own numbers when this is its file and its last section.
    const int section = t.rowSections[std::size_t(row)];
    // With a range of 101 to 148 and 48 rows in the last section, interval 1 is shown as 101. If
    // the row count does not match the range, the file's own numbers stay.
    if (firstInterval_ > 0 && section == int(data_.sections.size()) - 1 &&
        data_.sections.back().rowCount() == lastInterval_ - firstInterval_ + 1)
        interval += firstInterval_ - 1;
    QString text = tr("Interval %1 · %2").arg(interval).arg(spacedTime(*it));
    for (std::size_t c = 0; c < series_.size(); ++c) {
        if (!series_[c]) continue;
        const double v = t.value(row, qsizetype(c));
        text += QStringLiteral(" · %1 %2")
                    .arg(t.columnNames[qsizetype(c)],
                         std::isnan(v) ? tr("(no value)") : lpValueText(v));
    }
    return text;
}

// The suffix .svg, in any case, chooses SVG; any other path is written as PNG whatever its suffix.
bool LpChartWindow::savePicture(const QString& path) {
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgGenerator svg;
        svg.setFileName(path);
        svg.setSize(view_->size());
        svg.setViewBox(QRect(QPoint(0, 0), view_->size()));
        svg.setTitle(tr("Load profile chart"));
        svg.setDescription(QFileInfo(path_).fileName());
        QPainter painter;
        if (!painter.begin(&svg)) return false;
        // The SVG painter is not a raster one, so the layer draws its lines as polylines here and
        // they stay vectors in the file.
        view_->render(&painter);
        return painter.end();
    }
    return view_->grab().save(path, "PNG");
}

// Exports all tables of the file, not just the one shown, and takes no account of hidden channels
// or the zoom.
bool LpChartWindow::exportCsv(const QString& base, bool longFormat) {
    const LpExportResult r = lpWriteExportFiles(
        lpExportFiles(tables_, base, longFormat ? LpExportFormat::Long : LpExportFormat::Tidy));
    if (!r.error.isEmpty()) {
        fail(r.error);
        return false;
    }
    message_->setVisible(false);
    summary_->setToolTip(tr("Written: %1").arg(r.written.join(QStringLiteral(", "))));
    return true;
}

void LpChartWindow::chooseFile() {
    const QString start = path_.isEmpty() ? lpFolder_ : QFileInfo(path_).absolutePath();
    // Opens without an interval range, so hoverText shows the numbers found in the file.
    askOpenFile(this, tr("Open load-profile file"), start,
                tr("Load-profile files (*.csv);;All files (*)"),
                [this](const QString& file, const QString&) { openFile(file); });
}

void LpChartWindow::askPicture() {
    askSaveFile(this, tr("Export picture"), lpExportBase(path_) + QStringLiteral(".png"),
                tr("PNG image (*.png);;SVG image (*.svg)"),
                [this](const QString& file, const QString&) {
                    if (!savePicture(file)) fail(tr("%1: the picture cannot be written").arg(file));
                });
}

void LpChartWindow::askExport(bool longFormat) {
    const QString suffix = longFormat ? QStringLiteral("_long") : QStringLiteral("_tidy");
    askSaveFile(this, longFormat ? tr("Export long CSV") : tr("Export tidy CSV"),
                lpExportBase(path_) + suffix + QStringLiteral(".csv"), tr("CSV files (*.csv)"),
                [this, suffix, longFormat](const QString& file, const QString&) {
                    QString base = lpExportBase(file);
                    // The suggested name carries the suffix, and exportCsv expects a base without
                    // it: "meter_tidy" becomes "meter". A name the user typed without the suffix
                    // is left whole.
                    if (base.endsWith(suffix)) base.chop(suffix.size());
                    exportCsv(base, longFormat);
                });
}

} // namespace kv
