# The link check is built with libc++, but this machine's compiled C++ libraries (spdlog, fmt)
# were built with libstdc++, whose names differ: their header-only forms are used instead. The C
# libraries (curl, OpenSSL, mosquitto, libpng) link as they are.
set_target_properties(spdlog::spdlog PROPERTIES
  INTERFACE_COMPILE_DEFINITIONS "SPDLOG_FMT_EXTERNAL;FMT_HEADER_ONLY"
  INTERFACE_LINK_LIBRARIES "Threads::Threads")
