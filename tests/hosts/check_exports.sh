#!/bin/sh
# The shared object exports exactly the public functions.
set -eu
lib=$1
expected="ConnectPopServer ConnectSmtpServer DelPopMail DisConnectPopServer DisConnectSmtpServer FreeHostString HostStringByteLen RecvPopCount RecvPopMail RecvPopMailFile RecvPopMailFiles RecvPopMailText RecvPopSubject RecvPopSubjectText RecvPopUidl SendSMTPMailFile SendSmtpMail SetBaseFolder SetOAuth2Token SetOAuth2TokenProvider SetProgressListener SetSmtpCredentials SetStatusListener"
actual=$(nm -D --defined-only "$lib" | awk '{print $3}' | sed 's/@.*//' | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected" ]; then
  echo "exported: $actual"
  echo "expected: $expected"
  exit 1
fi
