#pragma once

#include "ui/main_form.h"

#include <QMainWindow>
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
    void showToolWindow(const QString& name, const std::function<QWidget*()>& make);
    // Puts `widget` into the status bar, right of what is there, for good
    // (the bar takes it over). Give it an objectName and an accessible text.
    void addStatusWidget(QWidget* widget, int stretch = 0);

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    MainForm* form_;
    QMenu *view_{}, *port_{}, *tools_{}, *help_{};
};

// Installs every added window and menu entry on `window` (one line per feature).
void installWindowFeatures(MainWindow& window);

} // namespace kv
