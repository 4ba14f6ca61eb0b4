#pragma once

#include <QAbstractTableModel>
#include <QWidget>

class QLabel;
class QTableView;
class QTimer;

namespace kv {

class DiagnosticsHub;
class LinkStatistics;

// One row per poll read and per write kind: the counts and the response
// times (min / median / p95 / max, ms).
class LinkStatisticsModel final : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit LinkStatisticsModel(LinkStatistics& stats, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation o, int role) const override;
    // Takes the statistics' numbers again.
    void refresh();

  private:
    LinkStatistics& stats_;
    std::vector<QStringList> rows_;
};

// View > Link statistics: the table, the pass period and the bytes a second,
// refreshed every second while shown, and a Reset button.
class LinkStatisticsWindow final : public QWidget {
    Q_OBJECT
  public:
    explicit LinkStatisticsWindow(DiagnosticsHub& hub, QWidget* parent = nullptr);
    LinkStatisticsModel* model() const { return model_; }
    QLabel* summary() const { return summary_; }
    void refresh();

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    DiagnosticsHub& hub_;
    LinkStatisticsModel* model_;
    QTableView* view_;
    QLabel* summary_;
    QTimer* timer_;
};

} // namespace kv
