/*
 * Hands out references to process-wide flags, all false until a caller assigns them.
 */
#include "base/appstate.h"

namespace SplMainM {

bool& ViewOnlyMode() {
  static bool flag = false;
  return flag;
}

bool& TestMode() {
  static bool flag = false;
  return flag;
}

bool& SessionEnding() {
  static bool flag = false;
  return flag;
}

}  // namespace SplMainM
