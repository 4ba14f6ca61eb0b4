#pragma once

#include "ui/message_presenter.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace kvtest {

// Answers every box at once and remembers what it was asked.
class RecordingPresenter final : public kv::MessagePresenter {
  public:
    enum class Kind { Error, Question, Confirm };
    struct Shown {
        Kind kind;
        QString title;
        QString text;
        QString detail;
    };

    void error(QWidget* parent, const QString& text, const QString& detail = {}) override;
    void question(QWidget* parent, const QString& title, const QString& text,
                  Answer answered) override;
    void confirm(QWidget* parent, const QString& question, Answer answered) override;

    // The texts shown, in order.
    QStringList texts() const;

    std::vector<Shown> shown;
    bool answer = false;          // for questions and confirmations
    std::function<void()> onShow; // runs while the box would be open

  private:
    void record(Shown s);
};

} // namespace kvtest
