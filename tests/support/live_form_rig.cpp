/*
 * Runs the real window against the simulated meter and watches it from a timer. start() brings up
 * the meter first, then builds the window and the sampler that fills shown and offLineEpisodes;
 * shownWereServed() later checks those samples against the meter's wire log.
 */
#include "live_form_rig.h"
#include "form_controls.h"

#include "ui/lockable_combo_box.h"

#include <QFile>
#include <QLineEdit>
#include <QLocale>

namespace kvtest {

LiveFormRig::~LiveFormRig() {
    // The sampler reads through form, so it stops before the window goes; the meter outlives the
    // window that talks to it.
    sampler_.stop();
    form.reset();
    sim.stop();
}

bool LiveFormRig::start(const QStringList& simArgs) {
    if (!sim.startAsPort3(simArgs)) return false;
    form = std::make_unique<kv::MainForm>(
        kv::MainForm::Services{port, clock, pump, messages, {}, extras_.programDir, extras_.files});
    QObject::connect(kvtest::control<QLineEdit>(*form, "Text6"), &QLineEdit::textChanged,
                     form.get(), [this](const QString& t) {
                         if (!t.isEmpty()) text6 << t;
                     });
    // The texts the window is built with are no measurement.
    const QString built = shownMeasurements(*form);
    QObject::connect(&sampler_, &QTimer::timeout, form.get(), [this, built] {
        if (const QString s = shownMeasurements(*form); !s.isEmpty() && s != built) shown.insert(s);
        // Counted on the change seen between two samples: a drop that is over within 50 ms can go
        // unseen.
        if (wasOnLine_ && !form->isOnLine()) ++offLineEpisodes;
        wasOnLine_ = form->isOnLine();
    });
    sampler_.start(50);
    return kvtest::control<kv::LockableComboBox>(*form, "Combo_CommPort")->currentText() ==
           QLatin1String("3");
}

bool LiveFormRig::control(const QString& lines) {
    return sim.control(lines.toUtf8() + '\n');
}

bool LiveFormRig::shownWereServed(QString& firstStranger) const {
    const QSet<QString> served =
        servedMeasurements(wireLog(), static_cast<quint8>(form->meterAddress()),
                           QLocale::system().decimalPoint().at(0));
    for (const QString& s : shown)
        if (!served.contains(s)) {
            firstStranger = s;
            return false;
        }
    return true;
}

} // namespace kvtest
