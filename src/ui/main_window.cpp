#include "ui/main_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QDialog>
#include <QLayout>
#include <QMenuBar>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QVBoxLayout>
#include <algorithm>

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
    fitToScreen(*window);
    window->raise();
    window->activateWindow();
}

void MainWindow::fitToScreen(QWidget& window) {
    QScreen* screen = this->screen() ? this->screen() : window.screen();
    if (!screen) return;
    const QRect free = screen->availableGeometry();
    const QSize frame = window.frameGeometry().size() - window.size();
    const QSize room = free.size() - frame;
    // Content that cannot be made that small scrolls: its widgets move
    // into a scroll area, and keep their own sizes there.
    if (QLayout* inside = window.layout();
        inside &&
        !window.findChild<QScrollArea*>(QStringLiteral("toolWindowScroll"),
                                        Qt::FindDirectChildrenOnly) &&
        (window.minimumSizeHint().width() > room.width() ||
         window.minimumSizeHint().height() > room.height())) {
        auto* content = new QWidget;
        content->setObjectName(QStringLiteral("toolWindowContent"));
        content->setLayout(inside); // takes the layout and its widgets from the window
        auto* scroll = new QScrollArea(&window);
        scroll->setObjectName(QStringLiteral("toolWindowScroll"));
        scroll->setAccessibleName(window.accessibleName());
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidget(content);
        auto* holder = new QVBoxLayout(&window);
        holder->setContentsMargins(0, 0, 0, 0);
        holder->addWidget(scroll);
        window.setMinimumSize(0, 0);
        scroll->show();
    }
    window.resize(window.size().boundedTo(room));
    // Whole on the free area: moved in from an edge it went past.
    QRect at = window.frameGeometry();
    at.moveRight(std::min(at.right(), free.right()));
    at.moveBottom(std::min(at.bottom(), free.bottom()));
    at.moveLeft(std::max(at.left(), free.left()));
    at.moveTop(std::max(at.top(), free.top()));
    window.move(at.topLeft());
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
