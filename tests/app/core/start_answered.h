#pragma once
// The program started on a real display as the operator starts it: the login and the working conditions are
// answered from a timer inside their own modal loops, where a headless script cannot reach them.
#include <QObject>
#include <QTimer>

#include "app/core/dialogs.h"
#include "base/splmainm.h"
#include "platform/ui/input.h"
#include "platform/ui/ui.h"

namespace apptest {

// Logs in as "Иванов" and takes the conditions as they stand; SplMainM::Main's result.
inline bool StartAnswered() {
  QTimer answer;
  answer.setInterval(100);
  QObject::connect(&answer, &QTimer::timeout, [] {
    for (stx::ui::Form* f : stx::ui::Forms()) {
      if (!f->Visible()) continue;
      if (auto* login = dynamic_cast<ExecutorF*>(f)) {
        login->InpExecutor.Text("Иванов");
        stx::ui::input::KeyOn(login->InpExecutor, stx::ui::vbKeyReturn);
        return;
      }
      if (auto* conditions = dynamic_cast<InpPrmF*>(f)) {
        conditions->EdBox.lblCommand_Click(0);
        return;
      }
    }
  });
  answer.start();
  return SplMainM::Main("");
}

}  // namespace apptest
