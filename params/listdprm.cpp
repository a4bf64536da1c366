/*
 * Keeps shared parameters in one vector and finds them by a position that starts at 1. Null never
 * enters it, since Add refuses it and CreatePrm appends only objects it has just made, so the
 * loops use each item unchecked. Count, CreatePrm and Remove reset the error fields when they
 * succeed, so a failure's reason has to be read before the next such call.
 */
#include "params/listdprm.h"

#include <limits>
#include <optional>

namespace OvLbMod {

ListDPrm::ListDPrm() = default;
ListDPrm::~ListDPrm() { Clear(); }

void ListDPrm::SetError(std::int32_t number, const char* text) const {
  mErrNumber = number;
  mErrMsg = text;
}

void ListDPrm::SetUpdate(bool v) {
  for (const auto& item : mItems) item->SetNotUpdated(!v);
}

std::int16_t ListDPrm::Count() const {
  if (mItems.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
    SetError(errOverflow, "Overflow");
    return -1;
  }
  mErrNumber = errNone;
  mErrMsg.clear();
  return static_cast<std::int16_t>(mItems.size());
}

std::shared_ptr<ParamC> ListDPrm::Item(std::int32_t index) const {
  if (index < 1 || static_cast<std::size_t>(index) > mItems.size()) return nullptr;
  return mItems[static_cast<std::size_t>(index - 1)];
}

std::int32_t ListDPrm::Add(std::shared_ptr<ParamC> item) {
  if (!item) return -1;
  mItems.push_back(std::move(item));
  return static_cast<std::int32_t>(mItems.size());
}

std::shared_ptr<ParamC> ListDPrm::CreatePrm(std::int32_t prmid, std::int32_t prmType) {
  // The range is tested before the narrowing cast: 65544 would otherwise wrap to 8 and pass as
  // ptText.
  if (prmType < std::numeric_limits<std::int16_t>::min() || prmType > std::numeric_limits<std::int16_t>::max()) {
    SetError(errOverflow, "Overflow");
    return nullptr;
  }
  mErrNumber = errNone;
  mErrMsg.clear();
  auto prm = std::make_shared<ParamC>();
  if (prmid != -1) prm->SetId(prmid);
  if (prmType != -1) prm->SetVType(static_cast<std::int16_t>(prmType));
  mItems.push_back(prm);
  return prm;
}

bool ListDPrm::Remove(const stx::Variant& index) {
  // The position is a number; the items carry no keys, so a text names no item.
  std::optional<std::int32_t> pos;
  if (index.IsNumberKind()) pos = stx::CLng(index);
  // A text leaves pos empty and fails here just like a position out of range, before the list is
  // touched.
  if (!pos || *pos < 1 || static_cast<std::size_t>(*pos) > mItems.size()) {
    SetError(errInvalidArgument, "Invalid procedure call or argument");
    return false;
  }
  mErrNumber = errNone;
  mErrMsg.clear();
  mItems.erase(mItems.begin() + (*pos - 1));
  return true;
}

std::shared_ptr<ListDPrm> ListDPrm::Duplicate() const {
  auto copy = std::make_shared<ListDPrm>();
  copy->mItems.reserve(mItems.size());
  // An Id or VType of -1 carries over too: CreatePrm skips the setter, and the new object's own
  // default is -1.
  for (const auto& item : mItems) copy->CreatePrm(item->Id(), item->VType());
  return copy;
}

void ListDPrm::Clear() {
  mItems.clear();
}

}  // namespace OvLbMod
