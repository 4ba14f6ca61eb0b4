/*
 * Builds the meter search window and runs one MeterScan at a time on the main window's own serial
 * port. start() reads the controls into a ScanPlan, stays inside the scan's run() until the search
 * ends, and then puts the port back as it was; progress and hits arrive meanwhile through two
 * callbacks. cancel() only asks the running scan to stop, so the tidying up stays with start().
 * report_ and lastPlan_ are set together after a run, and useSelected() depends on both to carry a
 * hit into the main window's lists. setRunning() decides which controls can be used in each state.
 */
#include "ui/ports/find_meter_dialog.h"

#include "modbus/network_address.h"
#include "modbus/qt_serial_port.h"
#include "ui/main_form.h"
#include "ui/message_presenter.h"
#include "ui/ports/scan_result_model.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QVBoxLayout>

namespace kv {

namespace {

QString durationText(std::int64_t us) {
    // Rounds up to whole seconds, so a time above zero never shows as 0 s: 61'200'000 us becomes
    // 62 s and prints as "1 min 02 s".
    const std::int64_t s = (us + 999'999) / 1'000'000;
    if (s < 60) return QObject::tr("%1 s").arg(s);
    return QObject::tr("%1 min %2 s").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QCheckBox* tickedBox(const QString& text, const QString& name, QWidget* parent) {
    auto* box = new QCheckBox(text, parent);
    box->setObjectName(name);
    box->setChecked(true);
    return box;
}

// "Baud9600Box", ... for each of the meter's speeds.
std::array<QCheckBox*, kBaudRates.size()> baudBoxes(QWidget* parent) {
    std::array<QCheckBox*, kBaudRates.size()> boxes{};
    for (std::size_t i = 0; i < kBaudRates.size(); ++i) {
        const QString baud = QString::number(kBaudRates[i]);
        boxes[i] = tickedBox(baud, QStringLiteral("Baud%1Box").arg(baud), parent);
    }
    return boxes;
}

QSpinBox* spinBox(int lo, int hi, int value, const char* name, const QString& accessible,
                  QWidget* parent) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAccessibleName(accessible);
    box->setRange(lo, hi);
    box->setValue(value);
    return box;
}

} // namespace

FindMeterDialog::FindMeterDialog(MainForm& form, QWidget* parent)
    : QDialog(parent), form_(form), port_(new QComboBox(this)),
      first_(spinBox(1, 250, 1, "FirstAddressBox", tr("First address"), this)),
      last_(spinBox(1, 250, 250, "LastAddressBox", tr("Last address"), this)),
      allowance_(spinBox(1, 2000, 50, "AllowanceBox", tr("Response allowance in ms"), this)),
      baudBoxes_(baudBoxes(this)), stop1_(tickedBox(tr("1"), QStringLiteral("StopBits1Box"), this)),
      stop2_(tickedBox(tr("2"), QStringLiteral("StopBits2Box"), this)),
      start_(new QPushButton(tr("&Start"), this)), cancel_(new QPushButton(tr("&Cancel"), this)),
      use_(new QPushButton(tr("&Use"), this)), progress_(new QProgressBar(this)),
      progressText_(new QLabel(this)), summary_(new QLabel(this)),
      results_(new ScanResultModel(this)), resultView_(new QTableView(this)) {
    setObjectName(QStringLiteral("FindMeterWindow"));
    setWindowTitle(tr("Find meter"));
    setAccessibleName(tr("Find meter"));

    port_->setObjectName(QStringLiteral("FindPortList"));
    port_->setAccessibleName(tr("Port number"));
    for (int n = 1; n <= 16; ++n)
        port_->addItem(QString::number(n), n);
    start_->setObjectName(QStringLiteral("StartButton"));
    cancel_->setObjectName(QStringLiteral("CancelButton"));
    use_->setObjectName(QStringLiteral("UseButton"));
    progress_->setObjectName(QStringLiteral("ScanProgress"));
    progress_->setAccessibleName(tr("Search progress"));
    progressText_->setObjectName(QStringLiteral("ScanProgressText"));
    progressText_->setAccessibleName(tr("Combination being tried and time left"));
    summary_->setObjectName(QStringLiteral("ScanSummary"));
    summary_->setAccessibleName(tr("Search result"));
    summary_->setWordWrap(true);
    summary_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    resultView_->setObjectName(QStringLiteral("ScanResultTable"));
    resultView_->setAccessibleName(tr("Meters found"));
    // setModel() gives the view a new selection model, so it has to come before the connection to
    // selectionModel() further down.
    resultView_->setModel(results_);
    resultView_->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultView_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultView_->verticalHeader()->hide();
    resultView_->horizontalHeader()->setStretchLastSection(true);

    auto* addresses = new QHBoxLayout;
    addresses->addWidget(first_);
    auto* to = new QLabel(tr("to"), this);
    to->setObjectName(QStringLiteral("AddressToLabel"));
    addresses->addWidget(to);
    addresses->addWidget(last_);
    addresses->addStretch();
    auto* bauds = new QHBoxLayout;
    for (QCheckBox* box : baudBoxes_)
        bauds->addWidget(box);
    bauds->addStretch();
    auto* stops = new QHBoxLayout;
    stops->addWidget(stop1_);
    stops->addWidget(stop2_);
    stops->addStretch();
    auto* fields = new QFormLayout;
    fields->addRow(tr("Port:"), port_);
    fields->addRow(tr("Addresses:"), addresses);
    fields->addRow(tr("Baud rates:"), bauds);
    fields->addRow(tr("Stop bits:"), stops);
    fields->addRow(tr("Response allowance (ms):"), allowance_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(start_);
    buttons->addWidget(cancel_);
    buttons->addStretch();
    buttons->addWidget(use_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addWidget(progress_);
    layout->addWidget(progressText_);
    layout->addWidget(resultView_);
    layout->addWidget(summary_);
    layout->addLayout(buttons);
    resize(560, 480);

    connect(start_, &QPushButton::clicked, this, &FindMeterDialog::start);
    connect(cancel_, &QPushButton::clicked, this, &FindMeterDialog::cancel);
    connect(use_, &QPushButton::clicked, this, &FindMeterDialog::useSelected);
    // showLineChoices() reads start_ and the ticked boxes as well as the port, so it is connected
    // only once they all exist. The list was filled before this, so adding the first item did not
    // call it.
    connect(port_, &QComboBox::currentIndexChanged, this, &FindMeterDialog::showLineChoices);
    // The running state is passed through unchanged here; setRunning() is called because Use
    // depends on whether a row is selected.
    connect(resultView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { setRunning(running()); });
    // Closing the window ends a search that is under way.
    form_.installEventFilter(this);
    // Start state: Cancel is off, Use is off for want of a report, and the line settings follow
    // the first port in the list.
    setRunning(false);
}

QCheckBox* FindMeterDialog::baudBox(int baud) const {
    // The code counts from 1 in the order of kBaudRates, hence the step down by one: code 1 is
    // baudBoxes_[0]. Code 0 means a speed without a box, and callers must be ready for the null.
    const int code = baudRateCode(baud);
    return code == 0 ? nullptr : baudBoxes_[static_cast<std::size_t>(code - 1)];
}

QCheckBox* FindMeterDialog::stopBitsBox(int stopBits) const {
    // Anything other than 1 gives the box for two stop bits; there is no null result as in
    // baudBox().
    return stopBits == 1 ? stop1_ : stop2_;
}

ScanPlan FindMeterDialog::plan() const {
    ScanPlan p;
    p.portNumber = port_->currentData().toInt();
    p.firstAddress = first_->value();
    p.lastAddress = last_->value();
    // Emptied first so that the plan holds the ticked entries and nothing a new ScanPlan may start
    // with.
    p.bauds.clear();
    p.stopBits.clear();
    // Ticks count even while a box is greyed out, so the plan for a network port can still list
    // speeds and stop bits. Its network flag tells the two cases apart.
    for (int b : kBaudRates)
        if (baudBox(b)->isChecked()) p.bauds.push_back(b);
    for (int s : {1, 2})
        if (stopBitsBox(s)->isChecked()) p.stopBits.push_back(s);
    p.allowanceMs = static_cast<std::uint32_t>(allowance_->value());
    p.network = portIsNetwork(p.portNumber);
    return p;
}

bool FindMeterDialog::portIsNetwork(int n) const {
    // The cast is made on a pointer so that another kind of SerialPort gives null instead of an
    // exception; such a port counts as not being a network one.
    const auto* qt = dynamic_cast<const QtSerialPort*>(&form_.port());
    return qt && isNetworkDeviceName(qt->choiceFor(n).device);
}

void FindMeterDialog::showLineChoices() {
    // Behind a gateway only the unit ids are searched: the line settings
    // are the gateway's own.
    const bool network = portIsNetwork(port_->currentData().toInt());
    // Because Start's own state is read here, setRunning() must set start_ before it calls this
    // method.
    const bool choosable = !network && start_->isEnabled(); // Start is off while a search runs
    for (QCheckBox* box : baudBoxes_)
        box->setEnabled(choosable);
    for (QCheckBox* box : {stop1_, stop2_})
        box->setEnabled(choosable);
}

// Gives the first reason against a search, or nothing when it may start. The state of the main
// window is checked before the controls, so the operator hears first about what cannot be put
// right in this dialog.
std::optional<QString> FindMeterDialog::refusal() const {
    if (form_.isOnLine())
        return tr("The meter search runs off line only: the window is on line to a meter. "
                  "Press \"OFF Line\" first, then search.");
    if (form_.download().state().LP_Download_Armed)
        return tr("A load-profile download is armed and waits to go on with its meter: finish it "
                  "(Read and Save) before searching, so its port and address stay as they are.");
    const ScanPlan p = plan();
    // Equal addresses are allowed and search just that one: 5 to 5 passes, 6 to 5 is refused.
    if (p.firstAddress > p.lastAddress)
        return tr("The first address (%1) is above the last (%2).")
            .arg(p.firstAddress)
            .arg(p.lastAddress);
    // A network port needs no ticks, as its line settings are not searched and their boxes are
    // greyed out.
    if (!p.network && (p.bauds.empty() || p.stopBits.empty()))
        return tr("Tick at least one baud rate and one stop-bit setting.");
    return std::nullopt;
}

QString FindMeterDialog::portText(int n) const {
    // Only a QtSerialPort can say which device a number stands for and why; for another port the
    // number alone is shown.
    if (const auto* qt = dynamic_cast<const QtSerialPort*>(&form_.port())) {
        const PortChoice c = qt->choiceFor(n);
        return tr("Port %1 is %2 (%3).").arg(n).arg(c.device, portSourceText(n, c.source));
    }
    return tr("Port %1.").arg(n);
}

void FindMeterDialog::start() {
    // run() does not return until the search is over, so a second call that arrives meanwhile must
    // not replace the scan in use.
    if (running()) return;
    // Checked before anything is cleared, so a refused start leaves the earlier hits and their
    // report usable.
    if (const auto why = refusal()) {
        form_.messages().error(this, *why);
        return;
    }
    const ScanPlan p = plan();
    SerialPort& port = form_.port();
    // Kept before the scan sets the port to other speeds and stop bits, and written back after
    // run().
    const int windowPort = port.commPort();
    const QString windowSettings = port.settings();
    results_->clear();
    // Without a report Use stays off. Hits listed during this run would otherwise be paired with
    // lastPlan_, which still describes the previous search until run() has returned.
    report_.reset();
    summary_->setText(portText(p.portNumber));
    const std::size_t total = scanCombinations(p).size();
    progress_->setRange(0, static_cast<int>(total));
    progress_->setValue(0);
    // A new scan for each search: hideEvent() also calls cancel() on a scan that has ended, and
    // that request must not carry over into this one. The object stays after the run, so running()
    // and cancel() can still ask it.
    scan_.emplace(port, form_.link().clock(), pump_);
    // Has to come before run(), which blocks: Cancel must be available, and the fields locked,
    // while the search goes on.
    setRunning(true);
    // The window's own controls rest while the search holds the port.
    form_.setEnabled(false);
    // Both callbacks are called from within run(), so the table and the progress line fill up
    // while this method is still waiting here.
    const ScanReport report = scan_->run(p, {[this](const ScanProgress& pr) { showProgress(pr); },
                                             [this](const ScanHit& hit) {
                                                 results_->append(hit);
                                                 resultView_->resizeColumnsToContents();
                                             }});
    form_.setEnabled(true);
    // The window's lists still say what the port was set to.
    port.setCommPort(windowPort);
    port.setSettings(windowSettings);
    report_ = report;
    // Stored with the report because the operator may pick another port afterwards; useSelected()
    // needs the one that was searched.
    lastPlan_ = p;
    // The number of probes made, not the total, so a search cancelled early leaves the bar where
    // it stopped.
    progress_->setValue(static_cast<int>(report.probes));
    progressText_->setText(tr("%1 of %2 combinations tried in %3.")
                               .arg(report.probes)
                               .arg(total)
                               .arg(durationText(report.elapsedUs)));
    summary_->setText(portText(p.portNumber) + QLatin1Char('\n') + scanSummary(p, report));
    if (results_->rowCount() > 0) resultView_->selectRow(0);
    // Comes after report_ is set and a row is selected, since Use is enabled only when both are
    // there.
    setRunning(false);
}

void FindMeterDialog::cancel() {
    // Before the first search there is no scan and nothing to do. Otherwise start() carries on
    // after run() returns and restores the port and the main window.
    if (scan_) scan_->cancel();
}

void FindMeterDialog::showProgress(const ScanProgress& p) {
    // The index counts from 0: for the first of 500 combinations the bar stands at 0 while the
    // text says "1 of 500".
    progress_->setValue(static_cast<int>(p.index));
    progressText_->setText(tr("Address %1, %2 baud, %3 stop bit(s): %4 of %5, about %6 left")
                               .arg(p.at.address)
                               .arg(p.at.baud)
                               .arg(p.at.stopBits)
                               .arg(p.index + 1)
                               .arg(p.total)
                               .arg(durationText(p.timeLeftUs)));
}

void FindMeterDialog::useSelected() {
    const QModelIndexList rows = resultView_->selectionModel()->selectedRows();
    // The button is off in these cases, but the method is public and can be called without it. The
    // report also vouches for lastPlan_, which is read below.
    if (rows.isEmpty() || running() || !report_) return;
    if (form_.isOnLine()) {
        form_.messages().error(this, tr("Go off line first: the window's port lists are locked "
                                        "while it is on line."));
        return;
    }
    const ScanHit& hit = results_->hit(rows.front().row());
    // The port number comes from the searched plan, not from the list, which may show another port
    // by now; speed, stop bits and address come from the hit.
    form_.selectLine(lastPlan_.portNumber, hit.at.baud, hit.at.stopBits);
    form_.selectAddress(hit.at.address);
}

void FindMeterDialog::setRunning(bool running) {
    start_->setEnabled(!running);
    cancel_->setEnabled(running);
    use_->setEnabled(!running && report_ &&
                     !resultView_->selectionModel()->selectedRows().isEmpty());
    for (QWidget* w :
         std::initializer_list<QWidget*>{port_, first_, last_, allowance_, stop1_, stop2_})
        w->setEnabled(!running);
    for (QCheckBox* box : baudBoxes_)
        box->setEnabled(!running);
    // Must be last: the loops above switch every line setting on again when a search ends, and
    // this greys them out once more for a network port.
    showLineChoices();
}

void FindMeterDialog::showEvent(QShowEvent* event) {
    // The window's port number, unless a search has been set up already.
    const int windowPort = form_.selectedPort();
    // The list holds 1 to 16 in order, so port 3 is index 2. After a search the operator's choice
    // is kept instead, as the hits shown belong to it.
    if (!report_ && !running() && windowPort > 0) port_->setCurrentIndex(windowPort - 1);
    QDialog::showEvent(event);
}

void FindMeterDialog::hideEvent(QHideEvent* event) {
    cancel(); // closed or Esc: the search ends with the probe under way
    QDialog::hideEvent(event);
}

bool FindMeterDialog::eventFilter(QObject* watched, QEvent* event) {
    // The close event is only watched, not consumed, so the main window still handles it itself.
    if (watched == &form_ && event->type() == QEvent::Close) cancel();
    return QDialog::eventFilter(watched, event);
}

} // namespace kv
