#pragma once

#include "fake_serial_port.h"
#include "form_controls.h"
#include "recording_presenter.h"
#include "ui/main_form.h"
#include "ui/main_window.h"

#include <QComboBox>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

namespace kvtest {

// A main window over the scripted port, the virtual clock and recorded boxes.
struct MainFormRig {
    VirtualClock clock;
    VirtualPump pump{clock};
    FakeSerialPort port{clock};
    RecordingPresenter messages;
    QTemporaryDir dir; // the program's folder: downloads go into its "LP Data"
    std::unique_ptr<kv::MainForm> form = std::make_unique<kv::MainForm>(
        kv::MainForm::Services{port, clock, pump, messages, {}, dir.path()});

    // The control named `name` in the design, e.g. "txt_kWh(5)".
    template <class W = QWidget> W* control(const QString& name) const {
        return kvtest::control<W>(*form, name);
    }
};

// The main window (menus, status bar, added windows) over the same stack.
struct MainWindowRig {
    VirtualClock clock;
    VirtualPump pump{clock};
    FakeSerialPort port{clock};
    RecordingPresenter messages;
    kv::MainWindow window{kv::MainForm::Services{port, clock, pump, messages}};
};

// The entry texts of a list, in order.
inline QStringList entries(const QComboBox* list) {
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->itemText(i);
    return out;
}

} // namespace kvtest
