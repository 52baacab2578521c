// The name the client greets a server with in EHLO and HELO: a fully
// qualified domain name when the machine has one, else the address literal
// of the connection's local address (RFC 5321 4.1.3).
#pragma once

#include <functional>
#include <string>
#include <string_view>

// Picks the name from what the machine tells: 'host' when it holds a dot,
// else the canonical name 'canonical' gives (asked only then) when that
// holds a dot, else 'localAddress' as an address literal ("[192.0.2.1]",
// "[IPv6:2001:db8::1]"). Names with bytes a greeting cannot carry are
// passed over. Without a local address: 'host' when it is printable ASCII
// without blanks, else "localhost".
std::string ChooseHelloName(std::string_view host, const std::function<std::string()>& canonical,
                            std::string_view localAddress);

// The same from the machine's own names, for a connection whose local
// address is 'localAddress' (numeric; empty: unknown).
std::string MachineHelloName(std::string_view localAddress);
