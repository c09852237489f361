# Qt for the Windows build's window, for scripts/build-windows-deps.sh, which
# sources this file: Core, Gui, Widgets and Test of Debian's qt6-base, with
# the Windows platform plugin and the Windows Vista style.
#
# Qt is built as DLLs, which the program's zip carries beside it: Qt's
# LGPL lets a user replace them, and the window program and the console
# program share one copy. The DLLs hold their own copy of the compiler's
# runtime (the toolchain file links with -static), so the zip needs no DLL
# from the compilers.
#
# Configured lean: none of Network, SQL, D-Bus, XML, Concurrent or printing;
# no font engine but Windows' own (no FreeType or HarfBuzz), no image
# plugins; and without widgets and features the window does not use. Two
# settings are forced by Debian's 6.4.2 source: the Windows platform plugin
# includes a tablet header that Debian's repacked source lacks, so tablet
# events are off; and it does not compile without OpenGL, so Qt's dynamic
# OpenGL (which needs nothing beyond Windows) stays on. Direct2D itself must
# stay on too, since the DirectWrite font database that the plugin uses is
# built only with it; only its own platform plugin (Direct2D 1.1) is left
# out.

sources+=(qt6-base)
# Qt's tools (moc, rcc, uic) run on this machine: they come from Debian's
# Qt of the same version, which the cross-build checks.
tool_packages+=(qt6-base-dev qt6-base-dev-tools ninja-build perl)

qt_features_off=(
  network sql dbus printsupport concurrent xml
  freetype harfbuzz tabletevent vulkan direct2d1_1
  jpeg gif ico zstd icu glib pdf movie textodfwriter textmarkdownreader textmarkdownwriter
  sessionmanager systemtrayicon whatsthis sharedmemory systemsemaphore
  style-fusion style-stylesheet graphicsview graphicseffect scroller mdiarea dockwidget
  calendarwidget datetimeedit dial lcdnumber splashscreen toolbox fontcombobox
  commandlinkbutton keysequenceedit syntaxhighlighter textbrowser tablewidget columnview
  datawidgetmapper undoview colordialog fontdialog errormessage wizard
  transposeproxymodel concatenatetablesproxymodel
)

# The build, called once the sources are fetched.
build_set() {
  local features=() feature
  for feature in "${qt_features_off[@]}"; do
    features+=("-DFEATURE_${feature//-/_}=OFF")
  done
  cmake_package qt6-base -G Ninja -DBUILD_SHARED_LIBS=ON \
    -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
    -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
    -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
    "${features[@]}"
  # Qt's own build internals and the files for qmake builds (.prl files,
  # the bundled libraries' .pri files) are of no use to a program built with
  # CMake, and they name the folders Qt was built in.
  rm -rf "$stage/lib/cmake/Qt6BuildInternals" "$stage/lib/"*.prl "$stage/mkspecs/modules/qt_ext_"*.pri
  # The full texts of Qt's licences, which Debian's summary only names.
  install -m 644 "$work/src/qt6-base/LICENSES"/*.txt "$stage/share/licenses/qt6-base/"
}
