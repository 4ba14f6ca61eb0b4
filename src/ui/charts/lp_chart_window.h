#pragma once

#include "lpread/lp_data.h"
#include "lpread/lp_pyramid.h"
#include "lpread/lp_tables.h"

#include <QList>
#include <QWidget>
#include <atomic>
#include <memory>
#include <vector>

class QChart;
class QCheckBox;
class QComboBox;
class QDateTimeAxis;
class QGraphicsPathItem;
class QLabel;
class QLineSeries;
class QProgressBar;
class QPushButton;
class QThread;
class QValueAxis;
class QVBoxLayout;

namespace kv {

class LpChartView;
class LpSeriesLayer;

// "Load profile chart": a load-profile file as one line per channel over
// time. A file whose sections have other channels offers each set on its own.
// The file is read in a worker with progress; the lines are reduced to the
// plot's pixel width whenever the time range changes.
class LpChartWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit LpChartWindow(QString lpFolder, QWidget* parent = nullptr);
    ~LpChartWindow() override;

    // Reads the file in the background; `firstInterval` > 0 gives the meter's
    // interval numbers of the file's last section (the download's range).
    void openFile(const QString& path, int firstInterval = 0, int lastInterval = 0);
    bool isLoading() const;
    const QString& path() const { return path_; }
    const std::vector<LpTable>& tables() const { return tables_; }
    int tableIndex() const { return table_; }
    void showTable(int index);
    void setChannelShown(int channel, bool shown);
    // The text shown for the interval nearest `xMs` on the time axis.
    QString hoverText(double xMs) const;
    double xOffsetMs() const { return xOffsetMs_; }
    // The channel's line series: it holds the axes the line is drawn on; the
    // points drawn for the time axis' range are `points`.
    QLineSeries* series(int channel) const;
    const QList<QPointF>& points(int channel) const;
    QDateTimeAxis* timeAxis() const { return timeAxis_; }
    // The time axis back to the whole file.
    void resetZoom();
    bool savePicture(const QString& path);
    // The marks along the plot's bottom, each kind one path of one mark per
    // pixel column that holds a gap or a repeated interval.
    enum class Marks { Gaps, Repeats };
    const QGraphicsPathItem* marks(Marks kind) const;
    // The bands over missing intervals: the lines show a gap there.
    const QGraphicsPathItem* gapBands() const { return gapBands_; }
    int marksDrawn(Marks kind) const;
    bool exportCsv(const QString& base, bool longFormat);

  private:
    struct Load;
    void buildUi();
    void loaded(LpReadResult result, std::vector<LpTable> tables);
    void rebuildSeries();
    // The lines' points for the time axis' range, from each channel's pyramid.
    void refreshPoints();
    void fitValueAxes();
    void placeMarks();
    void updateSummary();
    void chooseFile();
    void askPicture();
    void askExport(bool longFormat);
    void fail(const QString& message);
    // Leaves the reading under way to end on its own: nothing waits for it.
    void abandonLoad();

    QString lpFolder_, path_;
    int firstInterval_ = 0, lastInterval_ = 0;
    LpData data_; // the sections' times and header texts; the values are in tables_
    std::vector<LpTable> tables_;
    std::vector<std::vector<LpPyramid>> pyramids_; // by table, then channel; built when shown
    int table_ = -1;
    double xOffsetMs_ = 0;
    std::vector<bool> shown_;

    QChart* chart_{};
    LpChartView* view_{};
    QDateTimeAxis* timeAxis_{};
    std::vector<QValueAxis*> valueAxes_;         // by LpChannelKind
    std::vector<double> gapTimes_, repeatTimes_; // x of each mark, sorted
    std::vector<QLineSeries*> series_;
    QGraphicsPathItem *gapMarks_{}, *repeatMarks_{}, *gapBands_{};
    std::vector<std::pair<double, double>> gapSpans_; // x of the intervals either side
    int gapsDrawn_ = 0, repeatsDrawn_ = 0;
    LpSeriesLayer* lines_{};
    QComboBox* tableBox_{};
    QVBoxLayout* channelBox_{};
    std::vector<QCheckBox*> checks_;
    QLabel *fileLabel_{}, *summary_{}, *hover_{}, *message_{};
    QProgressBar* progress_{};
    QPushButton* cancel_{};
    std::vector<QPushButton*> fileButtons_;
    std::shared_ptr<Load> load_;
    QThread* worker_{};
};

} // namespace kv
