#pragma once

#include <QUrl>
#include <QWidget>
#include <functional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QTimer;

namespace kv {

class DiagnosticsHub;
class ElidedLabel;
struct LoggedMessage;

// The status bar's parts, each a widget whose text screen readers read:
// the link (device, baud, stop bits, address, on/off line), live counters,
// the stale note, the last message with its time, and after a download the
// file written with a button that opens its folder.
class DiagnosticsStatusBar final : public QWidget {
    Q_OBJECT
  public:
    explicit DiagnosticsStatusBar(DiagnosticsHub& hub, QWidget* parent = nullptr);

    QLabel* linkLabel() const;
    QLabel* countersLabel() const;
    QLabel* staleLabel() const { return stale_; }
    QLabel* messageLabel() const;
    QLabel* downloadLabel() const;
    QPushButton* openFolderButton() const { return openFolder_; }
    // How the folder is opened; QDesktopServices::openUrl unless set.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { openUrl_ = std::move(opener); }
    // Puts another part into the row beside the counters (MainWindow's
    // addStatusWidget ends here once the bar is installed).
    void addPart(QWidget* part, int stretch = 0);
    // Shows a note in the message part with the time, as a message would be.
    void showNote(const QString& text);
    // Reads the link state and the counters again (a timer does this twice a second).
    void refresh();

  private:
    void showMessage(const LoggedMessage& message);
    void showDownload(const QString& path, int first, int last);
    void showStale();

    DiagnosticsHub& hub_;
    QLabel* stale_;
    ElidedLabel *link_, *counters_, *message_, *download_;
    QPushButton* openFolder_;
    QTimer* timer_;
    QHBoxLayout* parts_;
    QString downloadFolder_;
    int rowHeight_ = 0;
    std::function<bool(const QUrl&)> openUrl_;
};

} // namespace kv
