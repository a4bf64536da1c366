// The parts of the headless backend that deal with forms.
#include "platform/ui/form.h"
#include "platform/ui/headless.h"
#include "platform/ui/raster.h"

namespace stx::ui {

// A modal form is answered by the script: the scripted action runs while the form is up, as the operator would
// act on it, and must close it.
void HeadlessBackend::RunModal(Form& form) {
  BoxRecord rec{BoxRecord::kModal, form.Name(), form.Caption(), 0, 0, std::nullopt, true};
  Expectation* e = Match(BoxRecord::kModal, form.Name(), form.Caption());
  if (!e) {
    rec.expected = false;
    boxes_.push_back(rec);
    Fail("unexpected modal form " + form.Name() + " \"" + form.Caption() + "\"" + NextExpectedText());
    form.Hide();
    return;
  }
  boxes_.push_back(rec);
  auto act = e->act;
  if (act) act(form);
  if (form.IsLoaded() && form.Visible()) {
    Fail("modal form " + form.Name() + " is still open after its scripted action; it is hidden now");
    form.Hide();
  }
}

Picture HeadlessBackend::CaptureForm(Form& form) { return RenderForm(form); }

void HeadlessBackend::Notify(Form& form, FormEvent event) {
  if (event == FormEvent::Changed) return;
  notifications_.emplace_back(form.Name(), event);
}

bool HeadlessBackend::ActivateProgram(int processId, int boundMs) {
  (void)boundMs;
  programsActivated_.push_back(processId);
  return false;
}

}  // namespace stx::ui
