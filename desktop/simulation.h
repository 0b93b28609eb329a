#pragma once
// An instrument that the application plugs in through the in-memory
// registry: the built-in simulator on a pty (--simulate), or a serial node
// given by path (--port). Unplugging the simulator also hangs its pty up, as
// pulling the cable does to a real port.
#include <memory>
#include <string>

#include "link/simulated_registry.h"

namespace bx {
namespace sim {
class Instrument;
}

class SimulatedPlug {
 public:
  // The simulator's pty is the serial node.
  SimulatedPlug(MainLoop& loop, std::unique_ptr<sim::Instrument> instrument);
  // path is the serial node.
  SimulatedPlug(MainLoop& loop, std::string path);
  ~SimulatedPlug();
  SimulatedPlug(const SimulatedPlug&) = delete;
  SimulatedPlug& operator=(const SimulatedPlug&) = delete;

  UsbRegistry& registry() { return registry_; }
  // Starts the simulator when there is one and announces the instrument;
  // "" on success, else why not.
  std::string plug();
  void unplug();
  bool plugged() const { return service_ != 0; }
  sim::Instrument* instrument() const { return instrument_.get(); }
  const std::string& path() const { return path_; }

 private:
  SimulatedRegistry registry_;
  std::unique_ptr<sim::Instrument> instrument_;
  std::string path_;
  UsbService service_ = 0;
};

}  // namespace bx
