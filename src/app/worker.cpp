#include "app/worker.hpp"

namespace vestrel {

void Worker::mark_busy() {
  {
    auto hold = shared->lock();
    hold->busy = true;
    hold->clear_notice();
  }
  repaint.notify();
}

// The window is woken as for the start: a screen drawn while busy must not wait for the next
// event to come back.
void Worker::clear_busy() {
  shared->lock()->busy = false;
  repaint.notify();
}

}  // namespace vestrel
