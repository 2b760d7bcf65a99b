# The macOS application bundle (Apple builds only):
#
#   Korvane資訊客戶端.app/Contents/Info.plist         packaging/macos/Info.plist.in
#   Korvane資訊客戶端.app/Contents/MacOS/Korvane資訊客戶端   the client
#   Korvane資訊客戶端.app/Contents/Resources/AppIcon.icns  made from assets/icons/app_icon.png
#
# The self-update and the installer take the bundle as the install target (three levels above
# the executable) and look for the updater in Contents/Resources/bin.
#
# Nothing else is copied in: the release build links every outside library statically (vcpkg,
# packaging/macos/vcpkg), so the executable needs only what /usr/lib and /System hold, and has no
# run-time search path into the build machine's folders. A build against Homebrew's libraries (a
# developer's Mac) runs only where Homebrew is; scripts/check-macos-bundle says which libraries.
set(KORVANE_BUNDLE_NAME "Korvane資訊客戶端")
set(KORVANE_BUNDLE_ID "com.korvane.customer-desktop-client")

function(korvane_macos_bundle target)
  # The icon: every size the Finder and the Dock ask for, from the 256-pixel picture, with the
  # system's own tools (sips, iconutil).
  set(source ${CMAKE_SOURCE_DIR}/assets/icons/app_icon.png)
  set(iconset ${CMAKE_CURRENT_BINARY_DIR}/AppIcon.iconset)
  set(icns ${CMAKE_CURRENT_BINARY_DIR}/AppIcon.icns)
  set(commands "")
  foreach(size 16 32 128 256)
    math(EXPR double "${size} * 2")
    list(APPEND commands
      COMMAND sips -z ${size} ${size} ${source} --out ${iconset}/icon_${size}x${size}.png
      COMMAND sips -z ${double} ${double} ${source} --out ${iconset}/icon_${size}x${size}@2x.png)
  endforeach()
  add_custom_command(OUTPUT ${icns}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${iconset}
    ${commands}
    COMMAND iconutil -c icns ${iconset} -o ${icns}
    DEPENDS ${source} VERBATIM)
  target_sources(${target} PRIVATE ${icns})
  set_source_files_properties(${icns} PROPERTIES MACOSX_PACKAGE_LOCATION Resources)

  set_target_properties(${target} PROPERTIES
    MACOSX_BUNDLE TRUE
    OUTPUT_NAME "${KORVANE_BUNDLE_NAME}"
    MACOSX_BUNDLE_INFO_PLIST ${CMAKE_SOURCE_DIR}/packaging/macos/Info.plist.in
    MACOSX_BUNDLE_BUNDLE_NAME "${KORVANE_BUNDLE_NAME}"
    MACOSX_BUNDLE_GUI_IDENTIFIER "${KORVANE_BUNDLE_ID}"
    MACOSX_BUNDLE_BUNDLE_VERSION "${PROJECT_VERSION}"
    MACOSX_BUNDLE_SHORT_VERSION_STRING "${PROJECT_VERSION}"
    MACOSX_BUNDLE_ICON_FILE AppIcon
    SKIP_BUILD_RPATH TRUE
    INSTALL_RPATH "")
endfunction()
