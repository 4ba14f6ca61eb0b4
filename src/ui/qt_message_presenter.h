#pragma once

#include "ui/message_presenter.h"

namespace kv {

// The real boxes: QMessageBox and Dialog_Clr_kWh, modal to their parent.
class QtMessagePresenter final : public MessagePresenter {
  public:
    void error(QWidget* parent, const QString& text, const QString& detail = {}) override;
    bool question(QWidget* parent, const QString& title, const QString& text) override;
    bool confirm(QWidget* parent, const QString& question) override;
};

} // namespace kv
