#pragma once
// The order-option window of a meter, filled and fitted as a device row opens it, for the display tests.
#include "barcode/barcode.h"
#include "barcode/catalogue.h"
#include "barcode/inpstripf.h"
#include "config/settings.h"
#include "tests/barcode/test_support.h"

struct OptionsWindow {
  FakeSensor snr;
  BarCodeC bc;
  InpStripF win;

  // The window of a meter whose order code is `variant`, with no kept place.
  explicit OptionsWindow(const char* variant) {
    BarCodeM::ResetModuleState();
    WinPos()[InpStripF::kSlot] = {};
    snr.devNum = "1234";
    snr.requestN = 123;
    snr.diameterTxt = "50";
    bc.DefPrm(BarCodeM::FindVariant(variant), snr);
    win.Load();
    bc.EdCtrl(&snr, &win.EdBox);
    win.FitToContent();
  }
  ~OptionsWindow() {
    bc.EdCtrl(nullptr, nullptr);
    win.Unload();
  }
  OptionsWindow(const OptionsWindow&) = delete;
  OptionsWindow& operator=(const OptionsWindow&) = delete;
};
