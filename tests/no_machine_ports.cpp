// Linked into every test. No test reaches a serial port of the machine: as a superuser it would send frames to
// whatever is wired there, as an ordinary user it fails on the port's rights, and on a machine without the port it
// takes another path. Each COM a test uses is its own pseudo-terminal (stx::sim::PtyPair), or a path that is not
// there where a missing port is the point (stx::sim::MissingPort); any other COM passes for present, and opening it
// fails the test that did, on every machine.
#include <gtest/gtest.h>

#include "platform/serial/serial.h"

namespace {

const bool kGuarded = [] {
  stx::serial::SetUnmappedPortGuard([](int com) {
    ADD_FAILURE() << "the test opens COM" << com
                  << ", which it has not mapped to a pseudo-terminal of its own: outside the tests that is the "
                     "machine's own port /dev/ttyS"
                  << com - 1;
  });
  return true;
}();

}  // namespace
