// A host program for the on-screen window tests. It takes one command per
// line on stdin and answers each with one line on stdout. Between commands it
// waits in a blocking read and never runs an event loop, as a host thread
// does while the library works, so whatever appears on screen meanwhile was
// put there by the library's immediate repaints.
//
//   open receive|send     the opening sequence ("メール受信" / "メール送信")
//   line TEXT             one status line (TEXT as CP932 bytes)
//   lines N               N numbered status lines
//   close 1|0             answers "CLOSING", runs the closing sequence with
//                         that result, then answers "OK <its result>"
//   serve MS              serves the event loop for MS milliseconds, as the
//                         POP3 client's waits do
//   state                 window open, acknowledged, list size, locale
//   maps                  whether the window module and GTK are loaded
//   msgbox TEXT           the modal message box
//   host-gtk              starts GTK as a host that uses it itself would
//   quit
#include <dlfcn.h>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/Globals.h"
#include "api/ProgressSequences.h"
#include "platform/AsyncSocket.h"
#include "platform/Clock.h"
#include "ui/DlgMsg.h"
#include "ui/ReportStatus.h"

namespace {

bool Loaded(const char* fragment) {
  FILE* maps = std::fopen("/proc/self/maps", "r");
  if (maps == nullptr) return false;
  char line[4096];
  bool found = false;
  while (!found && std::fgets(line, sizeof line, maps) != nullptr) found = std::strstr(line, fragment) != nullptr;
  std::fclose(maps);
  return found;
}

void Answer(const std::string& text) {
  std::fputs(text.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main() {
  std::string input;
  char buffer[8192];
  while (std::fgets(buffer, sizeof buffer, stdin) != nullptr) {
    input = buffer;
    while (!input.empty() && (input.back() == '\n' || input.back() == '\r')) input.pop_back();
    const size_t blank = input.find(' ');
    const std::string command = input.substr(0, blank);
    const std::string argument = blank == std::string::npos ? std::string() : input.substr(blank + 1);

    if (command == "open") {
      OpenProgressWindow(argument == "send" ? kTitleSending : kTitleReceiving);
      Answer("OK");
    } else if (command == "line") {
      ReportStatusText(g_dlgMsg, argument);
      Answer("OK " + std::to_string(g_dlgMsg.m_lstStatus.GetCount()));
    } else if (command == "lines") {
      const int count = std::atoi(argument.c_str());
      for (int i = 1; i <= count; ++i) ReportStatus(g_dlgMsg, "No.%d 受信しました", g_dlgMsg.m_lstStatus.GetCount() + 1);
      Answer("OK " + std::to_string(g_dlgMsg.m_lstStatus.GetCount()));
    } else if (command == "close") {
      Answer("CLOSING");
      const int32_t result = CloseProgressWindow(0, std::atoi(argument.c_str()));
      Answer("OK " + std::to_string(result));
    } else if (command == "serve") {
      const uint32_t start = Platform::GetTickCount32();
      const uint32_t length = static_cast<uint32_t>(std::atoi(argument.c_str()));
      while (Platform::GetTickCount32() - start < length) {
        Platform::DispatchPendingMessages();
        Platform::SleepMs(10);
      }
      Answer("OK");
    } else if (command == "state") {
      const char* locale = std::setlocale(LC_ALL, nullptr);
      Answer("OK open=" + std::to_string(g_dlgMsg.IsWindowOpen() ? 1 : 0) +
             " ack=" + std::to_string(g_dlgMsg.m_bAcknowledged) +
             " lines=" + std::to_string(g_dlgMsg.m_lstStatus.GetCount()) +
             " locale=" + (locale != nullptr ? locale : "?"));
    } else if (command == "maps") {
      Answer(std::string("OK module=") + (Loaded("libtarvex-gtk.so") ? "1" : "0") +
             " gtk=" + (Loaded("libgtk-3.so") ? "1" : "0"));
    } else if (command == "msgbox") {
      CDlgMsg::MessageBox(argument.c_str());
      Answer("OK");
    } else if (command == "host-gtk") {
      // Linked at run time so that the other commands can show that a host
      // without GTK never gets it.
      void* gtk = dlopen("libgtk-3.so.0", RTLD_NOW | RTLD_GLOBAL);
      using InitFn = int (*)(int*, char***);
      auto init = gtk != nullptr ? reinterpret_cast<InitFn>(dlsym(gtk, "gtk_init_check")) : nullptr;
      Answer(init != nullptr && init(nullptr, nullptr) ? "OK" : "ERROR no GTK");
    } else if (command == "quit") {
      break;
    } else {
      Answer("ERROR unknown command " + command);
    }
  }
  return 0;
}
