#include "config/settings.h"

#include "app/shared/devcolumns.h"

ColumnIds& Columns() {
  static ColumnIds ids;
  return ids;
}

const char* ColumnCaption(int id) {
  if (id < 0 || id >= kColumnCount) return "";
  return kDevColumnCaptions[static_cast<std::size_t>(id)];
}

std::array<TabView, kTabViewCount>& TabViews() {
  static std::array<TabView, kTabViewCount> views;
  return views;
}

std::array<WinPosRec, kWinPosSlots>& WinPos() {
  static std::array<WinPosRec, kWinPosSlots> slots;
  return slots;
}

CfgGlobals& Cfg() {
  static CfgGlobals globals;
  return globals;
}
