#include "ui/qt_message_presenter.h"

#include "ui/dialog_clr_kwh.h"

#include <QLabel>
#include <QMessageBox>

namespace kv {

namespace {
// Shown as exec() would show it (modal to the whole program's input), but
// the caller's event loop keeps running: the poll timer goes on ticking.
void showModal(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::ApplicationModal);
    dialog->show();
}
} // namespace

void QtMessagePresenter::error(QWidget* parent, const QString& text, const QString& detail) {
    auto* box = new QMessageBox(QMessageBox::Critical, QStringLiteral("Error"), text,
                                QMessageBox::Ok, parent);
    if (!detail.isEmpty()) box->setInformativeText(detail);
    showModal(box);
}

void QtMessagePresenter::question(QWidget* parent, const QString& title, const QString& text,
                                  Answer answered) {
    auto* box = new QMessageBox(QMessageBox::NoIcon, title, text,
                                QMessageBox::Yes | QMessageBox::No, parent);
    QObject::connect(box, &QDialog::finished, box, [box, answered = std::move(answered)] {
        if (answered) answered(box->standardButton(box->clickedButton()) == QMessageBox::Yes);
    });
    showModal(box);
}

void QtMessagePresenter::confirm(QWidget* parent, const QString& question, Answer answered) {
    // A fresh dialog for every question, so no earlier answer carries over.
    auto* dialog = new Dialog_Clr_kWh(parent);
    dialog->Label1->setText(question);
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answered = std::move(answered)] {
        if (answered) answered(dialog->Confirm_OK);
    });
    showModal(dialog);
}

} // namespace kv
