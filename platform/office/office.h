#pragma once
// Workbook automation: an office application with its open workbooks. This is the part of the interface that the
// workbook keeper needs (a workbook's Saved flag, Save, Close, FullName, its application, the application's
// workbook count and Quit, and the workbook's BeforeClose event); the documents add the rest with the real
// backend. Everything runs on the UI thread; an event raised by the office arrives there as a call of the
// registered handler.
#include <functional>
#include <memory>
#include <string>

namespace stx::office {

class Workbook;

class Application {
 public:
  virtual ~Application() = default;
  // Workbooks.Count: the workbooks open in this application.
  virtual int WorkbooksCount() const = 0;
  // Ends the application (its open workbooks are closed without saving).
  virtual void Quit() = 0;
};

class Workbook {
 public:
  virtual ~Workbook() = default;
  // False while the workbook has changes that are not saved. Setting True drops the changes from the question
  // the office would ask at closing.
  virtual bool Saved() const = 0;
  virtual void Saved(bool value) = 0;
  virtual void Save() = 0;
  // Closes the workbook without arguments: BeforeClose is raised first; a handler that sets cancel keeps it open.
  virtual void Close() = 0;
  // The full path of the workbook's file.
  virtual std::string FullName() const = 0;
  virtual std::shared_ptr<Application> App() const = 0;

  // BeforeClose(Cancel): raised before every close of the workbook, by the program or by the operator in the
  // office. Returns the id to disconnect with.
  using BeforeCloseHandler = std::function<void(bool& cancel)>;
  virtual int ConnectBeforeClose(BeforeCloseHandler handler) = 0;
  virtual void DisconnectBeforeClose(int id) = 0;
};

}  // namespace stx::office
