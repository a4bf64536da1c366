/*
 * Turns the office's callbacks for a document into queued events, flags and print job records that
 * the program reads later. HookDocument puts a dispatch interceptor on the document's frame and a
 * click handler on its view; both push into the EventSink and return without waiting for a
 * handler, and Take empties the queue for the UI loop. A held command that is to run after all
 * goes through ForwardDispatch, which enters the dispatch chain below the interceptor. The hooks
 * hold the sink weakly, while the flag and print job listeners share ownership of what they write
 * to.
 */
#include <sys/eventfd.h>
#include <unistd.h>

#include <thread>

#include <com/sun/star/awt/EnhancedMouseEvent.hpp>
#include <com/sun/star/awt/MouseButton.hpp>
#include <com/sun/star/awt/XEnhancedMouseClickHandler.hpp>
#include <com/sun/star/frame/XController.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProviderInterception.hpp>
#include <com/sun/star/frame/XDispatchProviderInterceptor.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/sheet/XCellAddressable.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XEnhancedMouseClickBroadcaster.hpp>
#include <com/sun/star/util/URL.hpp>
#include <cppuhelper/implbase1.hxx>
#include <cppuhelper/implbase2.hxx>
#include <com/sun/star/view/PrintJobEvent.hpp>
#include <com/sun/star/view/XPrintJobListener.hpp>

#include "platform/office/lo/lo_internal.h"

namespace stx::office::lo {

using namespace css::uno;

// ---------------------------------------------------------------------------------------------------- sink

EventSink::EventSink() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

EventSink::~EventSink() {
  if (fd_ >= 0) close(fd_);
}

void EventSink::Push(const OfficeEvent& e) {
  {
    // The lock ends before the write below, so a reader woken by the eventfd does not run straight
    // into a mutex still held here.
    std::lock_guard lock(mutex_);
    queue_.push_back(e);
  }
  const uint64_t one = 1;
  // Written after the event is queued, so a reader that sees the descriptor readable finds the
  // event. The result can be ignored for a full counter: the descriptor is readable then anyway.
  [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

std::deque<OfficeEvent> EventSink::Take() {
  uint64_t count = 0;
  // One read resets the whole counter: after three pushes it gives 3 and leaves 0, and the
  // exchange below returns all three events. The counter must be cleared before the queue is
  // taken. An event pushed in between then costs at most a wake-up with an empty queue; in the
  // other order its wake-up could be swallowed while it stays queued.
  [[maybe_unused]] const ssize_t n = read(fd_, &count, sizeof count);
  std::lock_guard lock(mutex_);
  return std::exchange(queue_, {});
}

namespace {

class FlagListener : public cppu::WeakImplHelper1<css::lang::XEventListener> {
 public:
  explicit FlagListener(std::function<void()> set) : set_(std::move(set)) {}
  void SAL_CALL disposing(const css::lang::EventObject&) override { set_(); }

 private:
  std::function<void()> set_;
};

// Fills in the URL by hand, without the office's URL parser. The command must start with the five
// characters ".uno:", which copy(5) cuts off: ".uno:Save" gets the path "Save".
css::util::URL Command(const OUString& complete) {
  css::util::URL url;
  url.Complete = complete;
  url.Main = complete;
  url.Protocol = ".uno:";
  url.Path = complete.copy(5);
  return url;
}

// Holds back the operator's save and close commands of a document's frame: the program's handlers decide on the
// UI thread, and the program then saves or closes. Everything else goes on to the office unchanged.
class Interceptor : public cppu::WeakImplHelper2<css::frame::XDispatchProviderInterceptor, css::frame::XDispatch> {
 public:
  Interceptor(std::weak_ptr<EventSink> sink, int doc) : sink_(std::move(sink)), doc_(doc) {}

  Reference<css::frame::XDispatch> SAL_CALL queryDispatch(const css::util::URL& url, const OUString& target,
                                                          sal_Int32 flags) override {
    // Naming itself as the dispatch for a held command makes the office call dispatch and the
    // status listener methods below for it.
    if (Kind(url.Complete)) return this;
    const auto slave = Slave();
    return slave.is() ? slave->queryDispatch(url, target, flags) : nullptr;
  }
  Sequence<Reference<css::frame::XDispatch>> SAL_CALL
  queryDispatches(const Sequence<css::frame::DispatchDescriptor>& requests) override {
    Sequence<Reference<css::frame::XDispatch>> out(requests.getLength());
    // Goes through queryDispatch, so a batch request is held back by the same rule. Results keep
    // the order of the requests, with a null reference where there is no dispatch.
    for (sal_Int32 i = 0; i < requests.getLength(); ++i)
      out.getArray()[i] = queryDispatch(requests[i].FeatureURL, requests[i].FrameName, requests[i].SearchFlags);
    return out;
  }
  Reference<css::frame::XDispatchProvider> SAL_CALL getSlaveDispatchProvider() override { return Slave(); }
  void SAL_CALL setSlaveDispatchProvider(const Reference<css::frame::XDispatchProvider>& p) override {
    std::lock_guard lock(mutex_);
    slave_ = p;
  }
  Reference<css::frame::XDispatchProvider> SAL_CALL getMasterDispatchProvider() override {
    std::lock_guard lock(mutex_);
    return master_;
  }
  void SAL_CALL setMasterDispatchProvider(const Reference<css::frame::XDispatchProvider>& p) override {
    std::lock_guard lock(mutex_);
    master_ = p;
  }

  // Returns as soon as the event is queued, so the office sees the command as handled although
  // nothing is saved or closed yet. The command's arguments are not passed on; the event carries
  // just its kind and the document's id.
  void SAL_CALL dispatch(const css::util::URL& url, const Sequence<css::beans::PropertyValue>&) override {
    auto kind = Kind(url.Complete);
    if (auto sink = sink_.lock(); sink && kind) sink->Push(OfficeEvent{*kind, doc_});
  }
  // The office's menus and buttons keep showing the state the office itself gives these commands.
  void SAL_CALL addStatusListener(const Reference<css::frame::XStatusListener>& l, const css::util::URL& url) override {
    if (const auto d = Original(url); d.is()) d->addStatusListener(l, url);
  }
  void SAL_CALL removeStatusListener(const Reference<css::frame::XStatusListener>& l,
                                     const css::util::URL& url) override {
    if (const auto d = Original(url); d.is()) d->removeStatusListener(l, url);
  }

  // Hands out a copy of the reference, so that callers talk to the slave with the mutex released.
  // A call into the office under the lock could block a thread that is setting a new slave or
  // master.
  Reference<css::frame::XDispatchProvider> Slave() {
    std::lock_guard lock(mutex_);
    return slave_;
  }
  // Asks the slave and not this object's queryDispatch, which would return this object again for a
  // held command and make addStatusListener call itself without end.
  Reference<css::frame::XDispatch> Original(const css::util::URL& url) {
    const auto slave = Slave();
    return slave.is() ? slave->queryDispatch(url, "_self", 0) : nullptr;
  }

 private:
  // Compares the whole command, so ".uno:SaveAs" is not mistaken for ".uno:Save". The three close
  // commands become one event kind.
  static std::optional<OfficeEvent::Kind> Kind(const OUString& command) {
    if (command == ".uno:Save") return OfficeEvent::Save;
    if (command == ".uno:SaveAs") return OfficeEvent::SaveAs;
    if (command == ".uno:CloseDoc" || command == ".uno:CloseWin" || command == ".uno:CloseFrame")
      return OfficeEvent::Close;
    if (command == ".uno:Quit") return OfficeEvent::Quit;
    return std::nullopt;
  }
  std::weak_ptr<EventSink> sink_;
  int doc_;
  std::mutex mutex_;
  Reference<css::frame::XDispatchProvider> slave_, master_;
};

// Double clicks on the document's view: the cell goes to the UI thread; the office gets its answer (keep its
// own editing or not) from the flag the program set beforehand.
class ClickHandler : public cppu::WeakImplHelper1<css::awt::XEnhancedMouseClickHandler> {
 public:
  ClickHandler(std::weak_ptr<EventSink> sink, int doc, std::shared_ptr<std::atomic<bool>> cancels)
      : sink_(std::move(sink)), doc_(doc), cancels_(std::move(cancels)) {}
  sal_Bool SAL_CALL mousePressed(const css::awt::EnhancedMouseEvent& e) override {
    // True lets the office go on with the click as usual; single clicks and other buttons leave
    // here without an event.
    if (e.ClickCount != 2 || e.Buttons != css::awt::MouseButton::LEFT) return true;
    OfficeEvent ev{OfficeEvent::DoubleClick, doc_};
    try {
      if (Reference<css::sheet::XCellAddressable> cell{e.Target, UNO_QUERY}; cell.is()) {
        const auto a = cell->getCellAddress();
        ev.sheet = a.Sheet, ev.row = a.Row, ev.col = a.Column;
      } else if (Reference<css::sheet::XCellRangeAddressable> range{e.Target, UNO_QUERY}; range.is()) {
        // A range counts as its top left cell: B3:D5 gives row 2 and column 1, counted from 0.
        const auto a = range->getRangeAddress();
        ev.sheet = a.Sheet, ev.row = a.StartRow, ev.col = a.StartColumn;
      } else {
        return true;
      }
    } catch (const Exception&) {
      return true;
    }
    auto sink = sink_.lock();
    // With the sink gone no handler can act on the click, so the office keeps its own editing.
    if (!sink) return true;
    sink->Push(ev);
    return !cancels_->load();  // false: the office leaves the cell out of edit mode
  }
  sal_Bool SAL_CALL mouseReleased(const css::awt::EnhancedMouseEvent&) override { return true; }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  std::weak_ptr<EventSink> sink_;
  int doc_;
  std::shared_ptr<std::atomic<bool>> cancels_;
};

class JobListener : public cppu::WeakImplHelper1<css::view::XPrintJobListener> {
 public:
  explicit JobListener(std::shared_ptr<PrintJobState> state) : state_(std::move(state)) {}
  void SAL_CALL printJobEvent(const css::view::PrintJobEvent& e) override {
    // The state is shared with whoever waits for the job, so an event arriving after the wait was
    // given up still has somewhere to go.
    const std::lock_guard lock(state_->mutex);
    state_->events.push_back(static_cast<int>(e.State));
    state_->changed.notify_all();
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

 private:
  std::shared_ptr<PrintJobState> state_;
};

}  // namespace

Reference<css::view::XPrintJobListener> PrintJobListener(std::shared_ptr<PrintJobState> state) {
  return new JobListener(std::move(state));
}

Reference<css::lang::XEventListener> DeathListener(std::shared_ptr<EventSink> sink) {
  // Sets the flag without writing to the eventfd, so the UI loop is not woken by it; code that
  // needs to know has to read dead.
  return new FlagListener([sink] { sink->dead.store(true); });
}

Reference<css::lang::XEventListener> ClosedListener(std::shared_ptr<std::atomic<bool>> flag) {
  return new FlagListener([flag] { flag->store(true); });
}

// Needs doc.model and doc.id set beforehand, as the hooks copy the id. A document without a
// controller, or whose frame does not support interception, is left without hooks and no error is
// reported.
void HookDocument(Doc& doc, const std::shared_ptr<EventSink>& sink) {
  try {
    const auto controller = doc.model->getCurrentController();
    if (!controller.is()) return;
    Reference<css::frame::XDispatchProviderInterception> frame(controller->getFrame(), UNO_QUERY_THROW);
    Reference<css::frame::XDispatchProviderInterceptor> interceptor = new Interceptor(sink, doc.id);
    frame->registerDispatchProviderInterceptor(interceptor);
    doc.interceptor = interceptor;
    Reference<css::awt::XEnhancedMouseClickHandler> handler = new ClickHandler(sink, doc.id, doc.dblCancels);
    Reference<css::sheet::XEnhancedMouseClickBroadcaster> view(controller, UNO_QUERY);
    // A view that does not broadcast clicks still leaves the interceptor working.
    if (view.is()) view->addEnhancedMouseClickHandler(handler);
    doc.clickHandler = handler;
    // Captures the references themselves and not doc, so removal does not depend on the controller
    // still being the current one.
    doc.unhook = [frame, interceptor, view, handler] {
      try {
        frame->releaseDispatchProviderInterceptor(interceptor);
        if (view.is()) view->removeEnhancedMouseClickHandler(handler);
      } catch (...) {}
    };
  } catch (const Exception&) {}
}

void UnhookDocument(Doc& doc) {
  // The function is emptied before it runs, so a second call does nothing, and the references it
  // captured are released once it returns.
  if (doc.unhook) std::exchange(doc.unhook, nullptr)();
}

void ForwardDispatch(Doc& doc, const std::string& command) {
  // The cast gets back the class behind the plain interface stored by HookDocument; it gives null
  // when the document was never hooked.
  auto* interceptor = dynamic_cast<Interceptor*>(doc.interceptor.get());
  if (!interceptor) return;
  const auto slave = interceptor->Slave();
  if (!slave.is()) return;
  // The thread is detached and may outlive doc, so it takes its own copies of the slave and the
  // URL.
  std::thread([slave, url = Command(U(command))] {
    try {
      // Queried from the slave, since the frame's own chain would lead back to the interceptor and
      // queue the command as a new event. An exception must not leave the thread, as that would
      // terminate the program.
      if (const auto d = slave->queryDispatch(url, "_self", 0); d.is()) d->dispatch(url, {});
    } catch (...) {}
  }).detach();
}

}  // namespace stx::office::lo
