#pragma once
// A pseudo-terminal pair standing in for a serial cable: the program opens the slave side through the port table
// (registered under a COM number), the simulated device reads and writes the master side.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace stx::sim {

class PtyPair {
 public:
  // Opens a new pair; with com in 1..256 the slave side becomes that COM number in the port table.
  explicit PtyPair(int com = 0);
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  bool Ok() const { return master_ >= 0; }
  int MasterFd() const { return master_; }
  const std::string& SlavePath() const { return slavePath_; }
  int Com() const { return com_; }

  // Closes the master side as a device that is switched off or unplugged does: the program's side of the line hangs
  // up for good. The COM number stays registered on a path that does not exist, as an unplugged adapter's node
  // vanishes: the terminal's own number is freed once the program lets its side go, and the system hands it to the
  // next terminal opened on the machine (another program's, another test's), which the COM number must never reach.
  // Write and Read then do nothing, and so does a second HangUp: by then the number may be a new terminal's on the
  // same node.
  void HangUp();

  // Writes every byte to the master side (what the device sends).
  bool Write(const std::vector<uint8_t>& bytes);
  bool Write(const uint8_t* p, size_t n);
  // How many bytes Write has sent to the program in all, counted before they go: they may reach the program before
  // the write returns.
  uint64_t Sent() const { return sent_.load(); }
  // The bytes in the slave side's input that nobody has read yet, whether the program has the port open or not.
  uint64_t SlaveQueue() const;
  // Reads from the master side what the program sent, waiting up to ms milliseconds for the first byte and then
  // until quietMs of silence.
  std::vector<uint8_t> Read(int ms, int quietMs = 5);

 private:
  int master_ = -1;
  int slaveKeep_ = -1;  // keeps the slave side alive between the program's opens
  std::string slavePath_;
  int com_ = 0;
  std::atomic<uint64_t> sent_{0};
};

// A COM number that names no device, for as long as it lives: a port the computer does not have.
class MissingPort {
 public:
  explicit MissingPort(int com);
  ~MissingPort();
  MissingPort(const MissingPort&) = delete;
  MissingPort& operator=(const MissingPort&) = delete;

 private:
  int com_;
};

}  // namespace stx::sim
