#pragma once

#include "diagnostics/message_kind.h"
#include "loadprofile/lp_download.h"
#include "loadprofile/lp_files.h"
#include "loadprofile/lp_home.h"
#include "modbus/modbus_link.h"
#include "polling/poll_cycle.h"
#include "settings/pending_flags.h"
#include "settings/setting_commands.h"
#include "ui/form_pages/lp_internal_page.h"
#include "ui/form_pages/lp_read_page.h"
#include "ui/form_pages/lp_setting_page.h"
#include "ui/form_pages/meter_setting_page.h"
#include "ui/form_pages/real_time_page.h"
#include "ui/form_pages/top_strip.h"
#include "ui/form_pages/total_kwh_page.h"
#include "ui/message_tap.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTimer;

namespace kv {

class MessagePresenter;

// The tool's one window. It owns all state of a session as members: the link,
// the pending flags, the load-profile state. Its controls are grouped by the
// page they sit on (src/ui/form_pages/); each keeps its design name as field
// and as object name, a control array's elements as "name(index)". Other code
// finds a control by that name (ui/design_control.h).
class MainForm final : public QWidget, private PollHost, private LpDownloadHost {
    Q_OBJECT
  public:
    struct Services {
        SerialPort& port;
        Clock& clock;
        EventPump& pump;
        MessagePresenter& messages;
        // The PC's local date and time; the system clock when not set.
        std::function<QDateTime()> now = {};
        // The folder whose "LP Data" receives the downloads; the program's own
        // folder when empty.
        QString programDir = {};
        // The file operations of the download; the PC's file system when null.
        LpFiles* files = nullptr;
        // UserData when programDir is the user's data folder because the
        // program's own folder takes no files: the window then says where.
        LpHomePlace lpHomePlace = LpHomePlace::BesideProgram;
    };

    explicit MainForm(Services services, QWidget* parent = nullptr);
    ~MainForm() override;

    // ---- the window's state, for the parts around it ----
    bool isOnLine() const override { return Is_On_Line; }
    std::uint16_t meterAddress() const { return Meter_Address; }
    // The setting presses the poll pass has not served yet.
    const PendingFlags& pendingFlags() const { return flags; }
    // Lowers `command`'s pending flag: a press not yet served is dropped.
    void withdraw(PendingCommand command);
    // Raises `command`'s pending flag as its button would once the operator
    // has confirmed what it deletes elsewhere (a profile apply asks once).
    void raiseConfirmed(PendingCommand command);
    // Puts `inputs` into the controls `command` reads, so that its writer
    // reads them back (the other way of settingInputs): a list entry by its
    // position, or by its text, typed where the list is editable. Stops at
    // the first control that cannot show its value and returns its name.
    std::optional<QString> showInputs(const SettingCommand& command, const SettingInputs& inputs);
    // The one link to the meter: for watching its traffic and sharing its clock.
    ModbusLink& link() { return link_; }
    const LpDownload& download() const { return lpDownload_; }
    LpHomePlace lpHomePlace() const { return lpHomePlace_; }

    SerialPort& port() { return port_; }
    MessagePresenter& messages() { return messages_; }

    // ---- choosing the line and the meter, as the operator's picks would ----
    // Picks port number `port` (1..16), the speed and the stop bits from the
    // port lists; each list's selection handler runs once, also for an entry
    // that was selected already. False, changing nothing, while on line (the
    // lists are locked) or when a list does not offer the value.
    bool selectLine(int port, int baud, int stopBits);
    // The meter's address: picked from the address list when it offers it,
    // typed and checked as typed text is otherwise (a wrong one gets the
    // window's own message and changes nothing).
    void selectAddress(int address);
    // The port number the port list shows (1..16), 0 with none selected.
    int selectedPort() const;

    // ---- handlers ----
    void Form_Load();
    void On_Line_Click();
    void Combo_CommPort_Click();
    void Combo_BaudRate_Sel_Click();
    void Combo_StopBit_Click();
    void Combo_Modbus_add_sel_Click();
    void Combo_Modbus_add_sel_Validate();
    void Combo_Modbus_add_Validate();
    void cmdDisplayindex_Click();
    void cmdLPindexon_Click();
    void Combo_LP_Read_Group_Sel_Click();
    void Combo_LP_Start_No_Click();
    void Combo_LP_Stop_No_Click();
    void Combo_LP_Read_Group_Sel1_Click();
    void Timer1Sec_Timer();
    void Timer_RS_Lpf_Timer();
    void Refresh_LP_Interval_Lists() override;
    void Combo_LP_Start_No_Validate();
    void Combo_LP_Stop_No_Validate();
    void Command8_Click();
    // Setting commands: the presses raise flags, the validators check entries.
    void Comm_SetTime_Click();
    void cmd_Test_Modbus_Click();
    void Cmd_Modbus_BaudRate_Click();
    void Comm_Change_StopBit_Click();
    void Cmd_CT_Ratio_Click();
    void Cmd_PT_Ratio_Click();
    void Cmd_Dis_MFGSerial_Click();
    void Command6_Click();
    void Command5_Click();
    void Comm_ChangeWiring_Click();
    void Comm_change_VT_Click();
    void Combo_CT_Ratio_Validate();
    void Combo_PT_Ratio_Validate();
    void Command1_Click();
    void Comm_Clr_G1_Data_Click();
    void Comm_Clr_G2_Data_Click();
    void Comm_LP_G1_Set_Click();
    void Comm_LP_G2_Set_Click();

    // ---- helpers for the other parts of the window ----
    static void setButtonBackColor(QPushButton* button, const QColor& color);
    static void setBackColor(QWidget* box, const QColor& color);
    // The colour last given by the two setters (invalid when none was).
    static QColor backColor(const QWidget* widget);
    // Runs `handler` whenever `box` (or its edit field) loses the input focus.
    void onFocusLost(QWidget* box, void (MainForm::*handler)());
    // Clears a list and fills it with `entries`, leaving nothing selected and
    // firing no selection event, so the next select fires exactly once.
    static void fillList(QComboBox* list, const QStringList& entries);

    static constexpr QColor kOnLineColor{128, 255, 128};
    static constexpr QColor kOffLineColor{255, 192, 192};
    static constexpr QColor kResumeColor{255, 128, 128};

  signals:
    // After every poll pass that started, with the values its reads brought
    // (decoded once, for every window that follows the passes).
    void pollPassEnded(const kv::MeterValues& values);
    // A Read and Save download wrote its last interval into `path`.
    void lpDownloadFinished(const QString& path, int firstInterval, int lastInterval);
    // Every text written into Text6 (not its clearing) and every message
    // box's text, as it appears.
    void messageShown(const QString& text, kv::MessageKind kind);
    // The tool went off line (by the button, a give-up or a port error).
    void wentOffLine();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // ---- the poll pass's view of the window ----
    void setOnlineText(const QString& text) override;
    void Decode_Poll_Block(const MeterValues& values) override;
    void showFrequency(const QString& text) override;
    void Decode_Phase_Energy(const MeterValues& values) override;
    void setText6(const QString& text) override;
    void showRatios(const QString& ptRatio, const QString& ctRatio) override;
    void showPtRatio2(const QString& text) override;
    void runWriter(PendingCommand command) override;
    bool pollingEnabled() const override;
    void scheduleNextPass() override;
    void passEnded(const PassReadings&, const MeterValues& values) override {
        emit pollPassEnded(values);
    }

    // ---- the download's view of the window ----
    QString startNoText() override;
    QString stopNoText() override;
    int readGroupIndex() override;
    QString serialText() override;
    QString dataCounterText(int group) override;
    QString channelCodeText(int group, int i) override;
    void setStatusText(const QString& text) override;
    void setCommand8Caption(const QString& caption) override;
    void setCommand8Background(Command8Background background) override;
    void setPollTimerEnabled(bool on) override;
    void setDownloadTimerEnabled(bool on) override;
    void showError(const QString& title, const QString& text) override;
    void askYesNo(const QString& title, const QString& text,
                  std::function<void(bool)> answered) override;
    QDateTime now() override;
    QLocale locale() override;
    void downloadFinished(const QString& path, int firstInterval, int lastInterval) override {
        emit lpDownloadFinished(path, firstInterval, lastInterval);
    }

    void connectSettingHandlers();
    void validateIntervalBox(QComboBox* box);
    void confirmThenRaise(const QString& question, bool& flag);
    void groupSettingPress(QComboBox* counter, int group, bool& flag);
    // A setting command's inputs as the controls show them now.
    SettingInputs settingInputs(const SettingCommand& command);
    void followUp(const LineFollow& next);
    void followAddress(std::uint16_t sent);

    void createControls();
    void createTopArea();
    void createRealTimePage(QWidget* page);
    void createTotalKwhPage(QWidget* page);
    void createMeterSettingPage(QWidget* page);
    void createLoadProfileSettingPage(QWidget* page);
    void createLoadProfileReadPage(QWidget* page);
    void createInternalViewPage(QWidget* page);
    void connectHandlers();
    static void alignPagesToTabControl(QTabWidget* tab);

    // The On Line press past its address check: toggles the state.
    void switchOnLine();
    // A transaction's final failure: off line, whatever the address box holds.
    void giveUp();
    void Go_Off_Line();
    void setOnLineControlsEnabled(bool enabled);
    std::optional<int> checkAddressBox(QComboBox* box);
    // Selects `text` in `list`: picked when the list offers it, and then
    // `picked` (the list's selection handler) runs once, also when the entry
    // was selected already (the box, which may show typed text, shows the
    // entry again); typed into the box otherwise and checked by `typed`.
    // False when the list does not offer the text and nothing checks it typed.
    bool selectEntry(QComboBox* list, const QString& text, void (MainForm::*picked)(),
                     void (MainForm::*typed)() = nullptr);
    void toggleItemList(QPlainTextEdit* list, QPushButton* button);
    // After a check on leaving a box: drops the press that moved the focus
    // when its release went to the check's message box.
    void ignorePressAfterBox(Qt::FocusReason reason, QWidget* next);

    // Text6 gets `text`; the message is heard as `kind` unless it is a clearing.
    void setText6As(const QString& text, MessageKind kind);

    // Tests and benchmarks arrange and read the state no control shows.
    friend struct MainFormInternals;

    // ---- state shared by the subsystems ----
    bool Is_On_Line = false;
    std::uint16_t Meter_Address = 0;
    PendingFlags flags;
    bool Display_Item_Refresh = true;
    // Load profile: interval lists and the Read and Save download.
    int LP_Listed_Count = 0;
    std::array<double, 2> LP_Begin_Count{0, 0};

    QtLpFiles ownFiles_; // before the download that writes through it
    ModbusLink link_;
    PollCycle poll_;
    LpDownload lpDownload_; // holds LP_Download_Armed, LP_Next_Interval, ...
    LpHomePlace lpHomePlace_;

    SerialPort& port_;
    MessageTap messageTap_; // every box goes through it
    MessagePresenter& messages_;
    std::function<QDateTime()> now_;
    bool firstShown_ = false;
    QHash<QObject*, void (MainForm::*)()> focusHandlers_;
    QPointer<QWidget> stalePress_;

    // ---- the controls, by where they sit; src/ui/design_names.md says what each is ----
    TopStrip top_;
    QTabWidget *SSTab1{}, *SSTab2{};
    RealTimePage realTime_;         // SSTab2
    TotalKwhPage totalKwh_;         // SSTab2
    MeterSettingPage meterSetting_; // SSTab1
    LpSettingPage lpSetting_;       // SSTab1
    LpReadPage lpRead_;             // SSTab1
    LpInternalPage lpInternal_;     // SSTab1 "Tab 3"
    // The item lists the two "Data Item List" buttons show above the pages.
    QPlainTextEdit *txtLPindex{}, *txtDisplayIndex{};
    QTimer *Timer1Sec{}, *Timer_RS_Lpf{}; // the poll pass; the Read and Save batches
};

} // namespace kv
