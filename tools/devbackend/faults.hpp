#pragma once
// Per-route fault switches and gates that tests set on the stand-in, keyed by the route text
// "METHOD /path" (no query). Thread-safe: tests set them from their own thread while the server
// runs on its own.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace vestrel::devbackend {

struct Fault {
  enum class Drop {
    None,
    BeforeProcessing,  // the connection is closed before the request is handled: nothing changes
    AfterCommit,       // the request is handled (its changes are kept), then closed without a reply
    MidBody,           // the reply's head and half of its body are sent, then the connection closes
    AfterReply,        // the whole reply is sent, then the connection closes
  };

  std::optional<int> status;  // reply with this status and `body` instead of handling the request
  std::string body;
  std::chrono::milliseconds delay{0};  // wait this long before replying
  Drop drop = Drop::None;
  bool hang = false;  // never reply; the connection stays open until the stand-in stops
  int times = -1;     // how many requests it applies to; negative: until cleared

  static Fault reply(int status, std::string body) {
    Fault fault;
    fault.status = status;
    fault.body = std::move(body);
    return fault;
  }
  static Fault delayed(std::chrono::milliseconds delay) {
    Fault fault;
    fault.delay = delay;
    return fault;
  }
  static Fault dropped(Drop drop) {
    Fault fault;
    fault.drop = drop;
    return fault;
  }
  static Fault hanging() {
    Fault fault;
    fault.hang = true;
    return fault;
  }
  Fault once() && {
    times = 1;
    return std::move(*this);
  }
};

class FaultSwitches {
 public:
  void set(const std::string& route, Fault fault);
  void clear(const std::string& route);
  void clear_all();
  // The fault for one request on `route`, counting it against `times`.
  std::optional<Fault> take(const std::string& route);

  // Gates hold every request on their route, before it is handled, until opened.
  void close_gate(const std::string& route);
  void open_gate(const std::string& route);
  bool gate_closed(const std::string& route) const;
  void note_held(const std::string& route, int delta);
  // True once `count` requests are held at the gate, false after `timeout`.
  bool wait_until_held(const std::string& route, int count, std::chrono::milliseconds timeout);

 private:
  mutable std::mutex mutex_;
  std::condition_variable held_changed_;
  std::map<std::string, Fault> faults_;
  std::map<std::string, bool> gates_;  // route -> closed
  std::map<std::string, int> held_;
};

}  // namespace vestrel::devbackend
