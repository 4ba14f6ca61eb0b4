#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

namespace kv {

// The YES/NO question asked before a command that destroys data in the meter.
class Dialog_Clr_kWh final : public QDialog {
    Q_OBJECT
  public:
    explicit Dialog_Clr_kWh(QWidget* owner = nullptr);

    // The answer: false at every load and after "NO" or the close box.
    bool Confirm_OK = false;

    QLabel* Label1;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void OKButton_Click();
    void CancelButton_Click();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace kv
