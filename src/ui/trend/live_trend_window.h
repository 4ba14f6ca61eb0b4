#pragma once

#include "trend/trend_channels.h"

#include <QColor>
#include <QHash>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstddef>

class QChart;
class QChartView;
class QComboBox;
class QDateTimeAxis;
class QGraphicsPathItem;
class QGraphicsSimpleTextItem;
class QLabel;
class QLineSeries;
class QPushButton;
class QTableView;
class QValueAxis;

namespace kv {

class LiveTrend;
class MessagePresenter;
class TrendChannelModel;

// "Live trend": the ticked channels over the last 1, 5, 15 or 60 minutes,
// with pause and recording to a CSV file. However fast the passes come, the
// chart is redrawn at most every kRedrawMs, and on a long span at most once
// for each pixel column of time.
class LiveTrendWindow final : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kRedrawMs = 250;

    LiveTrendWindow(LiveTrend& trend, MessagePresenter& messages, QWidget* parent = nullptr);

    // What "Record…" does once the operator has chosen the file; false (and a
    // message) when nothing records.
    bool record(const QString& path);
    TrendChannelModel& channels() { return *model_; }
    // The series of a ticked channel; null when it is not ticked.
    QLineSeries* series(std::size_t channel) const { return series_.at(channel); }
    QChart* chart() const { return chart_; }
    // The bands over the time off line (no passes, or none with values).
    const QGraphicsPathItem* gapBands() const { return gapBands_; }
    // A line where the passes begin to come from another meter, each named.
    const QGraphicsPathItem* meterMarks() const { return meterMarks_; }
    QStringList meterMarkTexts() const;
    // Redraws now instead of at the next coalesced turn.
    void redraw();
    // The least time between two redraws for the span shown.
    int redrawIntervalMs() const;

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void build();
    void passAdded();
    void syncSeries();
    QValueAxis* valueAxis(const QString& unit);
    QColor freeColor() const;
    void chooseRecordFile();
    void updateRecordState();
    qint64 spanMs() const;

    LiveTrend& trend_;
    MessagePresenter& messages_;
    TrendChannelModel* model_{};
    QTableView* channelView_{};
    QComboBox* span_{};
    QPushButton *pause_{}, *record_{}, *stop_{};
    QLabel* status_{};
    bool wasRecording_ = false;
    QString recorded_; // what the last recording left, once it ended
    QChartView* view_{};
    QChart* chart_{};
    QDateTimeAxis* timeAxis_{};
    QHash<QString, QValueAxis*> valueAxes_; // by unit
    std::array<QLineSeries*, kTrendChannelCount> series_{};
    QTimer redrawTimer_;
    QGraphicsPathItem *gapBands_{}, *meterMarks_{};
    std::vector<QGraphicsSimpleTextItem*> meterLabels_;
    std::vector<std::pair<double, QString>> meterChanges_; // ms, serial
    std::vector<std::pair<double, double>> gaps_;          // ms, for the bands
    void placeGapBands();
};

} // namespace kv
