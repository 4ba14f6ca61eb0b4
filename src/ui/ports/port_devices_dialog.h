#pragma once

#include "modbus/port_names.h"
#include "ports/port_devices.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QTimer;

namespace kv {

class PortDeviceModel;

// Port > Port devices…: the serial devices found, the port number each one
// is assigned to, and assigning them. Assignments go to the user's settings
// by the device's stable name. The list follows devices that come and go.
class PortDevicesDialog final : public QDialog {
    Q_OBJECT
  public:
    // `devices` lists the devices (the system's, or a test's); `chooser`
    // tells what a port number opens now.
    PortDevicesDialog(PortDeviceSource devices, PortChooser chooser, QWidget* parent = nullptr);

    // Lists the devices again; the view keeps its selection when it can.
    void refresh();
    // How often the device list is looked at for devices that came or went.
    void setRefreshInterval(int ms);
    // Assigns the selected device to the port number picked; unassigns it.
    void assignSelected();
    void unassignSelected();
    // Assigns the network address typed (tcp://HOST:PORT, rtu+tcp://HOST:PORT)
    // to the port number picked; a malformed one is refused with its reason.
    void assignAddress();

    PortDeviceModel* model() const { return model_; }
    QTableView* view() const { return view_; }
    QComboBox* portList() const { return portList_; }
    QLineEdit* addressBox() const { return address_; }

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    void showChoice();
    int selectedRow() const;

    PortDeviceSource devices_;
    PortChooser chooser_;
    PortDeviceModel* model_;
    QTableView* view_;
    QComboBox* portList_;
    QLabel* choice_;
    QPushButton *assign_, *unassign_, *refresh_;
    QTimer* watch_;
    QLineEdit* address_;
    QPushButton* assignAddress_;
};

} // namespace kv
