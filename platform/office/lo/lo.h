#pragma once
// The real office: each Application is a LibreOffice Calc process of its own, driven through UNO over a private
// pipe. This header is all the rest of the program sees of it; UNO types stay inside platform/office/lo.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/office/office.h"

namespace stx::office::lo {

struct StartOptions {
  // No window at all. Without a display (no DISPLAY) the office always runs so; with one, Visible shows the
  // workbooks.
  bool headless = false;
  // A new profile that already knows this office version starts without the first-start checks (seconds).
  bool seededProfile = true;
  // How long the office may take to answer its pipe (a loaded machine starts it slowly).
  int startTimeoutMs = 120000;
  // How long the office may take over a call that it answers by calling the program back (a document's open and
  // close, the end): past it the office counts as hung and is ended, so that it cannot hang the program.
  int callTimeoutMs = 60000;
  // The office program to start; empty: the installed office (a test gives a stand-in).
  std::string program;
  // The office may outlive the program (Detach): it is not ended when the program dies. Without it the office
  // ends with the program, also when the program crashes.
  bool outlives = false;
};

// Starts a new office. Fails with kCannotStart (and the reason) when the office is not installed, does not start
// or does not finish its start in time (startTimeoutMs bounds the whole start, also an office that
// takes its pipe and then never answers). The office ends when the last reference to the Application goes, when the program
// ends, and when the program dies, unless it was started to outlive the program and detached.
Result<std::shared_ptr<Application>> Start(const StartOptions& options = {});

// True when the office's program is installed where the backend looks for it.
bool Installed();

// Takes away the office profiles that earlier runs left in the temporary folder (TMPDIR, else /tmp): a run that was
// killed, or whose watch over an outliving office was. Only this user's own folders of the name the backend gives
// them, and only those no process uses (their lock is free and no running command names them); one being made
// this minute is left alone.
void RemoveLeftProfiles();

}  // namespace stx::office::lo

namespace stx::office::lo {

// A template made from text: the sheets' initial content (see ParseSheets in template.h) and Basic modules
// (name, source) for the document's "Standard" library, stored as an ".ots" at out. Runs an office of its own.
Status BuildTemplate(const std::string& sheetsText, const std::vector<std::pair<std::string, std::string>>& modules,
                     const std::string& out);

}  // namespace stx::office::lo
