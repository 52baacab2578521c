// A request to end a wait early. A wait that serves the thread's event loop
// runs the host's own handlers meanwhile (a timer, a button); when one of
// them closes the job, the wait must end at once instead of at its
// time-out. The handler runs on the waiting thread, between the wait's
// looks at its conditions, so a plain flag is enough.
#pragma once

class CWaitCancel {
 public:
  void Request() { m_bRequested = true; }
  void Reset() { m_bRequested = false; }
  bool Requested() const { return m_bRequested; }

 private:
  bool m_bRequested = false;
};
