#pragma once
// Control arrays: controls sharing a name, told apart by an index that their events carry. Elements made at design
// time live as long as the form; elements loaded at run time are hidden copies of the lowest element and go again
// with Unload or when the form unloads.
//
//   ui::ControlArray<ui::Label> lblMenu{this, "lblMenu", 12};            // elements 0..11
//   lblMenu.On(&ui::Label::OnClick, [this](int index) { MenuClick(index); });
//   lblTools.Load(3).Caption("Читать");                                  // Load lblTools(3)
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/ui/widget.h"

namespace stx::ui {

// Resets a control and everything inside it to its defaults, innermost first, then the design of user controls.
void ResetTree(Control& control);

class ArrayBase {
 public:
  ArrayBase(const ArrayBase&) = delete;
  ArrayBase& operator=(const ArrayBase&) = delete;
  virtual ~ArrayBase();
  const std::string& Name() const { return name_; }
  Container* Parent() const { return parent_; }
  // Unloads every element loaded at run time (the form unloads).
  virtual void TrimToDesign() = 0;

 protected:
  ArrayBase(Container* parent, std::string name);
  // Brings the form in, as touching a control does.
  void Use() const;
  // A new element: hidden, a copy of source, on top of its siblings.
  void Adopt(Control& element, const Control& source);
  Container* parent_;
  std::string name_;
};

template <class T>
class ControlArray : public ArrayBase {
 public:
  // Elements 0..count-1 exist from design time.
  ControlArray(Container* parent, std::string name, int count = 1) : ArrayBase(parent, std::move(name)) {
    for (int i = 0; i < count; ++i) MakeDesign(i);
  }
  ControlArray(Container* parent, std::string name, std::initializer_list<int> indexes)
      : ArrayBase(parent, std::move(name)) {
    for (int i : indexes) MakeDesign(i);
  }
  ~ControlArray() override {
    // Elements go before the array's container is told about anything else.
    elements_.clear();
  }

  T& operator[](int index) { return At(index); }
  const T& operator[](int index) const { return const_cast<ControlArray*>(this)->At(index); }
  T& operator()(int index) { return At(index); }
  bool Exists(int index) const { return elements_.count(index) != 0; }
  int Count() const { return int(elements_.size()); }
  int LBound() const { return elements_.empty() ? 0 : elements_.begin()->first; }
  int UBound() const { return elements_.empty() ? -1 : elements_.rbegin()->first; }
  bool IsDesignElement(int index) const { return design_.count(index) != 0; }
  std::vector<int> Indexes() const {
    std::vector<int> r;
    for (auto& [i, e] : elements_) r.push_back(i);
    return r;
  }
  template <class F>
  void ForEach(F f) {
    for (int i : Indexes())
      if (Exists(i)) f(*elements_[i]);
  }

  // Load arr(index): a hidden copy of the lowest element. An element that exists is returned as it is.
  T& Load(int index) {
    Use();
    if (auto it = elements_.find(index); it != elements_.end()) return *it->second;
    if (elements_.empty()) throw std::logic_error("control array " + name_ + " has no element to copy");
    const T& source = *elements_.begin()->second;
    auto el = std::make_unique<T>(parent_, name_, index);
    T& ref = *el;
    elements_[index] = std::move(el);
    ResetTree(ref);
    Adopt(ref, source);
    for (auto& install : installers_) install(ref);
    return ref;
  }

  // Unload arr(index): only elements loaded at run time can go; false otherwise.
  bool Unload(int index) {
    auto it = elements_.find(index);
    if (it == elements_.end() || design_.count(index)) return false;
    elements_.erase(it);
    return true;
  }

  void TrimToDesign() override {
    for (auto it = elements_.begin(); it != elements_.end();) {
      if (design_.count(it->first)) {
        ++it;
      } else {
        it = elements_.erase(it);
      }
    }
  }

  // An array-wide handler of an event of the elements: called with the element's index first.
  template <class C, class... A, class F>
  void On(Event<A...> C::*event, F handler) {
    static_assert(std::is_base_of_v<C, T>, "the event is no member of the array's control type");
    auto install = [event, handler](T& el) {
      T* p = &el;
      static_cast<C&>(el).*event = [p, handler](A... args) { handler(p->Index(), std::forward<A>(args)...); };
    };
    for (auto& [i, e] : elements_) install(*e);
    installers_.push_back(install);
  }

  class iterator {
   public:
    using Base = typename std::map<int, std::unique_ptr<T>>::iterator;
    explicit iterator(Base b) : b_(b) {}
    T& operator*() const { return *b_->second; }
    T* operator->() const { return b_->second.get(); }
    iterator& operator++() {
      ++b_;
      return *this;
    }
    bool operator!=(const iterator& o) const { return b_ != o.b_; }
    bool operator==(const iterator& o) const { return b_ == o.b_; }

   private:
    Base b_;
  };
  iterator begin() { return iterator(elements_.begin()); }
  iterator end() { return iterator(elements_.end()); }

 private:
  void MakeDesign(int index) {
    elements_[index] = std::make_unique<T>(parent_, name_, index);
    design_.insert(index);
  }
  T& At(int index) {
    Use();
    auto it = elements_.find(index);
    if (it == elements_.end())
      throw std::out_of_range("control array element " + name_ + "(" + std::to_string(index) + ") does not exist");
    return *it->second;
  }

  std::map<int, std::unique_ptr<T>> elements_;
  std::set<int> design_;
  std::vector<std::function<void(T&)>> installers_;
};

}  // namespace stx::ui
