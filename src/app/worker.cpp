/*
 * Sets and clears the shared busy flag; setting also clears the notice and repaints.
 */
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

void Worker::clear_busy() {
  auto hold = shared->lock();
  hold->busy = false;
}

}  // namespace vestrel
