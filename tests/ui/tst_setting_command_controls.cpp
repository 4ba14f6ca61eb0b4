// Every setting command names its button and input controls by their design
// names; a name the window does not have would make the command send nothing.
#include "main_form_rig.h"
#include "settings/setting_commands.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

using namespace kv;

// Checks the table of setting commands against a real main form. One test walks settingCommands()
// and looks up each button and input control by name. The other is driven by rows: each hands a
// command and its values to showInputs, then compares the control reported as lacking and the text
// a chosen control ends up with. Each row builds its own rig, so no row sees values left by
// another.
class TestSettingCommandControls : public QObject {
    Q_OBJECT
  private slots:
    void everyNameIsAControl();
    void showInputsPutsValuesIntoTheControls_data();
    void showInputsPutsValuesIntoTheControls();
};

namespace {
// The length is passed along because a string_view need not end in a null character.
QString nameOf(std::string_view name) {
    return QString::fromLatin1(name.data(), qsizetype(name.size()));
}
} // namespace

void TestSettingCommandControls::everyNameIsAControl() {
    kvtest::MainFormRig rig;
    for (const SettingCommand& c : settingCommands()) {
        const QString writer = nameOf(c.writer);
        // QVERIFY2 leaves the function on failure, so the first bad name ends the walk; the
        // writer's name in the message tells which command it was.
        QVERIFY2(rig.control<QPushButton>(nameOf(c.button)), qPrintable(writer));
        for (const InputControl& input : c.inputs) {
            if (input.name.empty()) continue;
            for (int i = 0; i < input.count; ++i) {
                const QLatin1String array(input.name.data(), qsizetype(input.name.size()));
                // A count above 1 means a control array: with count 3 the names come from
                // designName(array, 0) to designName(array, 2). A single control goes by its plain
                // name.
                const QString name = input.count > 1 ? designName(array, i) : QString(array);
                QWidget* w = rig.control(name);
                QVERIFY2(w, qPrintable(writer + ": no control " + name));
                QVERIFY2(qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w),
                         qPrintable(writer + ": " + name + " is neither a list nor a box"));
            }
        }
    }
}

// Must stand at global scope and ahead of the first addColumn or QFETCH that uses these types.
Q_DECLARE_METATYPE(kv::PendingCommand)
Q_DECLARE_METATYPE(kv::SettingInputs)

void TestSettingCommandControls::showInputsPutsValuesIntoTheControls_data() {
    QTest::addColumn<PendingCommand>("command");
    QTest::addColumn<SettingInputs>("inputs");
    QTest::addColumn<QString>("lacking"); // the control that cannot show its value; empty: none
    QTest::addColumn<QString>("control"); // a control to look at afterwards
    QTest::addColumn<QString>("shows");   // its text then
    using C = PendingCommand;
    // Builds values given by text; the -1 takes the place of a list position.
    const auto texts = [](const QStringList& t) {
        SettingInputs in;
        for (const QString& v : t)
            in.values.push_back({v, -1});
        return in;
    };
    QTest::newRow("CT ratio typed into its editable list") << C::CT_Ratio << texts({"250"}) << ""
                                                           << "Combo_CT_Ratio"
                                                           << "250";
    QTest::newRow("baud rate picked by its text") << C::Modbus_BaudRate << texts({"9600"}) << ""
                                                  << "Combo_Modbus_BaudRate"
                                                  << "9600";
    // 4800 is refused, so the combo is named as lacking and still reads 19200.
    QTest::newRow("baud rate the list does not offer")
        << C::Modbus_BaudRate << texts({"4800"}) << "Combo_Modbus_BaudRate"
        << "Combo_Modbus_BaudRate"
        << "19200";
    // Position 1 counts from zero, so the second entry, "2", is expected.
    QTest::newRow("stop bits by list position")
        << C::Change_StopBit << SettingInputs{{}, {{{}, 1}}} << ""
        << "Combo_SetStopBit"
        << "2";
    QTest::newRow("wiring position past the list")
        << C::ChangeWiring << SettingInputs{{}, {{{}, 6}}} << "Combo_SetWiring"
        << "Combo_SetWiring"
        << "Auto";
    QTest::newRow("PT ratio 2 into its boxes") << C::change_VT << texts({"380", "110"}) << ""
                                               << "txtPT2"
                                               << "110";
    // Values go in order, counted from zero: "2" at index 3 reaches its combo, "15" at index 4 is
    // the one refused.
    QStringList group{"8", "5", "1", "2", "15", "4", "5", "6", "7", "8", "9", "10", "11", "14"};
    QTest::newRow("group 1 channel code 15: stops there")
        << C::LP_G1_Set << texts(group) << "Combo_G1_Setting(4)"
        << "Combo_G1_Setting(3)"
        << "2";
}

// The other way of reading the controls: each value goes into its control,
// a list entry by position or text, typed only where the list is editable.
void TestSettingCommandControls::showInputsPutsValuesIntoTheControls() {
    QFETCH(PendingCommand, command);
    QFETCH(SettingInputs, inputs);
    QFETCH(QString, lacking);
    QFETCH(QString, control);
    QFETCH(QString, shows);
    kvtest::MainFormRig rig;
    const std::optional<QString> result = rig.form->showInputs(settingCommand(command), inputs);
    // No result becomes an empty name, which matches the rows where nothing is lacking.
    QCOMPARE(result.value_or(QString()), lacking);
    QWidget* w = rig.control(control);
    if (auto* list = qobject_cast<QComboBox*>(w))
        QCOMPARE(list->currentText(), shows);
    else
        QCOMPARE(qobject_cast<QLineEdit*>(w)->text(), shows);
}

QTEST_MAIN(TestSettingCommandControls)
#include "tst_setting_command_controls.moc"
