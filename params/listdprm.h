#pragma once
// The ordered, 1-based list of device parameters of one device row. The list holds a reference to each item; an
// item may be held elsewhere too, and may stand in several lists or twice in one.
//
// Failures are results, never exceptions: Item outside 1..Count gives nullptr; Remove outside it gives false and
// errInvalidArgument; CreatePrm with a type beyond 16 bits gives nullptr and errOverflow; Count beyond 32767 items
// gives -1 and errOverflow. ErrNumber / ErrMsg hold the reason of the last failed call.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "params/paramc.h"

namespace OvLbMod {

class ListDPrm : public stx::Object {
 public:
  ListDPrm();
  ~ListDPrm() override;

  // For every item in order, NotUpdated := !v: false clears every device snapshot, true takes every device value
  // that was read into the current snapshot.
  void SetUpdate(bool v);
  std::int16_t Count() const;
  // The item at 1 <= index <= Count, else nullptr.
  std::shared_ptr<ParamC> Item(std::int32_t index) const;
  // Appends the item and returns the new count; no object gives -1 and adds nothing.
  std::int32_t Add(std::shared_ptr<ParamC> item);
  // A new parameter with that identifier (unless -1) and type (unless -1; a code outside the allowed set leaves
  // the type -1), appended to the list.
  std::shared_ptr<ParamC> CreatePrm(std::int32_t prmid = -1, std::int32_t prmType = -1);
  // Removes the item at a position given as a number (1..Count); the items behind move up.
  bool Remove(const stx::Variant& index);
  // A new list with a new parameter per item, made by CreatePrm with the item's Id and VType only.
  std::shared_ptr<ListDPrm> Duplicate() const;
  void Clear();

  std::int32_t ErrNumber() const { return mErrNumber; }
  const std::string& ErrMsg() const { return mErrMsg; }

  // The items in order, for callers that walk them.
  const std::vector<std::shared_ptr<ParamC>>& Items() const { return mItems; }

 private:
  void SetError(std::int32_t number, const char* text) const;

  std::vector<std::shared_ptr<ParamC>> mItems;
  mutable std::int32_t mErrNumber = 0;
  mutable std::string mErrMsg;
};

}  // namespace OvLbMod
