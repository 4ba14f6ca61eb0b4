/*
 * Follows settings commands from the values in the window's controls to the bytes on the serial
 * line. settingCommand finds the table entry for a command, settingWrite turns the entry and its
 * inputs into an optional write, and sendSettingWrite passes that write to a ModbusLink whose port
 * is a fake with a virtual clock. An empty optional means the operator's input was refused and
 * nothing may be sent. Further tests work without the link: they cover matching named control
 * values to commands, raising the pending flags, and working out which line settings change after
 * a write.
 */
#include "settings/setting_commands.h"

#include "fake_serial_port.h"

#include <QtTest>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kv;
using kvtest::hex;
using kvtest::withCrc;

// Both types are used as table columns, which needs these declarations at global scope ahead of
// their first use.
Q_DECLARE_METATYPE(kv::SettingInputs)
Q_DECLARE_METATYPE(kv::PendingCommand)

namespace {
// A meter on line that echoes every write after 20 ms.
struct EchoMeter {
    // Members are constructed in the order they are declared, and later ones are built from
    // earlier ones: pump and port from clock, link from port, clock, pump and onLine. Keep this
    // order.
    kvtest::VirtualClock clock;
    kvtest::VirtualPump pump{clock};
    kvtest::FakeSerialPort port{clock};
    bool onLine = true;
    ModbusLink link{port, clock, pump, onLine, {}};

    EchoMeter() {
        port.setPortOpen(true);
        // One chunk, due 20 ms after the request, carries the whole reply. The reply is built from
        // the request itself, so it fits whatever address and register were written.
        port.responder = [](const QByteArray& request) {
            return std::vector<kvtest::FakeSerialPort::Chunk>{{20, kvtest::writeReply(request)}};
        };
    }
};

// Sends what the command's entry makes of `in`, as the poll pass does.
std::optional<SettingWrite> send(ModbusLink& link, const std::uint16_t& address,
                                 PendingCommand command, const SettingInputs& in) {
    // The write is returned even when the meter did not answer; an empty result tells the caller
    // only that the inputs were refused.
    const std::optional<SettingWrite> w = settingWrite(settingCommand(command), in);
    if (w) sendSettingWrite(link, address, *w);
    return w;
}

// Builds inputs for commands that read typed text. The index -1 stands for no list selection.
SettingInputs texts(const QStringList& texts) {
    SettingInputs in;
    for (const QString& t : texts)
        in.values.push_back({t, -1});
    return in;
}
// Builds inputs for commands that read one list position: no date and time, then a single value
// with empty text and the given index.
SettingInputs index(int i) {
    return {{}, {{{}, i}}};
}
SettingInputs noInputs() {
    return {};
}

// One text for each of the 14 registers of the group 1 block, in register order. The group 2 block
// takes 10, so either list also serves as a wrong-length input for the other group.
const QStringList kGroup1Texts{"8", "5", "1", "2", "3",  "4",  "5",
                               "6", "7", "8", "9", "10", "11", "14"};
const QStringList kGroup2Texts{"4", "15", "6", "12", "13", "14", "1", "2", "3", "4"};
} // namespace

class TestSettingCommands : public QObject {
    Q_OBJECT
  private slots:
    void table();
    void onTheWire_data();
    void onTheWire();
    void newAddressForFollowUp();
    void wrongShapeStopsTheProgram_data();
    void wrongShapeStopsTheProgram();
    void namedValuesGiveEachCommandItsInputs();
    void lineFollowsTheWrittenSetting_data();
    void lineFollowsTheWrittenSetting();
};

// A command finds its own entry, writer and flag; the table's order is
// checked where it is defined, at compile time.
void TestSettingCommands::table() {
    // The flag is a pointer to a member of PendingFlags, so comparing it proves which flag the
    // entry would raise without needing a PendingFlags object.
    QCOMPARE(settingCommand(PendingCommand::CT_Ratio).writer, std::string_view("Write_CT_Ratio"));
    QVERIFY(settingCommand(PendingCommand::CT_Ratio).flag() == &PendingFlags::Flag_CT_Ratio);
    QVERIFY(settingCommand(PendingCommand::change_VT).flag() == &PendingFlags::Flag_change_VT);
}

void TestSettingCommands::onTheWire_data() {
    QTest::addColumn<PendingCommand>("command");
    QTest::addColumn<SettingInputs>("inputs"); // what the window's controls hold
    QTest::addColumn<int>("address");
    QTest::addColumn<QByteArray>("frame"); // empty: nothing may be sent

    using C = PendingCommand;
    const auto row = [](const char* name, C command, SettingInputs in, QByteArray frame,
                        int address = 15) {
        // The writer name is a string_view, which need not end in a zero byte, so its length is
        // passed along. Prefixing it to the row name shows at once which command failed.
        const QByteArray tag = QByteArray(settingCommand(command).writer.data(),
                                          qsizetype(settingCommand(command).writer.size())) +
                               " " + name;
        QTest::newRow(tag.constData()) << command << in << address << frame;
    };
    const auto none = QByteArray();

    // The CT ratio frame in full, CRC included, as the meter must see it.
    row("CT 100", C::CT_Ratio, texts({"100"}), hex("0F 10 10 22 00 01 02 00 64 FC 98"));
    row("CT empty", C::CT_Ratio, texts({""}), none);
    row("CT edited to abc after the press", C::CT_Ratio, texts({"abc"}), none);
    row("PT 2.5", C::PT_Ratio, texts({"2.5"}), withCrc(hex("0F 10 10 21 00 01 02 00 19")));
    // 6250 becomes 62500 tenths, which is 0xF424. The slave address 1 checks that the first byte
    // comes from the address argument and is not fixed at 15.
    row("PT 6250 at slave 1", C::PT_Ratio, texts({"6250"}),
        withCrc(hex("01 10 10 21 00 01 02 F4 24")), 1);
    row("PT empty", C::PT_Ratio, texts({""}), none);
    // 380/110 = 0x405D1745 (truncated), sent as bytes 2, 3, 0, 1.
    row("PT2 380/110", C::change_VT, texts({"380", "110"}),
        withCrc(hex("0F 10 44 92 00 02 04 17 45 40 5D")));
    row("PT2 secondary empty", C::change_VT, texts({"380", ""}), none);
    row("PT2 secondary 0", C::change_VT, texts({"380", "0"}), none);
    row("PT2 not numbers", C::change_VT, texts({"380V", "110"}), none);
    // The first value supplies the item as text and the second the position as an index. Index 49
    // gives register 4178 + 49 = 4227 = 0x1083, and item 139 is 0x8B.
    row("display position 50 item 139", C::Display_Item, {{}, {{"139", -1}, {{}, 49}}},
        withCrc(hex("0F 10 10 83 00 01 02 00 8B")));
    row("display position 51", C::Display_Item, {{}, {{"139", -1}, {{}, 50}}}, none);
    // Seven registers from 0x1023, 14 bytes: year without its century (0x0B), month, day, hour,
    // minute, second, and weekday, with Saturday as 6.
    row("time Saturday 5 March 2011 14:07:09", C::SetTime,
        {QDateTime(QDate(2011, 3, 5), QTime(14, 7, 9)), {}},
        withCrc(hex("0F 10 10 23 00 07 0E 00 0B 00 03 00 05 00 0E 00 07 00 09 00 06")));
    // The frame must carry slave 0x0F, because the meter still listens on its old address while it
    // receives the new one, 0x64.
    row("address 100 goes to the old slave", C::Modbus_Add, texts({"100"}),
        withCrc(hex("0F 10 10 00 00 01 02 00 64")));
    row("address refused", C::Modbus_Add, texts({"0"}), none);
    row("baud 19200", C::Modbus_BaudRate, index(1), withCrc(hex("0F 10 10 01 00 01 02 00 02")));
    row("baud none selected", C::Modbus_BaudRate, index(-1), none);
    row("stop bits 2", C::Change_StopBit, index(1), withCrc(hex("0F 10 10 02 00 01 02 00 02")));
    // List position 12 means 15, since the list starts at 3.
    row("scroll 15", C::Scroll_Time, index(12), withCrc(hex("0F 10 10 50 00 01 02 00 0F")));
    row("wiring 3P4W", C::ChangeWiring, index(5), withCrc(hex("0F 10 10 04 00 01 02 00 05")));
    row("serial display", C::Dis_MFGSerial, noInputs(), withCrc(hex("0F 10 10 51 00 01 02 00 01")));
    row("clear kWh", C::Clr_kWh, noInputs(), withCrc(hex("0F 10 10 12 00 01 02 00 55")));
    row("clear group 1", C::Clr_G1_Data, noInputs(), withCrc(hex("0F 10 10 33 00 01 02 00 33")));
    row("clear group 2", C::Clr_G2_Data, noInputs(), withCrc(hex("0F 10 10 42 00 01 02 00 33")));
    // The header announces 0x0E registers and 0x1C bytes: 14 values of two bytes each, sent as one
    // block so the settings change together.
    row("group 1 block", C::LP_G1_Set, texts(kGroup1Texts),
        withCrc(hex("0F 10 10 34 00 0E 1C 00 08 00 05 00 01 00 02 00 03 00 04 00 05 00 06"
                    " 00 07 00 08 00 09 00 0A 00 0B 00 0E")));
    row("group 2 block", C::LP_G2_Set, texts(kGroup2Texts),
        withCrc(hex("0F 10 10 43 00 0A 14 00 04 00 0F 00 06 00 0C 00 0D 00 0E 00 01 00 02"
                    " 00 03 00 04")));
}

void TestSettingCommands::onTheWire() {
    QFETCH(PendingCommand, command);
    QFETCH(SettingInputs, inputs);
    QFETCH(int, address);
    QFETCH(QByteArray, frame);

    EchoMeter meter;
    const std::uint16_t meterAddress = static_cast<std::uint16_t>(address);
    meter.link.Comm_OK = false; // a write sets it; a skipped write leaves it
    send(meter.link, meterAddress, command, inputs);

    // Comm_OK staying false shows that the link was not used at all, which an empty list of sent
    // frames alone would not prove.
    if (frame.isEmpty()) {
        QVERIFY(meter.port.sent.empty());
        QVERIFY(!meter.link.Comm_OK);
        return;
    }
    // Exactly one frame also proves that the echo was accepted at the first attempt, since a
    // rejected reply would have led to a repeat.
    QCOMPARE(meter.port.sent.size(), std::size_t(1));
    QCOMPARE(meter.port.sent.front().frame.toHex(' '), frame.toHex(' '));
    QVERIFY(meter.link.Comm_OK); // the echo was accepted
    QVERIFY(!meter.link.Comm_Busy);
}

// The window switches its own address after the write whatever its outcome,
// so the new address comes back also when the meter never answers.
void TestSettingCommands::newAddressForFollowUp() {
    EchoMeter meter;
    const std::uint16_t meterAddress = 15;
    // Does what the window does for an address change: send the write, then take the new address
    // from the write itself and not from the meter's reply.
    const auto follow = [&](const QString& text) {
        return firstRegisterValue(
            send(meter.link, meterAddress, PendingCommand::Modbus_Add, texts({text})));
    };
    QCOMPARE(follow(" 100 "), std::optional<std::uint16_t>(100));
    QVERIFY(meter.link.Comm_OK);

    meter.port.responder = nullptr; // silent meter: five attempts, then the failure
    QCOMPARE(follow("20"), std::optional<std::uint16_t>(20));
    QVERIFY(!meter.link.Comm_OK);
    // The count includes the one frame of the successful write above, followed by every attempt of
    // the failed one.
    QCOMPARE(meter.port.sent.size(), std::size_t(1 + ModbusLink::kAttempts));

    const std::size_t before = meter.port.sent.size();
    // A refused text gives no address, so the window has nothing to switch to, and the number of
    // sent frames stays the same.
    QCOMPARE(follow("12.5"), std::nullopt);
    QCOMPARE(meter.port.sent.size(), before);
}

void TestSettingCommands::wrongShapeStopsTheProgram_data() {
    QTest::addColumn<PendingCommand>("command");
    QTest::addColumn<SettingInputs>("inputs");
    QTest::newRow("group 2 given group 1's 14 texts")
        << PendingCommand::LP_G2_Set << texts(kGroup1Texts);
    QTest::newRow("PT ratio 2 given one text") << PendingCommand::change_VT << texts({"380"});
    QTest::newRow("clear kWh given a value") << PendingCommand::Clr_kWh << texts({"85"});
}

// Inputs of another shape than the command reads are the caller's fault: the
// program stops (as an odd byte count of a byte write does), never sends
// nothing silently as if the operator's text had been refused.
void TestSettingCommands::wrongShapeStopsTheProgram() {
    QFETCH(PendingCommand, command);
    QFETCH(SettingInputs, inputs);
    // The expected abort would end the test runner, so the call is made in a child process and the
    // parent only inspects how the child ended.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // The child's fatal message, and the test runner's report of it, are expected.
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        ::dup2(quiet, STDERR_FILENO);
        std::signal(SIGABRT, SIG_DFL); // no crash report of the test runner
        // If this returns, the child leaves with status 0 and the parent's check fails. _exit
        // skips the exit handlers and buffered output inherited from the runner.
        settingWrite(settingCommand(command), inputs);
        ::_exit(0);
    }
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Any other ending fails as well, including a different signal such as a segmentation fault.
    QVERIFY2(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT, "the child was not stopped");
}

// Named values are taken by each command's own controls, in its order; a
// command with a control left unnamed has no inputs and raises no flag.
void TestSettingCommands::namedValuesGiveEachCommandItsInputs() {
    // The names are deliberately mixed up, with txtPT2 ahead of txtPT1, so the results below can
    // only be in order if the command's own control order is applied.
    NamedInputs named{{"Combo_CT_Ratio", {"250", -1}},
                      {"txtPT2", {"110", -1}},
                      {"Combo_Display_Ser_sel", {{}, 4}},
                      {"txtPT1", {"380", -1}},
                      {"Combo_Display_Item_sel", {"116", -1}}};
    for (int i = 0; i < 14; ++i)
        named.push_back({QStringLiteral("Combo_G1_Setting(%1)").arg(i), {kGroup1Texts[i], -1}});

    // Writes each value as text/index, for example "250/-1". The single entry "none" marks missing
    // inputs and keeps them apart from an empty list, which is a valid result for a command
    // without controls.
    const auto valuesOf = [&](PendingCommand c) {
        const auto in = inputsFrom(settingCommand(c), named);
        QStringList out;
        if (!in) return QStringList{"none"};
        for (const InputValue& v : in->values)
            out << QStringLiteral("%1/%2").arg(v.text).arg(v.index);
        return out;
    };
    QCOMPARE(valuesOf(PendingCommand::CT_Ratio), QStringList{"250/-1"});
    QCOMPARE(valuesOf(PendingCommand::change_VT), (QStringList{"380/-1", "110/-1"}));
    QCOMPARE(valuesOf(PendingCommand::Display_Item), (QStringList{"116/-1", "/4"}));
    QCOMPARE(valuesOf(PendingCommand::LP_G1_Set).size(), 14);
    QCOMPARE(valuesOf(PendingCommand::LP_G1_Set).last(), QStringLiteral("14/-1"));
    QCOMPARE(valuesOf(PendingCommand::PT_Ratio), QStringList{"none"});
    // Clr_kWh reads no controls, so its inputs are present but empty. Its flag must still stay
    // down below: a list of names must not start a clear that nobody asked for.
    QCOMPARE(valuesOf(PendingCommand::Clr_kWh), QStringList{});

    // Named back by the same controls: the round trip gives the same frame.
    const SettingCommand& vt = settingCommand(PendingCommand::change_VT);
    const auto again = inputsFrom(vt, namedInputs(vt, *inputsFrom(vt, named)));
    QVERIFY(again);
    // The write for PT ratio 2 is the byte variant; std::get would throw if it were any other
    // kind.
    QCOMPARE(std::get<ByteWrite>(*settingWrite(vt, *again)).bytes, ptRatio2Bytes(380.0 / 110.0));

    PendingFlags flags;
    raiseNamed(flags, named);
    QVERIFY(flags.Flag_CT_Ratio && flags.Flag_change_VT && flags.Flag_Display_Item &&
            flags.Flag_LP_G1_Set);
    QVERIFY(!flags.Flag_PT_Ratio && !flags.Flag_LP_G2_Set && !flags.Flag_Clr_kWh &&
            !flags.Flag_SetTime && !flags.Flag_Dis_MFGSerial);
    // The last entry is the fourteenth group 1 channel, as those were appended after the other
    // names.
    named.removeAt(named.size() - 1); // one channel short
    PendingFlags partial;
    raiseNamed(partial, named);
    QVERIFY(!partial.Flag_LP_G1_Set);
}

void TestSettingCommands::lineFollowsTheWrittenSetting_data() {
    QTest::addColumn<PendingCommand>("command");
    QTest::addColumn<SettingInputs>("inputs");
    QTest::addColumn<int>("address"); // -1: the line keeps its address
    QTest::addColumn<int>("baudIndex");
    QTest::addColumn<int>("stopBitsIndex");
    using C = PendingCommand;
    // The three numbers are the expected address, baud index and stop bits index, where -1 means
    // unchanged.
    QTest::newRow("address 100") << C::Modbus_Add << texts({"100"}) << 100 << -1 << -1;
    QTest::newRow("address refused: nothing went out")
        << C::Modbus_Add << texts({"251"}) << -1 << -1 << -1;
    QTest::newRow("baud 9600") << C::Modbus_BaudRate << index(0) << -1 << 0 << -1;
    QTest::newRow("stop bits 2") << C::Change_StopBit << index(1) << -1 << -1 << 1;
    QTest::newRow("CT ratio moves nothing") << C::CT_Ratio << texts({"100"}) << -1 << -1 << -1;
}

void TestSettingCommands::lineFollowsTheWrittenSetting() {
    QFETCH(PendingCommand, command);
    QFETCH(SettingInputs, inputs);
    QFETCH(int, address);
    QFETCH(int, baudIndex);
    QFETCH(int, stopBitsIndex);
    const SettingCommand& entry = settingCommand(command);
    // The write is passed along with the inputs because a refused one must leave the line as it
    // is: "251" yields no write and therefore no new address.
    const LineFollow next = lineFollow(entry, inputs, settingWrite(entry, inputs));
    const auto orNone = [](int v) { return v < 0 ? std::nullopt : std::optional<int>(v); };
    QCOMPARE(next.address ? int(*next.address) : -1, address);
    QCOMPARE(next.baudIndex, orNone(baudIndex));
    QCOMPARE(next.stopBitsIndex, orNone(stopBitsIndex));
}

QTEST_GUILESS_MAIN(TestSettingCommands)
#include "tst_setting_commands.moc"
