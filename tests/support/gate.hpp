#pragma once
// A gate that a server thread waits at until the test opens it, so that a
// test can act while the program is blocked on that answer.

#include <memory>

namespace glyphmark::testing {

// Copies share one gate. It starts closed.
class Gate {
 public:
  Gate();
  void open();
  // Waits until the gate is open. A wait gives up after a minute, so that a
  // test that has failed cannot keep its server from stopping.
  void pass() const;
  // Whether anyone has come to the gate yet.
  bool reached() const;

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace glyphmark::testing
