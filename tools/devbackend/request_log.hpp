#pragma once
// Every request the stand-in received, in arrival order, for tests to inspect.
#include <mutex>
#include <string_view>
#include <vector>

#include "devbackend/wire.hpp"

namespace vestrel::devbackend {

class RequestLog {
 public:
  void record(const WireRequest& request) {
    std::lock_guard hold(mutex_);
    requests_.push_back(request);
  }
  // The requests on `route` ("POST /auth/v1/token"), or all of them for an empty route.
  std::vector<WireRequest> on(std::string_view route = {}) const {
    std::lock_guard hold(mutex_);
    std::vector<WireRequest> out;
    for (const auto& request : requests_) {
      if (route.empty() || request.route() == route) out.push_back(request);
    }
    return out;
  }
  std::size_t count(std::string_view route = {}) const { return on(route).size(); }

 private:
  mutable std::mutex mutex_;
  std::vector<WireRequest> requests_;
};

}  // namespace vestrel::devbackend
