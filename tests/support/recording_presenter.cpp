/*
 * Records each box and answers it in the same call, so code under test never waits for a user.
 */
#include "recording_presenter.h"

namespace kvtest {

void RecordingPresenter::record(Shown s) {
    shown.push_back(std::move(s));
    if (onShow) onShow();
}

void RecordingPresenter::error(QWidget*, const QString& text, const QString& detail) {
    record({Kind::Error, QStringLiteral("Error"), text, detail});
}

void RecordingPresenter::question(QWidget*, const QString& title, const QString& text,
                                  Answer answered) {
    // onShow runs inside record(), before answer is read, so a hook can still choose the reply to
    // this very box.
    record({Kind::Question, title, text, {}});
    if (answered) answered(answer);
}

void RecordingPresenter::confirm(QWidget*, const QString& question, Answer answered) {
    record({Kind::Confirm, {}, question, {}});
    if (answered) answered(answer);
}

QStringList RecordingPresenter::texts() const {
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace kvtest
