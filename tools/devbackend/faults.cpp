/*
 * Keeps per-route fault and gate tables behind one mutex, so a test thread can change them while
 * server coroutines check them on every request. A request that finds its gate closed calls
 * note_held(+1), polls gate_closed until the gate opens, then calls note_held(-1), and only then
 * does take hand out its fault. wait_until_held lets a test block until a chosen number of
 * requests are waiting at a gate.
 */
#include "devbackend/faults.hpp"

namespace vestrel::devbackend {

void FaultSwitches::set(const std::string& route, Fault fault) {
  std::lock_guard hold(mutex_);
  faults_[route] = std::move(fault);
}

void FaultSwitches::clear(const std::string& route) {
  std::lock_guard hold(mutex_);
  faults_.erase(route);
}

void FaultSwitches::clear_all() {
  std::lock_guard hold(mutex_);
  faults_.clear();
  gates_.clear();
}

std::optional<Fault> FaultSwitches::take(const std::string& route) {
  std::lock_guard hold(mutex_);
  const auto found = faults_.find(route);
  if (found == faults_.end()) return std::nullopt;
  Fault fault = found->second;
  // A positive times counts down once per request. once() sets 1, so the first take returns the
  // fault and erases it, and the next take returns nothing.
  if (found->second.times > 0 && --found->second.times == 0) faults_.erase(found);
  return fault;
}

void FaultSwitches::close_gate(const std::string& route) {
  std::lock_guard hold(mutex_);
  gates_[route] = true;
}

void FaultSwitches::open_gate(const std::string& route) {
  std::lock_guard hold(mutex_);
  gates_.erase(route);
}

bool FaultSwitches::gate_closed(const std::string& route) const {
  std::lock_guard hold(mutex_);
  const auto found = gates_.find(route);
  return found != gates_.end() && found->second;
}

void FaultSwitches::note_held(const std::string& route, int delta) {
  {
    std::lock_guard hold(mutex_);
    held_[route] += delta;
  }
  // Waiters re-check their count under the mutex, so they are notified after it is released.
  held_changed_.notify_all();
}

bool FaultSwitches::wait_until_held(const std::string& route, int count, std::chrono::milliseconds timeout) {
  std::unique_lock hold(mutex_);
  return held_changed_.wait_for(hold, timeout, [&] { return held_[route] >= count; });
}

}  // namespace vestrel::devbackend
