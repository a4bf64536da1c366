#pragma once
// ViewFMass: the service window of the Coriolis mass transmitter. Six row editors show the link and pulse-output
// settings (ParamDev), the units (ParamUnit), the settings of the temperature and density test with "Читать",
// "Записать", "Тест" (ParamTest), the live readings in the transmitter's units (ParamCUM) and in standard units
// (ParamSUM), and the rig's own measurements with "Установить Кр", "Запомнить", "Восстановить" (ParamExt); fifteen
// lamps show the bits of the status word.
//
// Everything goes through the driver's caches: a read fills them (MassC::ReadForView) and the window shows them;
// a write stages the changed rows into them and hands the driver the bits of the changed groups
// (MassC::WriteFromView). The parameter save and restore keep nine registers in MMISavePrm.xls, the test its
// protocols in MMITestTD.xls, one sheet per transmitter named by its serial number (viewfmass_params.cpp,
// viewfmass_test.cpp).
//
// A row or command is recognised only by the index kept when it was added: -1 never matches an editor event.
#include <cstdint>
#include <memory>
#include <string>

#include "controls/rowedit/qrnedit.h"
#include "drivers/common/hooks.h"
#include "drivers/common/view_read.h"
#include "platform/office/office.h"
#include "platform/ui/control_array.h"
#include "platform/ui/controls.h"
#include "platform/ui/form.h"

class MassC;
class OvSensor;

class ViewFMass : public stx::ui::Form, public drv::ViewWindow {
 public:
  // The row of the saved window places this window takes and stores.
  static constexpr int kSlot = 45;
  static constexpr stx::ui::Color kGrey = 0xA0A0A0, kRed = 0x0000FF, kBusyGrey = 10526880;

  // The factory the driver family registers for device type code 17.
  static void Register();

  explicit ViewFMass(MassC& drv);
  ~ViewFMass() override;

  // Builds the six editors, lays the window out, places it and reads the transmitter.
  void CreateView(OvSensor& snr) override;
  void ShowModal() override;

  // ---- operations (the commands call them) ----
  void ResetItemIndexes();
  // Every command but "Читать" follows flag.
  void EnableCommands(bool flag);
  void ShowErrBits(int32_t bits);
  void ReadDevice();
  void WriteDevice();
  void SetKFactor();
  void SaveParams();
  // Result 2 (the address restored) closes the window once the command that ran it has returned.
  void RestoreParams();
  void RunTest();
  // Lays out the protocol sheet of n readings; nothing without a sheet or for n below 1.
  void FormatTestSheet(const std::shared_ptr<stx::office::Worksheet>& sheet, int32_t n);

  // ---- window state ----
  bool CommandsEnabled() const { return mCommandsEnabled; }
  bool KChanged() const { return mKChanged; }
  int32_t TestCounter() const { return mTestCounter; }
  int32_t MassUnitIndex() const { return mMassUnitIndex; }
  int32_t VolUnitIndex() const { return mVolUnitIndex; }
  int32_t DensUnitIndex() const { return mDensUnitIndex; }
  int32_t TempUnitIndex() const { return mTempUnitIndex; }

  QRNEdit ParamDev{this, "ParamDev"};
  QRNEdit ParamUnit{this, "ParamUnit"};
  QRNEdit ParamTest{this, "ParamTest"};
  QRNEdit ParamCUM{this, "ParamCUM"};
  QRNEdit ParamSUM{this, "ParamSUM"};
  QRNEdit ParamExt{this, "ParamExt"};
  stx::ui::Label lblErrTtl{this, "lblErrTtl"};
  stx::ui::ControlArray<stx::ui::Label> lblErr{this, "lblErr", 1};
  stx::ui::ListBox TestLB{this, "TestLB"};

  // ---- row and command indexes, -1 while absent ----
  int16_t mRowAddr = -1, mRowDelay = -1, mRowOrder = -1, mRowProcess = -1, mRowDirection = -1, mRowMaxQ = -1,
          mRowK = -1, mRowPulse = -1;
  int16_t mRowMassUnit = -1, mRowVolUnit = -1, mRowDensUnit = -1, mRowTempUnit = -1;
  int16_t mRowInterval = -1, mRowCount = -1, mRowErrT = -1, mRowErrDens = -1;
  int16_t mCmdRead = -1, mCmdWrite = -1, mCmdTest = -1;
  int16_t mRowCumMass = -1, mRowCumVol = -1, mRowCumDens = -1, mRowCumTemp = -1;
  int16_t mRowSumMass = -1, mRowSumVol = -1, mRowSumDens = -1, mRowSumTemp = -1;
  int16_t mRowPress = -1, mRowTemp = -1, mRowDens = -1;
  int16_t mCmdSetK = -1, mCmdSave = -1, mCmdRestore = -1;

  // The list line of a test reading (eleven fields without separators).
  static std::string TestLine(int32_t k, double t1, double t0, double dt, double et, double r1, double r0, double dr,
                              double er);

 protected:
  void Design() override;

 private:
  void FormLoad();
  void FormQueryUnload(int& Cancel, int UnloadMode);
  void BuildEditors();
  void Layout();
  // The brackets of an exchange: the window and its editors grey and the window disabled, then the colours back.
  void Busy();
  void Free();
  // The factor from the transmitter's flow unit to litres or kilograms, by the recorded process in the caches.
  double FlowUnitFactor() const;
  void DevChange(int16_t Index, stx::Variant& v, std::string& s, bool& Ok);
  void MarkChange(QRNEdit& t, int16_t Index);
  void TestCmd(int16_t Index);
  void ExtCmd(int16_t Index);
  // The rig's temperature: the counter unit's input when one is in use and it reads, else the hand-set value.
  static double RigTemperature();

  MassC& drv_;
  OvSensor* mSnr = nullptr;
  int32_t mMassUnitIndex = -1, mVolUnitIndex = -1, mDensUnitIndex = -1, mTempUnitIndex = -1;
  bool mCommandsEnabled = false;
  bool mKChanged = false;
  int32_t mTestCounter = 0;
  int mBusyDepth = 0;
  stx::ui::Color mKeptBack = 0;
  // Lives as long as the window object: a close posted from inside an editor's command finds it gone or not.
  std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
  // The meter's tables, drawn as values without information after a read that failed.
  drv::UnreadLook mUnread{{&ParamDev, &ParamUnit, &ParamTest, &ParamCUM, &ParamSUM, &ParamExt}};
};
