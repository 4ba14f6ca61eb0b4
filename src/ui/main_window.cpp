#include "ui/main_window.h"

#include <QCloseEvent>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>

namespace kv {

MainWindow::MainWindow(MainForm::Services services, QWidget* parent)
    : QMainWindow(parent), form_(new MainForm(std::move(services), this)) {
    setObjectName(QStringLiteral("MainWindow"));
    setWindowTitle(form_->windowTitle());
    setCentralWidget(form_);
    const auto addMenu = [this](const QString& title, const char* name) {
        QMenu* m = menuBar()->addMenu(title);
        m->setObjectName(QLatin1String(name));
        return m;
    };
    view_ = addMenu(tr("&View"), "ViewMenu");
    port_ = addMenu(tr("&Port"), "PortMenu");
    tools_ = addMenu(tr("&Tools"), "ToolsMenu");
    help_ = addMenu(tr("&Help"), "HelpMenu");
    menuBar()->setAccessibleName(tr("Menu bar"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->setAccessibleName(tr("Status bar"));
    statusBar()->setSizeGripEnabled(false);
    installWindowFeatures(*this);
    // Menus that nothing filled stay out of the way.
    for (QMenu* m : {view_, port_, tools_, help_})
        m->menuAction()->setVisible(!m->actions().isEmpty());
    // The form keeps its designed size; the window wraps it exactly.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

MainWindow::~MainWindow() = default;

QMenu* MainWindow::menu(Menu which) const {
    switch (which) {
    case Menu::View:
        return view_;
    case Menu::Port:
        return port_;
    case Menu::Tools:
        return tools_;
    case Menu::Help:
        return help_;
    }
    return help_;
}

QAction* MainWindow::addMenuAction(Menu which, const QString& text, const QKeySequence& shortcut,
                                   const QString& name) {
    QMenu* m = menu(which);
    QAction* action = m->addAction(text);
    action->setObjectName(name);
    action->setShortcut(shortcut);
    // From every window of the program, not the main one alone: the added
    // windows use no Ctrl+Shift keys of their own.
    action->setShortcutContext(Qt::ApplicationShortcut);
    m->menuAction()->setVisible(true);
    return action;
}

void MainWindow::showToolWindow(const QString& name, const std::function<QWidget*()>& make) {
    auto* window = findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!window) {
        window = make();
        window->setObjectName(name);
        window->setParent(this, Qt::Window);
        // Escape closes it, as it closes a dialog (a dialog does so itself).
        if (!qobject_cast<QDialog*>(window)) {
            auto* close = new QAction(window);
            close->setShortcut(QKeySequence(Qt::Key_Escape));
            close->setShortcutContext(Qt::WindowShortcut);
            window->addAction(close);
            connect(close, &QAction::triggered, window, &QWidget::close);
        }
    }
    window->show();
    window->raise();
    window->activateWindow();
}

void MainWindow::addStatusWidget(QWidget* widget, int stretch) {
    if (statusHost_)
        statusHost_(widget, stretch);
    else
        statusBar()->addPermanentWidget(widget, stretch);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The form stops its timers, leaves the line and ends the program.
    form_->close();
    event->accept();
}

} // namespace kv
