/*
 * Announces one instrument, simulated or at a given path, to an in-memory registry; a nonzero
 * service_ marks it plugged, so repeated calls to plug or unplug do nothing.
 */
#include "desktop/simulation.h"

#include "platform/log.h"
#include "sim/instrument.h"

namespace bx {

SimulatedPlug::SimulatedPlug(MainLoop& loop, std::unique_ptr<sim::Instrument> instrument)
    : registry_(loop), instrument_(std::move(instrument)) {}

SimulatedPlug::SimulatedPlug(MainLoop& loop, std::string path) : registry_(loop), path_(std::move(path)) {}

SimulatedPlug::~SimulatedPlug() {
  if (instrument_) instrument_->stop();
}

std::string SimulatedPlug::plug() {
  if (plugged()) return "";
  if (instrument_) {
    std::string error;
    // unplug hangs up without calling stop, so a simulator still running is not started again.
    if (!instrument_->running() && !instrument_->start(error)) return error;
    // For a simulator, path() stays empty until this first runs.
    path_ = instrument_->slavePath();
  }
  service_ = registry_.plugInstrument(path_);
  return service_ != 0 ? "" : "the registry took no instrument";
}

void SimulatedPlug::unplug() {
  if (!plugged()) return;
  registry_.unplug(service_);
  service_ = 0;
  if (instrument_) instrument_->hangUp();
}

}  // namespace bx
