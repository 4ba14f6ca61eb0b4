#include "ui/dialog_clr_kwh.h"

#include "ui/twips.h"

#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>

namespace kv {

namespace {
QPushButton* dialogButton(QWidget* parent, const char* name, const char* text, QRect where) {
    auto* b = new QPushButton(QString::fromLatin1(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setGeometry(where);
    // Enter is handled by the dialog itself (the focused button), never a default.
    b->setAutoDefault(false);
    b->setDefault(false);
    return b;
}
} // namespace

Dialog_Clr_kWh::Dialog_Clr_kWh(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Dialog_Clr_kWh"));
    setWindowTitle(QString());
    setModal(true);
    setFixedSize(twipsRect(0, 0, 4305, 1830).size());

    Label1 = new QLabel(QStringLiteral("Clear All Accumulation Value?"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(twipsRect(120, 360, 4095, 735));
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(true);
    QFont big = Label1->font();
    big.setPointSize(14);
    big.setBold(true);
    Label1->setFont(big);
    QPalette red = Label1->palette();
    red.setColor(QPalette::WindowText, QColor(255, 0, 0));
    Label1->setPalette(red);

    OKButton = dialogButton(this, "OKButton", "YES", twipsRect(360, 1320, 1600, 400));
    CancelButton = dialogButton(this, "CancelButton", "NO", twipsRect(2280, 1320, 1600, 400));
    setTabOrder(OKButton, CancelButton);

    connect(OKButton, &QPushButton::clicked, this, &Dialog_Clr_kWh::OKButton_Click);
    connect(CancelButton, &QPushButton::clicked, this, &Dialog_Clr_kWh::CancelButton_Click);
}

void Dialog_Clr_kWh::OKButton_Click() {
    Confirm_OK = true;
    accept();
}

void Dialog_Clr_kWh::CancelButton_Click() {
    Confirm_OK = false;
    reject();
}

void Dialog_Clr_kWh::showEvent(QShowEvent* event) {
    // An empty title is filled in with the program's name by Qt before the
    // window system sees it (X11 _NET_WM_NAME, the Windows caption); a blank
    // keeps the title bar empty. The widget's own title stays empty.
    if (QWindow* window = windowHandle()) window->setTitle(QStringLiteral(" "));
    QDialog::showEvent(event);
    OKButton->setFocus(Qt::TabFocusReason);
}

void Dialog_Clr_kWh::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (auto* focused = qobject_cast<QPushButton*>(focusWidget())) focused->click();
        event->accept();
        return;
    case Qt::Key_Escape:
        event->accept(); // not bound: only the buttons and the close box answer
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

} // namespace kv
