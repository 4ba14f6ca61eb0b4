#include "ui/qt_message_presenter.h"

#include "ui/dialog_clr_kwh.h"

#include <QLabel>
#include <QMessageBox>

namespace kv {

void QtMessagePresenter::error(QWidget* parent, const QString& text, const QString& detail) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Error"), text, QMessageBox::Ok, parent);
    if (!detail.isEmpty()) box.setInformativeText(detail);
    box.exec();
}

bool QtMessagePresenter::question(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Yes | QMessageBox::No, parent);
    return box.exec() == QMessageBox::Yes;
}

bool QtMessagePresenter::confirm(QWidget* parent, const QString& question) {
    // A fresh dialog for every question, so no earlier answer carries over.
    Dialog_Clr_kWh dialog(parent);
    dialog.Label1->setText(question);
    dialog.exec();
    return dialog.Confirm_OK;
}

} // namespace kv
