#include "platform/office/recording.h"

#include <algorithm>

namespace stx::office {

std::shared_ptr<RecordingApplication> RecordingApplication::Create() {
  return std::shared_ptr<RecordingApplication>(new RecordingApplication());
}

std::shared_ptr<RecordingWorkbook> RecordingApplication::Open(const std::string& fullName) {
  auto wb = std::make_shared<RecordingWorkbook>(weak_from_this(), fullName);
  open_.push_back(wb);
  Record("Open " + fullName);
  return wb;
}

void RecordingApplication::Quit() {
  Record("Quit");
  quit_ = true;
  auto open = open_;
  open_.clear();
  for (auto& wb : open) wb->DoClose(nullptr);
}

void RecordingApplication::Remove(const RecordingWorkbook* wb) {
  open_.erase(std::remove_if(open_.begin(), open_.end(), [wb](const auto& p) { return p.get() == wb; }),
              open_.end());
}

RecordingWorkbook::RecordingWorkbook(std::weak_ptr<RecordingApplication> app, std::string fullName)
    : app_(std::move(app)), fullName_(std::move(fullName)) {}

void RecordingWorkbook::Saved(bool value) {
  saved_ = value;
  if (auto app = app_.lock()) app->Record("Saved " + fullName_ + (value ? "=True" : "=False"));
}

void RecordingWorkbook::Save() {
  if (auto app = app_.lock()) app->Record("Save " + fullName_);
  saved_ = true;
  ++saves_;
}

void RecordingWorkbook::Close() { DoClose("Close "); }

void RecordingWorkbook::OperatorClose() { DoClose("OperatorClose "); }

void RecordingWorkbook::DoClose(const char* who) {
  if (!open_) return;
  auto self = shared_from_this();  // a handler may drop the last outside reference
  auto app = app_.lock();
  if (app && who) app->Record(who + fullName_);
  if (who) {
    bool cancel = false;
    auto handlers = handlers_;  // a handler may disconnect itself
    for (auto& [id, handler] : handlers) {
      if (app) app->Record("BeforeClose " + fullName_);
      if (handler) handler(cancel);
    }
    if (cancel || !open_) return;  // kept open, or the application quit meanwhile and closed it
  }
  open_ = false;
  if (app) {
    app->Remove(this);
    app->Record("Closed " + fullName_);
  }
}

int RecordingWorkbook::ConnectBeforeClose(BeforeCloseHandler handler) {
  int id = nextId_++;
  handlers_.emplace_back(id, std::move(handler));
  return id;
}

void RecordingWorkbook::DisconnectBeforeClose(int id) {
  handlers_.erase(std::remove_if(handlers_.begin(), handlers_.end(), [id](const auto& h) { return h.first == id; }),
                  handlers_.end());
}

}  // namespace stx::office
