#pragma once

#include "ui/main_form.h"

#include <QMainWindow>
#include <functional>
#include <memory>

class QMenu;

namespace kv {

// The program's top-level window: the designed form as the central widget,
// untouched, with a menu bar above it and a status bar below it that lead to
// the tool's added windows. The window grows by their height; nothing inside
// the form moves.
class MainWindow final : public QMainWindow {
    Q_OBJECT
  public:
    enum class Menu { View, Port, Tools, Help };

    explicit MainWindow(MainForm::Services services, QWidget* parent = nullptr);
    ~MainWindow() override;

    MainForm& form() { return *form_; }
    QMenu* menu(Menu which) const;
    // Adds an action with its keyboard shortcut to a menu; its objectName is
    // `name` so tests and the screenshot tool can trigger it.
    QAction* addMenuAction(Menu which, const QString& text, const QKeySequence& shortcut,
                           const QString& name);
    // Shows a window of the tool's own (created on first use by `make`),
    // raising it when it is already open.
    // Shows the window `name`, made by `make` the first time; it opens whole
    // on the screen's free area, its content in a scroll area when it cannot
    // be made small enough.
    void showToolWindow(const QString& name, const std::function<QWidget*()>& make);
    // Puts `widget` into the status bar for good (the bar takes it over):
    // into the row the status host keeps for added parts, or at the bar's
    // right end while there is no host. Give it an objectName and an
    // accessible name or text.
    void addStatusWidget(QWidget* widget, int stretch = 0);
    // The status bar's layout owner takes every later addStatusWidget.
    void setStatusHost(std::function<void(QWidget*, int stretch)> host) {
        statusHost_ = std::move(host);
    }

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void fitToScreen(QWidget& window);

  private:
    MainForm* form_;
    QMenu *view_{}, *port_{}, *tools_{}, *help_{};
    std::function<void(QWidget*, int)> statusHost_;
};

// Installs every added window and menu entry on `window` (one line per feature).
void installWindowFeatures(MainWindow& window);

} // namespace kv
