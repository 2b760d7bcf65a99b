# Apple silicon, macOS 11 and later: what the bundle's LSMinimumSystemVersion promises. Static
# libraries, so the bundle needs nothing outside /usr/lib and /System; release builds only (the
# client's build is one).
set(VCPKG_TARGET_ARCHITECTURE arm64)
set(VCPKG_CRT_LINKAGE dynamic)
set(VCPKG_LIBRARY_LINKAGE static)
set(VCPKG_CMAKE_SYSTEM_NAME Darwin)
set(VCPKG_OSX_ARCHITECTURES arm64)
set(VCPKG_OSX_DEPLOYMENT_TARGET 11.0)
set(VCPKG_BUILD_TYPE release)
