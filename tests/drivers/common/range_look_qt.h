#pragma once
// What the display tests of the range tables share: a range table drawn by the Qt display after a good "Читать" and
// after one that failed (its box answered as the operator would), compared by their pixels. A failed read must not
// be drawn as a good one: the table's read values, white on its dark ground, are no longer drawn white.
#include <QApplication>
#include <QColor>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "controls/rowedit/qrnedit.h"
#include "platform/qt/qt_backend.h"
#include "platform/ui/form.h"
#include "platform/ui/system.h"
#include "platform/ui/types.h"

namespace drvtest {

// Answers the next message box once it is up (a timer looks for it while the box's own loop runs) with its first
// button, and keeps its text in *text.
inline void AnswerNextBox(std::string* text) {
  auto* timer = new QTimer;
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, [timer, text] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box) return;
    if (text) *text = box->text().toStdString();
    timer->stop();
    timer->deleteLater();
    box->buttons().front()->click();
  });
  timer->start();
}

// The table as the display draws it now, cut from the picture of its form.
inline QImage TablePicture(stx::ui::Form& form, const QRNEdit& table) {
  stx::qt::SyncNow();
  const QImage img = stx::qt::GrabForm(form).convertToFormat(QImage::Format_RGB32);
  const double tx = stx::ui::TwipsPerPixelX(), ty = stx::ui::TwipsPerPixelY();
  return img.copy(int(table.Left() / tx), int(table.Top() / ty), int(table.Width() / tx), int(table.Height() / ty));
}

inline int PixelsOf(const QImage& img, stx::ui::Color c) {
  const QRgb want = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  int n = 0;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == (want & 0xFFFFFF)) ++n;
  return n;
}

// The table after a good read, then after press fails (silence made the meter silent; the box that says so is
// answered), then after press gets through again (heard gave the meter back): the failed read is drawn without the
// read values' colour (what of it remains is less than a quarter), the values in another colour instead, and the
// read that gets through draws the table pixel for pixel as the first. file: the pictures are kept as file_read.png
// and file_failed.png in the test's folder.
inline void ExpectFailedReadDrawnOtherwise(stx::ui::Form& form, const QRNEdit& table,
                                           const std::function<void()>& press, const std::function<void()>& silence,
                                           const std::function<void()>& heard, const std::string& file) {
  const QImage read = TablePicture(form, table);
  ASSERT_FALSE(read.isNull());
  const stx::ui::Color value = table.ColorValue();
  const int readValues = PixelsOf(read, value);
  ASSERT_GT(readValues, 50) << "the read values are drawn in the table's value colour";
  silence();
  std::string box;
  AnswerNextBox(&box);
  press();
  EXPECT_NE(box.find("Ошибка при чтении из прибора."), std::string::npos) << box;
  const QImage failed = TablePicture(form, table);
  EXPECT_TRUE(read.save(QString::fromStdString(file + "_read.png")));
  EXPECT_TRUE(failed.save(QString::fromStdString(file + "_failed.png")));
  EXPECT_NE(failed, read) << "a failed read drawn pixel for pixel as the good one";
  EXPECT_LT(PixelsOf(failed, value), readValues / 4) << "the values still drawn in the read values' colour";
  const stx::ui::Color none = table.ColorValue();
  EXPECT_NE(none, value);
  EXPECT_GT(PixelsOf(failed, none), PixelsOf(read, none) + readValues / 4) << "the values drawn in another colour";
  heard();
  press();
  EXPECT_EQ(TablePicture(form, table), read) << "a read that gets through draws the table as the first";
}

}  // namespace drvtest
