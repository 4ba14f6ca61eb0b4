#include "ui/diagnostics/diagnostics_status_bar.h"

#include "diagnostics/status_texts.h"
#include "ui/diagnostics/diagnostics_hub.h"
#include "ui/elided_label.h"
#include "ui/label_slot.h"
#include "ui/main_form.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTime>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace kv {

namespace {
QLabel* part(QLabel* label, const char* name, const QString& role) {
    label->setObjectName(QLatin1String(name));
    label->setAccessibleDescription(role);
    return label;
}
} // namespace

DiagnosticsStatusBar::DiagnosticsStatusBar(DiagnosticsHub& hub, QWidget* parent)
    : QWidget(parent), hub_(hub), stale_(part(new QLabel(this), "statusStale", tr("Shown values"))),
      link_(new ElidedLabel(Qt::ElideMiddle, this)),
      counters_(new ElidedLabel(Qt::ElideRight, this)),
      message_(new ElidedLabel(Qt::ElideRight, this)),
      download_(new ElidedLabel(Qt::ElideMiddle, this)),
      openFolder_(new QPushButton(tr("Open &folder"), this)), timer_(new QTimer(this)),
      openUrl_([](const QUrl& url) { return QDesktopServices::openUrl(url); }) {
    setObjectName(QStringLiteral("DiagnosticsStatusBar"));
    setAccessibleName(tr("Link and messages"));
    part(link_, "statusLink", tr("Link"));
    part(counters_, "statusCounters", tr("Link counters"));
    part(message_, "statusMessage", tr("Last message"));
    part(download_, "statusDownload", tr("Last download"));
    openFolder_->setObjectName(QStringLiteral("statusOpenFolder"));
    openFolder_->setAccessibleName(tr("Open the download's folder"));
    openFolder_->setFlat(true);
    openFolder_->hide();
    download_->hide();
    stale_->setStyleSheet(QStringLiteral("color: #a00000;"));

    // Three rows: the link, and the last download with the stale mark; the
    // counters and the parts others add; the last message across the bar.
    // The link and the counters get the room their whole texts need (the
    // download's path gives way, elided in the middle, whole on hover and
    // in the message history). Each row is one line of text tall, and the
    // flat buttons a download shows are no taller, so that they do not make
    // the window taller (nor a small screen's window taller from the start).
    const int rowHeight = rowHeight_ = fontMetrics().height() + 4;
    openFolder_->setFixedHeight(rowHeight);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    top->addWidget(link_);
    top->addWidget(download_, 1);
    top->addWidget(openFolder_);
    top->addWidget(stale_);
    auto* middle = new QHBoxLayout;
    middle->setSpacing(8);
    // The counters change twice a second and the message with every message:
    // their new texts repaint them alone.
    middle->addWidget(new LabelSlot(counters_, this), 1);
    parts_ = new QHBoxLayout;
    parts_->setSpacing(8);
    middle->addLayout(parts_);
    counters_->setMinimumWidth(fontMetrics().horizontalAdvance(
        linkCountersText(999999, 999'900'000, 9999) + QStringLiteral("  ")));
    auto* rows = new QVBoxLayout(this);
    rows->setContentsMargins(2, 0, 2, 0);
    rows->setSpacing(0);
    for (QLayout* row : std::initializer_list<QLayout*>{top, middle}) {
        auto* holder = new QWidget(this);
        holder->setMinimumHeight(rowHeight);
        row->setContentsMargins(0, 0, 0, 0);
        holder->setLayout(row);
        rows->addWidget(holder);
    }
    rows->addWidget(new LabelSlot(message_, this));

    connect(&hub, &DiagnosticsHub::messageAdded, this,
            [this](const LoggedMessage& m) { showMessage(m); });
    connect(&hub, &DiagnosticsHub::newestMessageReplaced, this,
            [this](const LoggedMessage& m) { showMessage(m); });
    connect(&hub, &DiagnosticsHub::staleChanged, this, &DiagnosticsStatusBar::showStale);
    connect(&hub, &DiagnosticsHub::passEnded, this, &DiagnosticsStatusBar::refresh);
    connect(&hub.form(), &MainForm::lpDownloadFinished, this, &DiagnosticsStatusBar::showDownload);
    connect(openFolder_, &QPushButton::clicked, this,
            [this] { openUrl_(QUrl::fromLocalFile(downloadFolder_)); });
    connect(timer_, &QTimer::timeout, this, &DiagnosticsStatusBar::refresh);
    timer_->start(500);
    message_->setFullText(tr("No messages"));
    refresh();
    showStale();
}

void DiagnosticsStatusBar::addPart(QWidget* part, int stretch) {
    part->setMaximumHeight(rowHeight_);
    // Each part comes to the left of those before it: a part whose text
    // grows (the clock drift) moves none of the earlier ones ("Show chart").
    parts_->insertWidget(0, part, stretch);
}

QLabel* DiagnosticsStatusBar::linkLabel() const {
    return link_;
}

QLabel* DiagnosticsStatusBar::countersLabel() const {
    return counters_;
}

QLabel* DiagnosticsStatusBar::messageLabel() const {
    return message_;
}

QLabel* DiagnosticsStatusBar::downloadLabel() const {
    return download_;
}

void DiagnosticsStatusBar::refresh() {
    MainForm& form = hub_.form();
    const QString link = linkSummaryText(form.port().deviceName(), form.port().settings(),
                                         form.meterAddress(), form.isOnLine());
    if (link != link_->text()) {
        // Whole where the bar has room; a long device path is elided.
        link_->setMinimumWidth(std::min(fontMetrics().horizontalAdvance(link + u' '), 520));
        link_->setFullText(link);
    }
    LinkRecorder& rec = hub_.recorder();
    LinkStatistics& stats = rec.statistics();
    const std::int64_t now = rec.nowUs();
    const std::int64_t good = stats.lastGoodReplyUs();
    counters_->setFullText(linkCountersText(stats.passes(), good < 0 ? -1 : now - good,
                                            stats.errorsInLastMinute(now)));
}

void DiagnosticsStatusBar::showMessage(const LoggedMessage& m) {
    message_->setFullText(m.at.toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" · ") +
                          messageKindName(m.kind) + QStringLiteral(" · ") + m.text);
}

void DiagnosticsStatusBar::showNote(const QString& text) {
    message_->setFullText(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
                          QStringLiteral(" · ") + text);
}

void DiagnosticsStatusBar::showDownload(const QString& path, int first, int last) {
    const QFileInfo file(path);
    downloadFolder_ = file.absolutePath();
    const QString text = tr("Saved %1 intervals (%2 to %3) to %4")
                             .arg(last - first + 1)
                             .arg(first)
                             .arg(last)
                             .arg(QDir::toNativeSeparators(file.absoluteFilePath()));
    download_->setFullText(text);
    download_->show();
    openFolder_->show();
    // The whole path, where it can be read and copied.
    hub_.addMessage(text, MessageKind::Download);
}

void DiagnosticsStatusBar::showStale() {
    const QDateTime since = hub_.staleSince();
    stale_->setText(since.isValid()
                        ? tr("stale since %1").arg(since.toString(QStringLiteral("hh:mm:ss")))
                        : QString());
}

} // namespace kv
