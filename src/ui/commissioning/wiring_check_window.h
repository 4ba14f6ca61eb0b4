#pragma once

#include "commissioning/wiring_assessment.h"
#include "meter/meter_values.h"

#include <QDateTime>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace kv {

class WiringPhasorView;

// Tools > Wiring check: follows the poll passes and shows, for the last pass
// with values, the phasor diagram, the findings, the clock drift and the
// limits used, with the report to copy or save.
class WiringCheckWindow final : public QWidget {
    Q_OBJECT
  public:
    // `now` gives the PC's clock (tests pass their own).
    explicit WiringCheckWindow(std::function<QDateTime()> now = &QDateTime::currentDateTime,
                               QWidget* parent = nullptr);

    // One poll pass ended; a pass without its poll block keeps the last view.
    void showPass(const MeterValues& pass);

    const std::optional<WiringAssessment>& assessment() const { return assessment_; }
    // Writes the report to `path`: HTML for .htm/.html, text otherwise.
    bool saveReport(const QString& path, QString& error) const;

  private:
    void copyReport();
    void askAndSaveReport();
    void refreshButtons();

    std::function<QDateTime()> now_;
    WiringLimits limits_;
    std::optional<WiringAssessment> assessment_;
    WiringPhasorView* diagram_;
    QLabel* status_;
    QLabel* drift_;
    QLabel* conventions_;
    QListWidget* findings_;
    QTableWidget* limitsTable_;
    QPushButton* copy_;
    QPushButton* save_;
};

} // namespace kv
