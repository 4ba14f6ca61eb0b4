// Hostile operator input: every editable box of the window fed with empty
// text, letters, huge, negative and fractional numbers, blanks and non-ASCII
// digits and symbols, left by a real focus change to its button and then
// pressed. Refused input shows its message and reaches neither a flag nor the
// meter; accepted input reaches the meter as the number typed.
#include "fake_serial_port.h"
#include "form_controls.h"
#include "loadprofile/lp_download_texts.h"
#include "modbus/float_codec.h"
#include "recording_presenter.h"
#include "settings/input_checks.h"
#include "ui/lockable_combo_box.h"
#include "ui/main_form.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstring>

using kvtest::control;
using kvtest::FakeSerialPort;

namespace {

const QString kAddress = QStringLiteral("Address Range : 1~250！");
const QString kNoAddress = QStringLiteral("No Address！");
const QString kCt = QStringLiteral("CT Ratio Range : 1~2400！");
const QString kPt = QStringLiteral("PT_Ratio Range : 0.1~6250！");
const QString kOverLimit = QStringLiteral("Over Interval Valid limit");
const QString kArmed = QStringLiteral("armed");

// The inputs no box may take for a number in range.
const QStringList kJunk = {"",  "abc", "99999999999999999999999", "1e400", "-5", "١٢", "１２",
                           "Ω", "😀"};

struct Rig {
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    FakeSerialPort port{clock};
    kvtest::RecordingPresenter messages;
    QTemporaryDir dir;
    kv::MainForm form{{port, clock, pump, messages, {}, dir.path()}};
};

// The data bytes of the writes the tool sent to `reg`.
QList<QByteArray> writesTo(const FakeSerialPort& port, quint16 reg) {
    QList<QByteArray> out;
    for (const auto& s : port.sent)
        if (s.frame.size() > 9 && quint8(s.frame[1]) == 16 && quint8(s.frame[2]) == reg >> 8 &&
            quint8(s.frame[3]) == (reg & 0xFF))
            out << s.frame.mid(7, s.frame.size() - 9);
    return out;
}

QByteArray registerBytes(std::uint16_t v) {
    QByteArray out;
    out.append(char(v >> 8)).append(char(v & 0xFF));
    return out;
}

// PT ratio 2 as the meter gets it: the link's single-precision bytes (most
// significant first), low-order register first.
QByteArray ratioBytes(double primary, double secondary) {
    const kv::FourBytes b = kv::Trans_4Bytes_to_Float(primary / secondary);
    QByteArray out;
    for (int i : {2, 3, 0, 1})
        out.append(char(b[std::size_t(i)]));
    return out;
}

void showPageOf(kv::MainForm& form, QWidget* box) {
    for (int i = 0; i < control<QTabWidget>(form, "SSTab1")->count(); ++i)
        if (control<QTabWidget>(form, "SSTab1")->widget(i)->isAncestorOf(box))
            control<QTabWidget>(form, "SSTab1")->setCurrentIndex(i);
}

QLineEdit* editOf(QWidget* box) {
    if (auto* list = qobject_cast<QComboBox*>(box)) return list->lineEdit();
    return qobject_cast<QLineEdit*>(box);
}

} // namespace

class TestHostileInput : public QObject {
    Q_OBJECT
  private slots:
    void typedThenPressed_data();
    void typedThenPressed();
};

void TestHostileInput::typedThenPressed_data() {
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("shown"); // message boxes, focus loss then press
    QTest::addColumn<QString>("textAfter"); // the box after it lost the focus
    QTest::addColumn<QByteArray>("sent");   // data written to the box's register
    QTest::addColumn<QString>("outcome");   // address boxes, interval boxes

    const auto row = [](const char* box, const QString& typed) {
        return &QTest::addRow("%s [%s]", box, qPrintable(typed));
    };
    // The address the tool talks to: On Line reads it.
    for (const QString& t : kJunk)
        *row("Combo_Modbus_add_sel", t) << "Combo_Modbus_add_sel"
                                        << "On_Line" << t << QStringList{kAddress, kNoAddress}
                                        << QString() << QByteArray() << QString();
    for (const QString& t : {QStringLiteral("12.5"), QStringLiteral("251"), QStringLiteral("0")})
        *row("Combo_Modbus_add_sel", t) << "Combo_Modbus_add_sel"
                                        << "On_Line" << t << QStringList{kAddress, kNoAddress}
                                        << QString() << QByteArray() << QString();
    *row("Combo_Modbus_add_sel", " 12 ")
        << "Combo_Modbus_add_sel"
        << "On_Line"
        << " 12 " << QStringList{} << " 12 " << QByteArray() << "12";

    // Setting boxes with their own checks on focus loss.
    struct Checked {
        const char* box;
        const char* button;
        QString message;
        quint16 reg;
    };
    const Checked checked[] = {{"Combo_Modbus_add", "cmd_Test_Modbus", kAddress, 0x1000},
                               {"Combo_CT_Ratio", "Cmd_CT_Ratio", kCt, 0x1022},
                               {"Combo_PT_Ratio", "Cmd_PT_Ratio", kPt, 0x1021}};
    for (const Checked& c : checked) {
        for (const QString& t : kJunk + QStringList{"0"})
            *row(c.box, t) << c.box << c.button << t << QStringList{c.message} << QString()
                           << QByteArray() << QString();
        const bool pt = c.reg == 0x1021;
        *row(c.box, " 12 ") << c.box << c.button << " 12 " << QStringList{} << " 12 "
                            << registerBytes(pt ? 120 : 12) << QString();
        if (pt)
            *row(c.box, "12.5") << c.box << c.button << "12.5" << QStringList{} << "12.5"
                                << registerBytes(125) << QString();
        else
            *row(c.box, "12.5") << c.box << c.button << "12.5" << QStringList{c.message}
                                << QString() << QByteArray() << QString();
    }

    // The PT ratio 2 boxes have no check of their own: the press refuses
    // what is no ratio, the other box holding its default.
    const QString notNumbers = kv::kPtRatio2NotNumbersMessage;
    for (const char* box : {"txtPT1", "txtPT2"}) {
        const bool primary = std::strcmp(box, "txtPT1") == 0;
        const auto ratio = [&](double v) {
            return primary ? ratioBytes(v, 110) : ratioBytes(380, v);
        };
        *row(box, "") << box << "Comm_change_VT"
                      << "" << QStringList{} << "" << QByteArray() << QString();
        for (const QString& t : QStringList{"abc", "1e400", "١٢", "１２", "Ω", "😀"})
            *row(box, t) << box << "Comm_change_VT" << t << QStringList{notNumbers} << t
                         << QByteArray() << QString();
        for (const QString& t : QStringList{"99999999999999999999999", "12.5", " 12 "})
            *row(box, t) << box << "Comm_change_VT" << t << QStringList{} << t
                         << ratio(t.trimmed().toDouble()) << QString();
        // A transformer ratio is positive: a sign is a typing slip.
        *row(box, "-5") << box << "Comm_change_VT"
                        << "-5" << QStringList{kv::kPtRatio2PositiveMessage} << "-5" << QByteArray()
                        << QString();
        if (!primary)
            *row(box, "0") << box << "Comm_change_VT"
                           << "0" << QStringList{kv::kPtRatio2ZeroMessage} << "0" << QByteArray()
                           << QString();
    }

    // The interval boxes (25 valid intervals): only a number above the valid
    // count is refused on focus loss; the press refuses everything else that
    // is no interval number.
    for (const char* box : {"Combo_LP_Start_No", "Combo_LP_Stop_No"}) {
        const bool start = std::strcmp(box, "Combo_LP_Start_No") == 0;
        const QString numberError = start ? kv::kLpStartNumberError : kv::kLpStopNumberError;
        for (const QString& t : kJunk) {
            if (t == "99999999999999999999999") {
                // Far above the valid count: refused as soon as the box is left.
                *row(box, t) << box << "Command8" << t << QStringList{kOverLimit} << "1"
                             << QByteArray() << kArmed;
                continue;
            }
            // A negative stop is a number below the start.
            const QString press = !start && t == "-5" ? kv::kLpOrderError : numberError;
            *row(box, t) << box << "Command8" << t << QStringList{press} << t << QByteArray()
                         << QString();
        }
        *row(box, "12.5") << box << "Command8"
                          << "12.5" << QStringList{numberError} << "12.5" << QByteArray()
                          << QString();
        *row(box, "26") << box << "Command8"
                        << "26" << QStringList{kOverLimit} << "1" << QByteArray() << kArmed;
        *row(box, " 12 ") << box << "Command8"
                          << " 12 " << QStringList{} << " 12 " << QByteArray() << kArmed;
    }
}

void TestHostileInput::typedThenPressed() {
    QFETCH(QString, box);
    QFETCH(QString, button);
    QFETCH(QString, typed);
    QFETCH(QStringList, shown);
    QFETCH(QString, textAfter);
    QFETCH(QByteArray, sent);
    QFETCH(QString, outcome);

    Rig rig;
    kv::MainForm& f = rig.form;
    rig.port.responder = [](const QByteArray& request) -> std::vector<FakeSerialPort::Chunk> {
        if (quint8(request[1]) == 16) return {{5, kvtest::writeReply(request)}};
        const int quantity = quint8(request[4]) * 256 + quint8(request[5]);
        return {{5, kvtest::readReply(request, QByteArray(2 * quantity, '\0'))}};
    };
    const bool addressBox = box == QLatin1String("Combo_Modbus_add_sel");
    const bool intervalBox = button == QLatin1String("Command8");
    if (!addressBox) {
        control<QPushButton>(f, "On_Line")->click();
        QVERIFY(f.isOnLine());
        control<QTimer>(f, "Timer1Sec")
            ->start(3600 * 1000); // on, but passes run only when the test says so
    }
    if (intervalBox) {
        control<QLineEdit>(f, "Text_Valid_int_num", 0)->setText("25");
        control<QLineEdit>(f, "Text_LP_Data_Counter", 0)->setText("2");
        f.Refresh_LP_Interval_Lists();
        control<QComboBox>(f, "Combo_LP_Start_No")->setCurrentText("1");
        control<QComboBox>(f, "Combo_LP_Stop_No")->setCurrentText("25");
    }
    f.show();
    QVERIFY(QTest::qWaitForWindowActive(&f));

    auto* input = f.findChild<QWidget*>(box);
    auto* press = f.findChild<QPushButton*>(button);
    QVERIFY(input && press);
    showPageOf(f, input);
    input->setFocus(Qt::MouseFocusReason);
    QTRY_VERIFY(input->hasFocus() || editOf(input)->hasFocus());
    editOf(input)->setText(typed);
    const kv::PendingFlags flagsBefore = f.pendingFlags();
    // A real click: the button takes the focus (the box's check runs), then
    // its handler.
    QTest::mouseClick(press, Qt::LeftButton);
    QTRY_VERIFY(press->hasFocus());

    QCOMPARE(rig.messages.texts(), shown);
    for (const auto& m : rig.messages.shown)
        QCOMPARE(m.title, QStringLiteral("Error"));
    QCOMPARE(editOf(input)->text(), textAfter);

    if (addressBox) {
        QCOMPARE(f.isOnLine(), !outcome.isEmpty());
        QCOMPARE(int(f.meterAddress()), outcome.isEmpty() ? 15 : outcome.toInt());
        if (f.isOnLine()) {
            control<QTimer>(f, "Timer1Sec")->start(3600 * 1000);
            f.Timer1Sec_Timer();
            QVERIFY(!rig.port.sent.empty());
            for (const auto& s : rig.port.sent)
                QCOMPARE(int(quint8(s.frame[0])), outcome.toInt());
        }
        return;
    }
    if (intervalBox) {
        QCOMPARE(f.download().state().LP_Download_Armed, outcome == kArmed);
        QCOMPARE(QDir(rig.dir.filePath("LP Data")).exists(), outcome == kArmed);
        return;
    }
    // One pass serves the raised flag; refused input raised none.
    const bool raised = std::memcmp(&f.pendingFlags(), &flagsBefore, sizeof flagsBefore) != 0;
    QCOMPARE(raised, !sent.isEmpty());
    f.Timer1Sec_Timer();
    QVERIFY(f.isOnLine());
    const quint16 reg = box == "Combo_Modbus_add" ? 0x1000
                        : box == "Combo_CT_Ratio" ? 0x1022
                        : box == "Combo_PT_Ratio" ? 0x1021
                                                  : 0x4492;
    const QList<QByteArray> writes = writesTo(rig.port, reg);
    if (sent.isEmpty())
        QVERIFY2(writes.isEmpty(), writes.value(0).toHex(' ').constData());
    else
        QCOMPARE(writes, QList<QByteArray>{sent});
    for (const auto& s : rig.port.sent)
        if (quint8(s.frame[1]) == 16)
            QCOMPARE(quint16(quint8(s.frame[2]) << 8 | quint8(s.frame[3])), reg);
}

QTEST_MAIN(TestHostileInput)
#include "tst_hostile_input.moc"
