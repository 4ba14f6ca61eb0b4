/*
 * Shows the devices found beside the port numbers assigned to them and lets the operator change
 * those assignments. Each change is written to the settings through PortAssignments and followed
 * by refresh(), which reads devices and assignments anew, so the dialog keeps no copy of its own
 * that could go stale. A timer calls the same refresh() while the window is shown. showChoice()
 * then asks the chooser what the picked number really opens, which can differ from its assignment.
 */
#include "ui/ports/port_devices_dialog.h"

#include "modbus/network_address.h"
#include "ports/port_assignments.h"
#include "ui/ports/port_device_model.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

namespace kv {

namespace {
// Milliseconds between two looks for devices, unless setRefreshInterval() sets another time.
constexpr int kWatchMs = 2000;
} // namespace

PortDevicesDialog::PortDevicesDialog(PortDeviceSource devices, PortChooser chooser, QWidget* parent)
    : QDialog(parent), devices_(std::move(devices)), chooser_(std::move(chooser)),
      model_(new PortDeviceModel(this)), view_(new QTableView(this)),
      portList_(new QComboBox(this)), choice_(new QLabel(this)),
      assign_(new QPushButton(tr("&Assign"), this)),
      unassign_(new QPushButton(tr("U&nassign"), this)),
      refresh_(new QPushButton(tr("&Refresh"), this)), watch_(new QTimer(this)),
      address_(new QLineEdit(this)), assignAddress_(new QPushButton(tr("Assign a&ddress"), this)) {
    setObjectName(QStringLiteral("PortDevicesWindow"));
    setWindowTitle(tr("Port devices"));
    setAccessibleName(tr("Port devices"));

    view_->setObjectName(QStringLiteral("PortDeviceTable"));
    view_->setAccessibleName(tr("Serial devices found"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);

    portList_->setObjectName(QStringLiteral("PortNumberList"));
    portList_->setAccessibleName(tr("Port number"));
    for (int n = PortAssignments::kFirstPort; n <= PortAssignments::kLastPort; ++n)
        portList_->addItem(QString::number(n), n);
    // An index, not a port number: the third entry. It is set before currentIndexChanged is
    // connected, so the text is first filled by refresh() at the end of the constructor.
    portList_->setCurrentIndex(2);

    choice_->setObjectName(QStringLiteral("PortChoiceText"));
    choice_->setAccessibleName(tr("What the port number opens"));
    choice_->setWordWrap(true);
    assign_->setObjectName(QStringLiteral("AssignButton"));
    unassign_->setObjectName(QStringLiteral("UnassignButton"));
    refresh_->setObjectName(QStringLiteral("RefreshButton"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->setObjectName(QStringLiteral("PortDevicesButtons"));
    buttons->button(QDialogButtonBox::Close)->setText(tr("&Close")); // the style may give no key
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* assignRow = new QHBoxLayout;
    auto* portLabel = new QLabel(tr("Port number:"), this);
    portLabel->setObjectName(QStringLiteral("PortNumberLabel"));
    portLabel->setBuddy(portList_);
    assignRow->addWidget(portLabel);
    assignRow->addWidget(portList_);
    assignRow->addWidget(assign_);
    assignRow->addWidget(unassign_);
    assignRow->addStretch();
    assignRow->addWidget(refresh_);

    // A meter behind an Ethernet gateway: its address takes the number's place.
    address_->setObjectName(QStringLiteral("NetworkAddressBox"));
    address_->setAccessibleName(tr("Network address"));
    address_->setPlaceholderText(QStringLiteral("tcp://10.0.0.7:502, rtu+tcp://10.0.0.8:4001"));
    assignAddress_->setObjectName(QStringLiteral("AssignAddressButton"));
    auto* addressRow = new QHBoxLayout;
    auto* addressLabel = new QLabel(tr("Network address:"), this);
    addressLabel->setObjectName(QStringLiteral("NetworkAddressLabel"));
    addressLabel->setBuddy(address_);
    addressRow->addWidget(addressLabel);
    addressRow->addWidget(address_, 1);
    addressRow->addWidget(assignAddress_);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
    layout->addLayout(assignRow);
    layout->addLayout(addressRow);
    layout->addWidget(choice_);
    layout->addWidget(buttons);
    resize(900, 320);

    connect(assign_, &QPushButton::clicked, this, &PortDevicesDialog::assignSelected);
    connect(unassign_, &QPushButton::clicked, this, &PortDevicesDialog::unassignSelected);
    connect(refresh_, &QPushButton::clicked, this, &PortDevicesDialog::refresh);
    connect(assignAddress_, &QPushButton::clicked, this, &PortDevicesDialog::assignAddress);
    connect(address_, &QLineEdit::returnPressed, this, &PortDevicesDialog::assignAddress);
    connect(portList_, &QComboBox::currentIndexChanged, this, &PortDevicesDialog::showChoice);
    connect(watch_, &QTimer::timeout, this, &PortDevicesDialog::refresh);
    watch_->start(kWatchMs);
    // Needs the model, the view and the port list set up above, so it stands at the end.
    refresh();
}

void PortDevicesDialog::setRefreshInterval(int ms) {
    // Starts the timer anew, even if it was stopped; the interval stays in force when showEvent()
    // later starts it without one.
    watch_->start(ms);
}

void PortDevicesDialog::showEvent(QShowEvent* event) {
    // Looks at once, as devices may have come or gone while the timer stood still; the next look
    // is a full interval away.
    refresh();
    watch_->start();
    QDialog::showEvent(event);
}

void PortDevicesDialog::hideEvent(QHideEvent* event) {
    watch_->stop(); // a closed window does not look for devices
    QDialog::hideEvent(event);
}

// The row of the single selection, or -1 when there is none.
int PortDevicesDialog::selectedRow() const {
    const QModelIndexList rows = view_->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void PortDevicesDialog::refresh() {
    // Taken before setContents(), whose model reset clears the selection. The name is kept rather
    // than the row number, because a device that comes or goes can shift the rows.
    const QString selected = model_->stableNameAt(selectedRow());
    QSettings settings;
    // Calling an empty source would throw, so it counts as no devices. When nothing has changed
    // the result is false, and the selection and the column widths are left alone.
    if (model_->setContents(devices_ ? devices_() : std::vector<PortDevice>{},
                            PortAssignments(settings).all())) {
        for (int row = 0; row < model_->rowCount(); ++row)
            if (!selected.isEmpty() && model_->stableNameAt(row) == selected) view_->selectRow(row);
        view_->resizeColumnsToContents();
    }
    // Done even when the table is unchanged, since what the number opens can also depend on
    // sources other than an assignment.
    showChoice();
}

void PortDevicesDialog::assignSelected() {
    const int row = selectedRow();
    if (row < 0) {
        choice_->setText(tr("Select a device in the list first."));
        return;
    }
    QSettings settings;
    // Stores the stable name rather than the row, so the assignment can still be matched after the
    // list has been rebuilt.
    PortAssignments(settings).assign(portList_->currentData().toInt(), model_->stableNameAt(row));
    // refresh() reads through a QSettings object of its own; objects in one process that use the
    // same storage see each other's changes at once.
    refresh();
}

void PortDevicesDialog::assignAddress() {
    // Text that fails to parse brings its own reason. Text that parses as something other than a
    // network address gets the hint about the two prefixes, and in both cases nothing is stored.
    const DeviceNameParse name = parseDeviceName(address_->text());
    if (name.kind != DeviceNameParse::Kind::Network) {
        choice_->setText(name.kind == DeviceNameParse::Kind::Invalid
                             ? name.error
                             : tr("A network address starts with tcp:// (Modbus TCP) or "
                                  "rtu+tcp:// (RTU over TCP)."));
        return;
    }
    QSettings settings;
    // The address is written back from its parsed form, not as typed, so the stored text has the
    // form networkAddressText() gives.
    PortAssignments(settings).assign(portList_->currentData().toInt(),
                                     networkAddressText(name.address));
    refresh();
}

void PortDevicesDialog::unassignSelected() {
    const int row = selectedRow();
    QSettings settings;
    PortAssignments assignments(settings);
    // The selected device's number, or else the number picked.
    const int port =
        row >= 0 && model_->portAt(row) ? model_->portAt(row) : portList_->currentData().toInt();
    // With a device on port 5 selected and 3 in the list, port 5 is freed. If the selected device
    // has no number, portAt() gives 0 and port 3 is freed.
    assignments.unassign(port);
    refresh();
}

void PortDevicesDialog::showChoice() {
    const int n = portList_->currentData().toInt();
    // Without a chooser or a picked number there is nothing to tell, and the text stays as it is.
    if (!chooser_ || n == 0) return;
    const PortChoice c = chooser_(n);
    QString text = tr("Port %1 opens %2 (%3).").arg(n).arg(c.device, portSourceText(n, c.source));
    QSettings settings;
    const QString assigned = PortAssignments(settings).assigned(n);
    // Reached when the number has an assignment but the chooser went by another source; the added
    // sentence explains why the assigned device is not the one opened.
    if (!assigned.isEmpty() && c.source != PortSource::Assignment)
        text += QLatin1Char(' ') +
                tr("Its assignment (%1) counts once that is no longer set.").arg(assigned);
    choice_->setText(text);
}

} // namespace kv
