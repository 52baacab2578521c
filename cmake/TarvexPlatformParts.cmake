# Which platform files belong to the event-loop, socket and TLS part.
# The platform layer is built as two libraries so that the layers that only
# need files, paths, clocks, host strings and charset conversion (mime and
# everything below it) never link GLib or OpenSSL: tarvex_platform_base holds
# every file of platform/ and platform/<os>/ that is not named here,
# tarvex_platform the ones named here (by file name without extension, in
# either folder). scripts/check-layers reads this list too, so a header named
# here may not be included by a layer that links only the base part.
set(TARVEX_PLATFORM_IO_PARTS
  # The message loop and the sockets whose events it delivers.
  MessageLoop MessageContext AsyncSocket BlockingSocket SocketAddress SocketApi
  SocketStartup HostAddress
  # TLS sessions (OpenSSL on POSIX).
  TlsSession
  # Program output as CP932 (GLib's converter on POSIX) and the dialer that
  # reports it.
  TextConversion Dialer CommandDialer RasDialer)
