#pragma once
// The recording backend: an office application in memory that keeps a log of every call made on it, so that
// tests can see what the program asked of the office without one.
#include <memory>
#include <string>
#include <vector>

#include "platform/office/office.h"

namespace stx::office {

class RecordingWorkbook;

class RecordingApplication : public Application, public std::enable_shared_from_this<RecordingApplication> {
 public:
  static std::shared_ptr<RecordingApplication> Create();

  // Opens a workbook of that file in this application (saved, no changes).
  std::shared_ptr<RecordingWorkbook> Open(const std::string& fullName);

  int WorkbooksCount() const override { return static_cast<int>(open_.size()); }
  void Quit() override;
  bool HasQuit() const { return quit_; }

  // Every call, in order: "Save <name>", "Saved <name>=True", "Close <name>", "BeforeClose <name>",
  // "Closed <name>", "Quit".
  const std::vector<std::string>& Log() const { return log_; }
  void ClearLog() { log_.clear(); }

 private:
  friend class RecordingWorkbook;
  RecordingApplication() = default;
  void Record(std::string entry) { log_.push_back(std::move(entry)); }
  void Remove(const RecordingWorkbook* wb);

  std::vector<std::shared_ptr<RecordingWorkbook>> open_;
  std::vector<std::string> log_;
  bool quit_ = false;
};

class RecordingWorkbook : public Workbook, public std::enable_shared_from_this<RecordingWorkbook> {
 public:
  RecordingWorkbook(std::weak_ptr<RecordingApplication> app, std::string fullName);

  bool Saved() const override { return saved_; }
  void Saved(bool value) override;
  void Save() override;
  void Close() override;
  std::string FullName() const override { return fullName_; }
  std::shared_ptr<Application> App() const override { return app_.lock(); }
  int ConnectBeforeClose(BeforeCloseHandler handler) override;
  void DisconnectBeforeClose(int id) override;

  // Test side: the workbook gets a change; the operator closes it in the office.
  void Change() { saved_ = false; }
  void OperatorClose();
  bool IsOpen() const { return open_; }
  int SaveCount() const { return saves_; }
  int HandlerCount() const { return static_cast<int>(handlers_.size()); }

 private:
  friend class RecordingApplication;
  void DoClose(const char* who);  // who == nullptr: closed by the application's Quit, no event

  std::weak_ptr<RecordingApplication> app_;
  std::string fullName_;
  bool saved_ = true;
  bool open_ = true;
  int saves_ = 0;
  int nextId_ = 1;
  std::vector<std::pair<int, BeforeCloseHandler>> handlers_;
};

}  // namespace stx::office
