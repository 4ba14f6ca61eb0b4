#pragma once

#include "diagnostics/message_kind.h"
#include "ui/message_presenter.h"

#include <functional>

namespace kv {

// Passes every box on to the real presenter unchanged, and tells `heard` its
// text and kind first, while the box is on show. Errors with a detail (why a
// port did not open) are port messages, other errors and the confirmations
// input checks; Read and Save names its own boxes' kind.
class MessageTap final : public MessagePresenter {
  public:
    using Heard = std::function<void(const QString& text, MessageKind kind)>;
    MessageTap(MessagePresenter& inner, Heard heard) : inner_(inner), heard_(std::move(heard)) {}

    void error(QWidget* parent, const QString& text, const QString& detail = {}) override {
        errorAs(detail.isEmpty() ? MessageKind::InputCheck : MessageKind::Port, parent, text,
                detail);
    }
    void question(QWidget* parent, const QString& title, const QString& text,
                  Answer answered) override {
        questionAs(MessageKind::Download, parent, title, text, std::move(answered));
    }
    void confirm(QWidget* parent, const QString& question, Answer answered) override {
        heard_(question, MessageKind::InputCheck);
        inner_.confirm(parent, question, std::move(answered));
    }

    void errorOfKind(MessageKind kind, QWidget* parent, const QString& text,
                     const QString& detail = {}) override {
        errorAs(kind, parent, text, detail);
    }

    void errorAs(MessageKind kind, QWidget* parent, const QString& text,
                 const QString& detail = {}) {
        heard_(detail.isEmpty() ? text : text + u' ' + detail, kind);
        inner_.error(parent, text, detail);
    }
    void questionAs(MessageKind kind, QWidget* parent, const QString& title, const QString& text,
                    Answer answered) {
        heard_(text, kind);
        inner_.question(parent, title, text, std::move(answered));
    }

  private:
    MessagePresenter& inner_;
    Heard heard_;
};

} // namespace kv
