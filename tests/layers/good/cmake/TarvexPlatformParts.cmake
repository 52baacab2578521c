# The io part of the platform layer in this small tree.
set(TARVEX_PLATFORM_IO_PARTS
  # the loop
  MessageLoop)
