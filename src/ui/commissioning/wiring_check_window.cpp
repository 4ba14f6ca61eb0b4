/*
 * Shows a phasor diagram beside the findings, the limits and the report buttons. Each poll pass
 * enters through showPass, which judges it into assessment_ and fills the widgets from that. The
 * buttons are enabled once an assessment exists, and the report is built from it, not from the
 * widgets. A pass without measurements leaves it in place, so the diagram and the report stay with
 * the earlier pass while the status line calls it stale.
 */
#include "ui/commissioning/wiring_check_window.h"
#include "ui/file_choice.h"

#include "commissioning/wiring_phasors.h"
#include "commissioning/wiring_report.h"
#include "meter/meter_values.h"
#include "ui/commissioning/wiring_phasor_view.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace kv {

namespace {

// With no default label a compiler can warn when a new Severity is not handled here; a value
// outside the list still gets the information icon.
QIcon severityIcon(const QStyle* style, Severity s) {
    switch (s) {
    case Severity::Fault:
        return style->standardIcon(QStyle::SP_MessageBoxCritical);
    case Severity::Warning:
        return style->standardIcon(QStyle::SP_MessageBoxWarning);
    case Severity::Info:
        break;
    }
    return style->standardIcon(QStyle::SP_MessageBoxInformation);
}

// The bold tags make the label rich text, so `text` is escaped first. The accessible name takes it
// plain, without tags.
QLabel* heading(const QString& text, const QString& name, QWidget* parent) {
    auto* l = new QLabel(QStringLiteral("<b>%1</b>").arg(text.toHtmlEscaped()), parent);
    l->setObjectName(name);
    l->setAccessibleName(text);
    return l;
}

} // namespace

// `now` is the window's one source of the PC's time; showPass asks it once per pass, so all times
// of a pass agree.
WiringCheckWindow::WiringCheckWindow(std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), now_(std::move(now)) {
    setWindowTitle(tr("Wiring check"));
    setAccessibleName(tr("Wiring check"));

    diagram_ = new WiringPhasorView(this);

    status_ = new QLabel(tr("Waiting for a poll pass: go on line to check the wiring."), this);
    status_->setObjectName(QStringLiteral("wiringStatus"));
    status_->setAccessibleName(tr("Wiring check status"));
    status_->setWordWrap(true);

    drift_ = new QLabel(tr("Clock drift (PC - meter): unknown"), this);
    drift_->setObjectName(QStringLiteral("clockDrift"));
    drift_->setAccessibleName(tr("Clock drift"));

    conventions_ = new QLabel(this);
    conventions_->setObjectName(QStringLiteral("wiringConventions"));
    conventions_->setAccessibleName(tr("How the meter's angles and total kVA are read"));
    conventions_->setWordWrap(true);

    findings_ = new QListWidget(this);
    findings_->setObjectName(QStringLiteral("wiringFindings"));
    findings_->setAccessibleName(tr("Findings"));
    findings_->setWordWrap(true);
    findings_->setAlternatingRowColors(true);
    findings_->setSelectionMode(QAbstractItemView::SingleSelection);

    limitsTable_ = new QTableWidget(int(kLimitCount), 2, this);
    limitsTable_->setObjectName(QStringLiteral("wiringLimits"));
    limitsTable_->setAccessibleName(tr("Limits of the checks"));
    limitsTable_->setHorizontalHeaderLabels({tr("Limit"), tr("Value")});
    limitsTable_->verticalHeader()->hide();
    limitsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The descriptions wrap in the room their column has, never elided; each
    // row is as tall as its text.
    limitsTable_->setWordWrap(true);
    limitsTable_->setTextElideMode(Qt::ElideNone);
    limitsTable_->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The cells are filled once, here. A later change of limits_ would reach the checks but not
    // this table.
    for (std::size_t i = 0; i < kLimitCount; ++i) {
        const LimitRow& row = kLimitTable[i];
        auto* meaning = new QTableWidgetItem(QString::fromUtf8(row.meaning));
        meaning->setToolTip(meaning->text());
        limitsTable_->setItem(int(i), 0, meaning);
        auto* value = new QTableWidgetItem(limitValueText(limits_, row.limit));
        value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        limitsTable_->setItem(int(i), 1, value);
    }
    // The descriptions get the width the values leave over, so a narrower window wraps them more
    // and the rows grow taller.
    limitsTable_->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    limitsTable_->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    copy_ = new QPushButton(tr("&Copy report"), this);
    copy_->setObjectName(QStringLiteral("copyReport"));
    save_ = new QPushButton(tr("&Save report..."), this);
    save_->setObjectName(QStringLiteral("saveReport"));
    connect(copy_, &QPushButton::clicked, this, &WiringCheckWindow::copyReport);
    connect(save_, &QPushButton::clicked, this, &WiringCheckWindow::askAndSaveReport);

    // The findings and limits scroll where the screen is short; the status
    // lines above them and the buttons below stay in sight.
    auto* sideContent = new QWidget;
    sideContent->setObjectName(QStringLiteral("wiringSideContent"));
    auto* sideLayout = new QVBoxLayout(sideContent);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(heading(tr("Findings"), QStringLiteral("findingsHeading"), sideContent));
    // Both lists have stretch 3 and so share spare height evenly, while the headings at stretch 0
    // keep their own.
    sideLayout->addWidget(findings_, 3);
    sideLayout->addWidget(heading(tr("Limits"), QStringLiteral("limitsHeading"), sideContent));
    sideLayout->addWidget(limitsTable_, 3);
    // Minimum heights follow the font: a line of 16 pixels gives 64 for the findings and 80 for
    // the limits. Below these the panel scrolls instead of squeezing the lists further.
    const int line = fontMetrics().height();
    findings_->setMinimumHeight(4 * line);
    limitsTable_->setMinimumHeight(5 * line);
    auto* sideScroll = new QScrollArea(this);
    sideScroll->setObjectName(QStringLiteral("wiringSideScroll"));
    sideScroll->setAccessibleName(tr("Findings and limits"));
    // Without this the content would keep its own size and not grow with the area.
    sideScroll->setWidgetResizable(true);
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setWidget(sideContent);

    auto* right = new QWidget(this);
    right->setObjectName(QStringLiteral("wiringSidePanel"));
    right->setAccessibleName(tr("Findings and limits"));
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The wrapped lines stay outside: text that wraps would make the scroll
    // area size its content to the preferred heights, scrolling where the
    // minimum heights fit.
    rightLayout->addWidget(status_);
    rightLayout->addWidget(drift_);
    rightLayout->addWidget(conventions_);
    // The only widget here with a stretch, so it takes the height that the lines above and the
    // buttons leave.
    rightLayout->addWidget(sideScroll, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(copy_);
    buttons->addWidget(save_);
    rightLayout->addLayout(buttons);

    auto* split = new QSplitter(this);
    split->setObjectName(QStringLiteral("wiringSplitter"));
    split->setAccessibleName(tr("Phasor diagram and findings"));
    split->addWidget(diagram_);
    split->addWidget(right);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(split);
    resize(980, 720);
    // There is no assessment yet, so both buttons start disabled.
    refreshButtons();
}

// Called for each pass that ends, and once with the last good pass when the window opens between
// passes. A pass with measurements replaces the assessment and refills the view; one without
// changes only the status and drift lines.
void WiringCheckWindow::showPass(const MeterValues& pass) {
    const QDateTime now = now_();
    if (!pass.pollBlock) {
        // Nothing of this pass is judged: the view says whose values it shows.
        if (!assessment_) {
            status_->setText(tr("The pass at %1 brought no measurements.")
                                 .arg(now.toString(QStringLiteral("HH:mm:ss"))));
            return;
        }
        const QString last = assessment_->pcTime.toString(QStringLiteral("HH:mm:ss"));
        status_->setText(tr("The pass at %1 brought no measurements; shown: the pass at %2, "
                            "stale since then.")
                             .arg(now.toString(QStringLiteral("HH:mm:ss")), last));
        // Made from the kept assessment, not from the label's present text, so several failed
        // passes in a row do not pile up stale notes.
        drift_->setText(staleClockDriftLine(
            clockDriftLine(assessment_->drift, limits_[Limit::ClockDrift]), assessment_->pcTime));
        drift_->setStyleSheet(QStringLiteral("color: #707070"));
        return;
    }
    // The meter's clock against the PC's when its reply came, not at the
    // pass's end: a pass held up by retries or a dialog would skew it.
    const QDateTime atReply = pass.clockReplyAgeMs > 0 ? now.addMSecs(-pass.clockReplyAgeMs) : now;
    // A reply 3000 ms old in a pass handled at 12:00:10 is judged against 12:00:07; with an age of
    // 0 the time stays 12:00:10.
    assessment_ = assessWiring(pass, limits_, atReply);
    const WiringAssessment& a = *assessment_;
    // The diagram gets the angle convention the assessment settled on, which is also the one named
    // in the line below it.
    diagram_->setDiagram(phasorDiagram(a.values, a.angles.convention));
    conventions_->setText(tr("Angles read %1. Total kVA: %2.")
                              .arg(angleConventionText(a.angles), kvaSumText(a.kvaSum)));

    // Each comparison adds 0 or 1. Findings of severity Info are in neither count, so zero faults
    // and zero warnings can stand above a list that is not empty.
    int faults = 0, warnings = 0;
    // Also deletes the earlier pass's items, so no pointer to one may be kept across passes.
    findings_->clear();
    for (const Finding& f : a.findings) {
        faults += f.severity == Severity::Fault;
        warnings += f.severity == Severity::Warning;
        auto* item =
            new QListWidgetItem(severityIcon(style(), f.severity),
                                f.text + (f.numbers.isEmpty() ? QString() : u'\n' + f.numbers));
        // The code lets a row be recognised without reading its text.
        item->setData(Qt::UserRole, f.code);
        // On screen only the icon tells the severity, so the spoken text starts with it in words.
        item->setData(Qt::AccessibleTextRole,
                      severityText(f.severity) + QStringLiteral(": ") + f.text + u' ' + f.numbers);
        item->setToolTip(f.numbers);
        findings_->addItem(item);
    }
    if (a.findings.isEmpty()) {
        // A line of its own tells a pass without findings from no pass at all. Its empty code
        // marks it as not being a finding.
        auto* item = new QListWidgetItem(tr("None: the wiring and the values agree."));
        item->setData(Qt::UserRole, QString());
        findings_->addItem(item);
    }
    // The first call fills %1 and %2 together; each later one fills the lowest number left, so
    // their order matters: 2 faults and 1 warning read `2 fault(s), 1 warning(s)`.
    status_->setText(tr("Meter %1, pass at %2: %3 fault(s), %4 warning(s)%5.")
                         .arg(a.values.serial, now.toString(QStringLiteral("HH:mm:ss")))
                         .arg(faults)
                         .arg(warnings)
                         .arg(pass.complete ? QString() : tr(" (some reads of this pass failed)")));

    drift_->setText(clockDriftLine(a.drift, limits_[Limit::ClockDrift]));
    // A drift that could not be worked out is marked like one over the limit. Setting the empty
    // style otherwise also removes the grey of a stale pass.
    drift_->setStyleSheet(!a.drift || a.drift->warning
                              ? QStringLiteral("color: #b00000; font-weight: bold")
                              : QString());
    refreshButtons();
}

// assessment_ is never cleared, so the buttons stay enabled after the first pass with
// measurements.
void WiringCheckWindow::refreshButtons() {
    copy_->setEnabled(assessment_.has_value());
    save_->setEnabled(assessment_.has_value());
}

void WiringCheckWindow::copyReport() {
    if (!assessment_) return;
    // Carries both forms, so the program pasted into can take the one it supports.
    auto* mime = new QMimeData;
    mime->setText(wiringReportText(*assessment_));
    mime->setHtml(wiringReportHtml(*assessment_));
    // The clipboard takes ownership of `mime`, so it is not deleted here.
    QApplication::clipboard()->setMimeData(mime);
    status_->setText(tr("The report is on the clipboard (text and HTML)."));
}

// Shows no message itself: each failure fills `error` and returns false, and the caller tells the
// user.
bool WiringCheckWindow::saveReport(const QString& path, QString& error) const {
    if (!assessment_) {
        error = tr("There is no pass to report yet.");
        return false;
    }
    // The suffix alone picks the format: `a.HTM` is written as HTML, while `a.txt`, `a.log` and a
    // bare `a` are written as text.
    const QString suffix = QFileInfo(path).suffix().toLower();
    const bool html = suffix == QStringLiteral("html") || suffix == QStringLiteral("htm");
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed save leaves
    // an existing report whole.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        error = tr("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    const QString body = html ? wiringReportHtml(*assessment_) : wiringReportText(*assessment_);
    file.write(body.toUtf8());
    // commit also fails when an earlier write did, so this one test covers both steps.
    if (!file.commit()) {
        error = tr("Cannot write %1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

void WiringCheckWindow::askAndSaveReport() {
    if (!assessment_) return;
    // Spaces around the serial are trimmed off, and the time goes down to the second so that
    // reports of different passes get different names.
    const QString suggested =
        QStringLiteral("wiring-%1-%2.html")
            .arg(assessment_->values.serial.trimmed(),
                 assessment_->pcTime.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    askSaveFile(this, tr("Save report"), suggested, tr("HTML report (*.html);;Text report (*.txt)"),
                [this](const QString& path, const QString& filter) {
                    QString target = path;
                    // A name without a suffix gets one from the chosen filter, because saveReport
                    // goes by the suffix: `site` becomes `site.txt` under the text filter and
                    // `site.html` otherwise. A suffix typed by hand wins over the filter.
                    if (QFileInfo(target).suffix().isEmpty())
                        target += filter.contains(QStringLiteral("*.txt"))
                                      ? QStringLiteral(".txt")
                                      : QStringLiteral(".html");
                    QString error;
                    if (!saveReport(target, error)) {
                        auto* box = new QMessageBox(QMessageBox::Warning, tr("Save report"), error,
                                                    QMessageBox::Ok, this);
                        // open() returns at once, so the box has to outlive this callback; it
                        // deletes itself when closed.
                        box->setAttribute(Qt::WA_DeleteOnClose);
                        box->open();
                        return;
                    }
                    // Stands until the next pass writes the status line again.
                    status_->setText(
                        tr("The report is saved in %1.").arg(QDir::toNativeSeparators(target)));
                });
}

} // namespace kv
