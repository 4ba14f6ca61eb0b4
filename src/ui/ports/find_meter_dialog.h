#pragma once

#include "modbus/qt_timing.h"
#include "ports/meter_scan.h"
#include "settings/setting_lists.h"

#include <QDialog>
#include <array>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QTableView;

namespace kv {

class MainForm;
class ScanResultModel;

// Port > Find meter…: searches a port for meters whose address or speed is
// unknown, off line only, on the window's own serial port. "Use" puts a
// found meter's port, speed, stop bits and address into the window's lists.
class FindMeterDialog final : public QDialog {
    Q_OBJECT
  public:
    explicit FindMeterDialog(MainForm& form, QWidget* parent = nullptr);

    // Runs the search with the ticked settings (returns when it has ended);
    // refuses, saying why, while the window is on line or a download is armed.
    void start();
    void cancel();
    // Applies the selected result to the window's lists, as the operator's
    // own picks would.
    void useSelected();

    // The plan the controls describe.
    ScanPlan plan() const;
    ScanResultModel* results() const { return results_; }
    QTableView* resultView() const { return resultView_; }
    QSpinBox* firstAddressBox() const { return first_; }
    QSpinBox* lastAddressBox() const { return last_; }
    QComboBox* portList() const { return port_; }
    // The box of one of the meter's speeds; null for another.
    QCheckBox* baudBox(int baud) const;
    QCheckBox* stopBitsBox(int stopBits) const;
    QLabel* summary() const { return summary_; }
    QLabel* progressText() const { return progressText_; }
    QProgressBar* progressBar() const { return progress_; }
    bool running() const { return scan_ && scan_->running(); }
    const std::optional<ScanReport>& lastReport() const { return report_; }

  protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    std::optional<QString> refusal() const;
    void setRunning(bool running);
    void showProgress(const ScanProgress& p);
    QString portText(int n) const;
    // Port n opens a network address (a gateway).
    bool portIsNetwork(int n) const;
    // Greys the line settings out where they do not apply.
    void showLineChoices();

    MainForm& form_;
    QtEventPump pump_;
    std::optional<MeterScan> scan_;
    std::optional<ScanReport> report_;
    ScanPlan lastPlan_; // the plan of report_
    QComboBox* port_;
    QSpinBox *first_, *last_, *allowance_;
    std::array<QCheckBox*, kBaudRates.size()> baudBoxes_; // in the order of kBaudRates
    QCheckBox *stop1_, *stop2_;
    QPushButton *start_, *cancel_, *use_;
    QProgressBar* progress_;
    QLabel *progressText_, *summary_;
    ScanResultModel* results_;
    QTableView* resultView_;
};

} // namespace kv
