#include "recording_presenter.h"

namespace kvtest {

void RecordingPresenter::record(Shown s) {
    shown.push_back(std::move(s));
    if (onShow) onShow();
}

void RecordingPresenter::error(QWidget*, const QString& text, const QString& detail) {
    record({Kind::Error, QStringLiteral("Error"), text, detail});
}

bool RecordingPresenter::question(QWidget*, const QString& title, const QString& text) {
    record({Kind::Question, title, text, {}});
    return answer;
}

bool RecordingPresenter::confirm(QWidget*, const QString& question) {
    record({Kind::Confirm, {}, question, {}});
    return answer;
}

QStringList RecordingPresenter::texts() const {
    QStringList out;
    for (const Shown& s : shown)
        out << s.text;
    return out;
}

} // namespace kvtest
