#pragma once
// DriveC: one pump frequency converter of the rig, the device that sets the speed of a pump motor and with it the
// flow through the meters under test. The object keeps the converter's settings and their saved line, owns a serial
// line of its own (directly on a COM port, or behind a channel of the counter unit on the device line's port),
// speaks the converter's protocol (pDrive, ABB, VLT 6000: drive_protocols.h), serves the two pages of the table the
// pump window lends it, regulates the frequency to a needed flow and raises it with time during a flow run to make
// up for the falling tank level.
//
// The object is what the settings and the shell know as a converter (SplPubV::DriveObject, config/drives.h);
// RegisterDrives() gives the shell its factory. Everything runs on the one window thread: exchanges are synchronous
// within the line's time-outs and failures are told to the operator in the system's boxes, never thrown.
// Members are defined in drivec.cpp (settings, link, frequency, release), drivec_protocols.cpp (the three
// protocols), drivec_table.cpp (the table pages) and drivec_regulation.cpp (regulation and compensation).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/drives.h"
#include "platform/basic/variant.h"

class RS232QRN;

class DriveC : public SplPubV::DriveObject {
 public:
  // The table's caption while the run manager's mode holds the table (indicator, flow run, test): why it takes no
  // click, and the command that frees it.
  static constexpr const char* kRunCaption = "Проливка: частота - после \"Настройка\"";
  // The settings, in the order of the fields of the saved line.
  struct Settings {
    std::string Name = "No name";
    int32_t ModeDrv = 0;   // 0 none, 1 pDrive, 2 ABB, 3 VLT 6000
    int32_t ConKind = 1;   // 0 directly on a COM port, 1 through a counter-unit channel
    int32_t LinkKind = 1;  // 0 RS-232, 1 RS-485
    int32_t NumPort = 1;   // COM port (direct) or counter channel
    int32_t NetAddr = 1;
    int32_t Baud = 4800;
    int32_t DataBits = 7;
    double StopBits = 1;
    int32_t InterTm = 20;  // inter-byte time-out, ms
    double Fmin = 18, Fmax = 50;
    double Tolerance = 0.01;  // of the flow, a fraction
    double Beta = 3.7, Gamma = 0.027;
    int32_t Comp = 0;       // 0 square, 1 linear, 2 root
    int32_t ReplyTm = 150;  // reply time-out, ms
    int32_t RepeatCount = 1;
  };
  // Protocols.
  enum : int32_t { kNone = 0, kPDrive = 1, kAbb = 2, kVlt = 3 };
  // Lock flags a pDrive converter under local control reports at connection.
  enum : int32_t { kLockA001 = 1, kLockA002 = 2, kLockStatus = 4 };

  DriveC();
  ~DriveC() override;
  DriveC(const DriveC&) = delete;
  DriveC& operator=(const DriveC&) = delete;

  // ---- what the shell and the settings file use
  int32_t DrvIndex() const { return mIndex; }
  void DrvIndex(int32_t NewValue) override { mIndex = NewValue; }
  const std::string& DrvName() const { return mSet.Name; }
  // Also kept in DriveNames at DrvIndex.
  void DrvName(const std::string& NewValue) override;
  void DetachTable() override { TabCtrl(nullptr); }
  // Checks the settings, opens the link and connects in the protocol; shows the page that fits the result and
  // returns the run state (-1 not connected, 0 stopped, 1 running).
  int32_t SetConnection() override;
  // The saved line: the 18 settings joined by dlm. A "," or "|" in the name (or dlm itself) is written as ";",
  // since the settings file splits its line at "," and the fields at "|".
  std::string ObjStr(std::string_view dlm) const override;
  // Takes a saved line split at dlm: each field present by its rule; nothing for an empty dlm or text.
  void ObjStr(std::string_view dlm, std::string_view text) override;
  // Offers a stop of a running converter, closes the link, drops the table and the line and leaves the saved line
  // in DriveStr. The object is of no further use afterwards. A pump this session started counts as running while a
  // later connection failed to tell its state: its link is opened again for the stop. At the end of the session
  // signalled the stop is made without the question. At any end of the session (DriveState::SessionEnd) the pump
  // is noted first (SplPubV::NoteNotStopped) and the note taken back once the stop reached it; an end the operator
  // attends says that the pump may run on, one signalled tells nobody: the next start tells it.
  void Release() override;

  // ---- link
  int32_t COMportSts() const override { return mCOMportSts; }
  // 1 opens the own line (switching the counter channel first when reached through it), 0 closes it; failures are
  // told in a box and leave the link closed.
  void COMportSts(int32_t NewValue) override;
  RS232QRN* CommDev() const { return mCommDev.get(); }

  // ---- run mode, table
  int32_t FlowSts() const override { return mFlowSts; }
  // 0 set-up, 1 monitor, 2 any run; stored clamped, then the regulation goes off (when on) or the table refreshes.
  void FlowSts(int32_t NewValue) override;
  const std::shared_ptr<RowPad::EditCtl>& TabCtrl() const { return mTab; }
  // Holds the table lent by the pump window; nullptr lets it go: page -1, run mode 0, link closed.
  void TabCtrl(std::shared_ptr<RowPad::EditCtl> NewValue) override;
  int32_t TabType() const override { return mTabType; }
  // Builds the page of the sign of the value (nothing without a table, or when that page is shown).
  void TabType(int32_t NewValue) override;
  // Refreshes the commands and colours of the table from the state.
  void DrvCtrlStatus() override;

  // ---- settings
  const Settings& Setup() const { return mSet; }
  double DriveGamma() const { return mSet.Gamma; }
  void DriveGamma(double NewValue) { mSet.Gamma = NewValue; }
  int32_t DriveComp() const { return mSet.Comp; }
  void DriveComp(int32_t NewValue) { mSet.Comp = NewValue; }
  int32_t NumPort() const { return mSet.NumPort; }
  void NumPort(int32_t NewValue);  // above 0
  int32_t DataBits() const { return mSet.DataBits; }
  void DataBits(int32_t NewValue);  // what the own line keeps
  double StopBits() const { return mSet.StopBits; }
  void StopBits(double NewValue);  // what the own line keeps
  int32_t RepeatCount() const { return mSet.RepeatCount; }
  void RepeatCount(int32_t NewValue);  // above 0; 5 for anything above 5
  int32_t DriveModeDrv() const { return mSet.ModeDrv; }
  // Clamped to the protocol list; a new protocol 1..3 sets DataBits 7 (pDrive) or 8.
  void DriveModeDrv(int32_t NewValue);

  // ---- state
  int32_t RunState() const { return mRunSts; }
  int32_t LockFlags() const { return mLock; }
  double SetFrequency() const { return mSetFreq; }
  double RequestedFrequency() const { return mReqFreq; }
  bool Changed() const { return mChanged; }

  // ---- frequency
  // Limits to fmin..fmax, snaps to the protocol's step and makes it the requested frequency; sends it at once in
  // set-up mode, else leaves it pending for the run manager. False when the send failed.
  bool FrequencyLet(double NewValue);
  // Sends the requested frequency while the converter runs (True without sending while it does not).
  bool FrequencyWrt() override;

  // ---- regulation and compensation
  int32_t OutlayFlag() const { return mRegSts; }
  void SetOutlayFlag(int32_t NewValue);
  double NeedOutlay() const { return mNeedOutlay; }
  void NeedOutlay(double NewValue);
  double RealOutlay() const override { return mRealOutlay; }
  // One measured flow: advances the regulation while the control page is shown.
  void RealOutlay(double NewValue) override;
  bool HoldFlag() const override { return mHoldFlag; }
  void HoldFlag(bool NewValue) override;
  double HoldOutlay() const override { return mHoldOutlay; }
  void HoldOutlay(double NewValue) override;  // only while holding
  void FixForComp(bool flag) override;
  // Sends the compensated frequency for tm seconds of the run; False when it cannot be sent (also when the
  // protocol cannot encode it).
  bool Compensation(double tm) override;

  // The box text that reports the result of a frequency correction of the regulation: "" for 0 (none); for -2
  // (no flow) the text shown at the third such result in a row.
  static std::string CorrectionMessage(int32_t result);

  // The millisecond clock of the settling deadline (TmNow of the native library); tests drive their own.
  static void SetClock(std::function<int32_t()> clock);

 private:
  // Rows of the settings page, in their order.
  enum SetRow : int {
    kRowKind,
    kRowConKind,
    kRowLinkKind,
    kRowPort,
    kRowAddr,
    kRowBaud,
    kRowDataBits,
    kRowStopBits,
    kRowReplyTm,
    kRowInterTm,
    kRowRepeats,
    kRowFmin,
    kRowFmax,
    kRowTolPct,
    kRowBeta,
    kRowGamma,
    kRowComp,
    kSetRows,
  };

  // drivec.cpp
  void DriveOn(bool on);
  // The stop of the release, noted first at the session's end; its failure told in a box unless the session ends
  // signalled.
  void StopAtRelease();
  bool LinkOpen();
  // COMportSts(1) whose failures are told in boxes only when tell is set.
  void OpenLink(bool tell);
  void InternalLinkError(const std::string& reason, const std::string& request);
  std::string ConsistencyText() const;
  // Why the port or counter channel cannot be this converter's: "" when the counter unit (through it) or the line
  // (direct) can take the number.
  std::string PortRangeText() const;
  void ApplyLineSettings();
  static int32_t LastKind();

  // drivec_protocols.cpp
  void ProtoConnect();
  bool ProtoSwitch(bool on);
  bool ProtoWrite(double f);
  std::optional<double> ProtoRead();
  bool ProtoEncodable(double f) const;
  int32_t PDriveAsk(const std::string& t, int32_t n, int32_t lenans, std::vector<uint8_t>& ans);
  void PDriveConnect();
  std::optional<std::vector<int16_t>> AbbRead(int32_t r, int32_t c);
  bool AbbWrite(int32_t r, std::vector<int16_t> values);
  void AbbConnect();
  bool AbbSwitch(bool on);
  int32_t VltAsk(std::string_view t, std::vector<uint8_t>& ans);
  std::optional<float> VltRead(std::string_view t);
  void VltConnect();
  void ShowFrequencyRow();
  std::string FrequencyText(double f) const;

  // drivec_table.cpp
  void BuildControlPage();
  void BuildSettingsPage();
  void OnChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void OnCmdPress(int16_t Index);
  void ChangeSetting(int which, stx::Variant& v, std::string& s, bool& Ok);
  void ControlCommand(int16_t Index);
  void SettingsCommand(int16_t Index);
  int SettingRowOf(int16_t Index) const;
  bool ControlShown() const;
  void FrequencyWriteFailed();

  // drivec_regulation.cpp
  int32_t ChangeFrequency();
  bool ReportCorrection(int32_t result);
  void ReadBackFrequency();

  Settings mSet;
  Settings mCopy;          // taken when the settings page is built
  double mCopyTolPct = 1;  // the tolerance as the settings page shows it, in %
  int32_t mIndex = 0;
  std::shared_ptr<RS232QRN> mCommDev;
  bool mReleased = false;
  // This session switched the pump on and has not seen it stop since (by its own stop, or a connection that found it
  // standing).
  bool mStartedHere = false;

  int32_t mCOMportSts = 0;
  int32_t mRunSts = -1;
  int32_t mTabType = -1;
  int32_t mFlowSts = -1;
  int32_t mRegSts = 0;
  int32_t mLock = 0;
  bool mChanged = false;
  bool mFreqEditing = false;
  double mSetFreq = 0;
  double mReqFreq = 0;

  double mNeedOutlay = 0;
  double mRealOutlay = 0;
  bool mHoldFlag = false;
  double mHoldOutlay = 0;
  double mPrevFlow = -1;
  int32_t mCorrCount = 0;
  int32_t mDeadline = 0;
  int32_t mNoFlowCount = 0;
  double mCompRate = 0;
  double mCompBase = 0;

  // The lent table and the indexes its page build returned (-1: not on the page shown).
  std::shared_ptr<RowPad::EditCtl> mTab;
  int32_t mRowSel = -1, mRowFreq = -1, mRowNeed = -1, mRowReal = -1;
  int32_t mCmdRun = -1, mCmdSet = -1, mCmdUp = -1, mCmdDown = -1, mCmdHold = -1, mCmdParams = -1;
  std::array<int32_t, kSetRows> mSetRows{};
  int32_t mCmdAccept = -1, mCmdClose = -1;
};

// Gives the shell the converter objects (SplPubV::SetDriveFactory). The program calls it once at start.
void RegisterDrives();
