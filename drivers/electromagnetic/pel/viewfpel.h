#pragma once
// ViewFPEL: the service window of the electromagnetic meter with the conductivity test. One fixed set of rows (no
// firmware variants): the values it reports as texts, its settings with the conductivity test and the empty-pipe
// alarm, the two display lines and the units, which also carry the commands.
#include <cstdint>
#include <string>
#include <vector>

#include "drivers/electromagnetic/common/viewf_frame.h"

class OvPELC;

class ViewFPEL : public em::ViewFrame {
 public:
  // The row of the saved window places this window takes and stores.
  static constexpr int32_t kSlot = 32;
  // The factory the driver family registers for the model's device type code.
  static void Register();

  explicit ViewFPEL(OvPELC& drv);
  ~ViewFPEL() override;

  QRNEdit& CommandTable() override { return ParamUM; }
  int16_t NodeRow() const override { return mRowNode; }

  // ---- row indexes, -1 while a row is absent ----
  int16_t mRowCrc = -1, mRowMode = -1, mRowRef = -1, mRowMeas = -1, mRowQmax = -1, mRowQcur = -1, mRowResRef = -1,
          mRowResMeas = -1, mRowPipe = -1;
  int16_t mRowSerial = -1, mRowNode = -1, mRowAnsDelay = -1, mRowByteDelay = -1, mRowCutDown = -1, mRowCutUp = -1,
          mRowFmax = -1, mRowKimp = -1, mRowFlowFilter = -1, mRowCondTest = -1, mRowCondFilter = -1, mRowEpLevel = -1,
          mRowEpTime = -1, mRowEpReact = -1, mRowIp = -1;
  int16_t mRowLine1 = -1, mRowLine2 = -1, mRowFlowUnit = -1, mRowVolUnit = -1;

 protected:
  void ModelDesign() override;
  void FillTables(OvSensor& snr) override;
  void ResetItemIndexes() override;
  void LayoutLeft(double& y) override;
  double RightColumnTop() const override { return 0; }
  std::vector<stx::ui::Widget*> MovedDown() override;
  std::vector<std::string> LampTexts() const override;
  bool CorrectBySlotSize() const override { return false; }
  bool ReadForView() override;
  void FillRows() override;
  int32_t ModeValue() const override;
  int16_t ModeRow() const override { return mRowMode; }
  int16_t CrcRow() const override { return mRowCrc; }
  void WriteDevice() override;
  void SetDefaults() override;
  void InitClick() override;
  void DepClick() override;
  // Also keeps the flag in the settings.
  void SetDepOff(int32_t flag) override;
  void DevEditFinished(int16_t Index) override;
  // Also the inter-byte delay below the meter's least one.
  std::string DevRowRefusal(int16_t Index, const stx::Variant& v) const override;
  int16_t KimpRow() const override { return mRowKimp; }
  float HeldKimp() const override;
  bool IsCutOff(int16_t Index) const override { return Index == mRowCutDown || Index == mRowCutUp; }

 private:
  // The least inter-byte delay (ms) the meter answers with.
  static constexpr int32_t kByteDelayMin = 5;
  // The rows compared with the image, each change put into it; the group bits of the changes.
  int32_t CollectRows();
  // The window's own reference steps; False at the first failed exchange, the later ones skipped.
  bool StoreReferences();
  OvPELC& pel_;
  std::vector<std::string> mPipeStates;
};
