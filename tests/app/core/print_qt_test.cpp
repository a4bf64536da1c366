// A window's print through the Qt display on a print server of the test's own: a queue that refuses the job ends in
// the failure box for the operator who asked for the print; one that takes it gives no box and writes the job.
#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app/core/orvantgf.h"
#include "platform/qt/testing/qt_testing.h"
#include "platform/ui/form.h"
#include "tests/platform/office/print_server.h"

namespace {

namespace ui = stx::ui;

const auto* const kEnvironment = stx::qttest::UseOffscreenQt("app_core_print_qt_test");

class WindowPrintQtTest : public stx::qttest::QtTest {
 protected:
  // Prints the form on the server's default queue, answering "Да" to the print's question and taking every box's
  // text.
  std::vector<std::string> Print(ui::Form& form) {
    std::vector<std::string> boxes;
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      boxes.push_back(box->text().toStdString());
      (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->buttons().front())->click();
    });
    answer.start(20);
    OrvantGf::PrintFormImage(form, 1);
    return boxes;
  }
  officetest::PrintServer server;
};

TEST_F(WindowPrintQtTest, ARefusedJobIsToldAndATakenOneIsWritten) {
  ASSERT_TRUE(server.Ready()) << server.Log();
  ui::Form form("Ranges");
  form.Caption("Диапазоны");
  form.Move(0, 0, 3000, 1500);

  server.Default("Refuses");
  EXPECT_EQ(Print(form), (std::vector<std::string>{"Распечатать форму\n<Диапазоны>?",
                                                   "Форма <Диапазоны> не распечатана.\nПринтер не принял задание."}));
  EXPECT_FALSE(std::filesystem::exists(server.QueueFile("Refuses")));

  server.Default("Files");
  EXPECT_EQ(Print(form), std::vector<std::string>{"Распечатать форму\n<Диапазоны>?"});
  // The server writes the job once it has taken it whole; the print has returned by then.
  const std::string written = server.QueueFile("Files");
  std::error_code ec;
  for (int i = 0; i < 600 && std::filesystem::file_size(written, ec) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_GT(std::filesystem::file_size(written, ec), 0u) << server.Log();
}

}  // namespace
