/*
 * Sends a function 17 request and has DevIdent turn the reply's bytes into a type code and a name.
 */
#include "link/device/mbusdevname.h"

#include <vector>

#include "link/native_calls.h"
#include "link/rs232qrn.h"

int16_t MBusDevName(RS232QRN& line, std::string& dname, int16_t SlAddr, int16_t CntRepeats) {
  std::vector<uint8_t> qs{static_cast<uint8_t>(SlAddr), 17, 0, 0};
  link_native::CRC16(qs.data(), 2);
  std::vector<uint8_t> ans;
  const int16_t r = line.AskModBus(qs, ans, CntRepeats < 1 ? int16_t{1} : CntRepeats, true, 96);
  if (r == -2) dname = DevIdent::ExceptionText(ans.data(), ans.size());
  if (r <= 0) return r;
  // ReadReply indexes ans by this length, so it is capped at the bytes held even if r is larger.
  const std::size_t received = ans.size() < static_cast<std::size_t>(r) ? ans.size() : static_cast<std::size_t>(r);
  const int16_t code = DevIdent::ReadReply(ans.data(), received, dname);
  // Only a reply under 6 bytes gives -1, with dname untouched.
  if (code == -1) line.ErrMsg("От прибора получен странный ответ (MBusDevName).");
  return code;
}
