// Every setting command names its button and input controls by their design
// names; a name the window does not have would make the command send nothing.
#include "main_form_rig.h"
#include "settings/setting_commands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kv;

class TestSettingCommandControls : public QObject {
    Q_OBJECT
  private slots:
    void everyNameIsAControl();
};

namespace {
QString nameOf(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
} // namespace

void TestSettingCommandControls::everyNameIsAControl() {
    kvtest::MainFormRig rig;
    for (const SettingCommand& c : settingCommands()) {
        const QString writer = nameOf(c.writer);
        QVERIFY2(rig.control<QPushButton>(nameOf(c.button)), qPrintable(writer));
        for (const InputControl& input : c.inputs) {
            if (input.name.empty()) continue;
            for (int i = 0; i < input.count; ++i) {
                const QLatin1String array(input.name.data(), qsizetype(input.name.size()));
                const QString name = input.count > 1 ? designName(array, i) : QString(array);
                QWidget* w = rig.control(name);
                QVERIFY2(w, qPrintable(writer + ": no control " + name));
                QVERIFY2(qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w),
                         qPrintable(writer + ": " + name + " is neither a list nor a box"));
            }
        }
    }
}

QTEST_MAIN(TestSettingCommandControls)
#include "tst_setting_command_controls.moc"
