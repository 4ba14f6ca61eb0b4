#pragma once

#include "ui/message_presenter.h"

namespace kv {

// The real boxes: QMessageBox and Dialog_Clr_kWh, modal to the operator's
// input, shown without an event loop of their own.
class QtMessagePresenter final : public MessagePresenter {
  public:
    void error(QWidget* parent, const QString& text, const QString& detail = {}) override;
    void question(QWidget* parent, const QString& title, const QString& text,
                  Answer answered) override;
    void confirm(QWidget* parent, const QString& question, Answer answered) override;
};

} // namespace kv
