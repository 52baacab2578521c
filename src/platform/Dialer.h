// Dialling the system's dial-up connections: the phone book's entries, the
// credentials and properties stored for them, a dial that waits until the
// connection is up or has failed, and the connection it leaves behind. The
// dial logic itself (dialup/DialUp.cpp) is the same everywhere; each system
// gives its dialer (POSIX: the phone book file of platform/PhoneBook.h and
// its commands; Windows: the Remote Access Service).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/PhoneBookText.h"
#include "platform/WaitCancel.h"

namespace Platform {

using Common::RasDialParams;
using Common::RasEntryProperties;

// What a dial leaves behind, up or failed.
class IDialConnection {
 public:
  virtual ~IDialConnection() = default;
  // Hangs up and waits for it; 0 when it succeeded or there was nothing to
  // hang up. The connection stays valid and may be hung up again.
  virtual int HangUp() = 0;
  // Why the dial failed, ready to be shown: CP932, never holding the
  // password that was dialled with.
  virtual std::string ErrorText() const = 0;
};

class IDialer {
 public:
  virtual ~IDialer() = default;
  // The entry names of the default phone book, in its order; empty when it
  // has none or cannot be read.
  virtual std::vector<std::string> ListEntries() = 0;
  // The credentials stored for the entry (params.strEntryName is set by the
  // caller). 0 on success, else non-zero.
  virtual int ReadDialParams(const std::string& entryName, RasDialParams& params) = 0;
  // The properties the dial needs. 0 on success, else non-zero.
  virtual int ReadEntryProperties(const std::string& entryName, RasEntryProperties& properties) = 0;
  // Dials with the given parameters (params.strPhoneNumber is the number
  // dialled) and blocks until the connection is up or the dial has failed.
  // The connection goes into 'connection' either way, unless the system
  // gave none. 0 when the connection is up, else non-zero.
  virtual int Dial(const RasDialParams& params, const RasEntryProperties& properties,
                   std::unique_ptr<IDialConnection>& connection) = 0;
  // A dial under way (its wait serves the thread's messages) ends, failed,
  // once 'pCancel' is requested. Not owned; null: it ends by itself.
  virtual void SetCancel(const CWaitCancel* pCancel) { (void)pCancel; }
};

// The system's dialer; it lives as long as the process.
IDialer& SystemDialer();

}  // namespace Platform
