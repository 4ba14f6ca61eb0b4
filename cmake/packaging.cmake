# Installation and the Debian packages (CPack's DEB generator), one package
# per install component:
#   setting -> kv4870-setting  the window, its desktop entry, icon, metainfo
#   console -> kv4870          the console program (man pages, completions)
#   logger  -> kv4870-logger   the logger's systemd unit and its sample config
# Anything installed with COMPONENT console lands in the kv4870 package.
#
#   cmake --build build --target package     (or scripts/package.sh)

set(KV_DEB_RELEASE 1)
set(KV_DEB_VERSION "${PROJECT_VERSION}-${KV_DEB_RELEASE}")
set(KV_MAINTAINER "KV-4870 tool developers <kv4870@tarvix.example>"
    CACHE STRING "Maintainer field of the Debian packages")
set(KV_HOMEPAGE "https://tarvix.example/kv4870"
    CACHE STRING "Home page named by the packages and the AppStream metainfo")
set(KV_APP_ID com.tarvix.kv4870_setting)
set(KV_PKG ${CMAKE_CURRENT_SOURCE_DIR}/packaging)
set(KV_PKG_OUT ${CMAKE_CURRENT_BINARY_DIR}/packaging)

# The packages install under /usr; a program found in /usr/bin keeps its
# downloads out of that folder (loadprofile/lp_home.cpp).
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set_property(SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/src/loadprofile/lp_home.cpp
             TARGET_DIRECTORY kv4870_core APPEND PROPERTY COMPILE_DEFINITIONS
             KV_PACKAGED_BIN_DIR="${CPACK_PACKAGING_INSTALL_PREFIX}/bin")

# ---- what each package holds ----
install(TARGETS kv4870-setting RUNTIME DESTINATION bin COMPONENT setting)
install(FILES ${KV_PKG}/${KV_APP_ID}.desktop DESTINATION share/applications COMPONENT setting)
install(FILES ${KV_PKG}/${KV_APP_ID}.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT setting)
# The metainfo's release date is the newest changelog entry's.
file(STRINGS ${KV_PKG}/changelog KV_TRAILER REGEX "^ -- " LIMIT_COUNT 1)
if(NOT KV_TRAILER MATCHES ", ([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
  message(FATAL_ERROR "packaging/changelog: no date in the newest entry's last line")
endif()
set(KV_DAY ${CMAKE_MATCH_1})
set(KV_YEAR ${CMAKE_MATCH_3})
set(KV_MONTHS Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(FIND KV_MONTHS ${CMAKE_MATCH_2} KV_MONTH)
math(EXPR KV_MONTH "${KV_MONTH} + 1")
string(LENGTH "${KV_DAY}" KV_DAY_LEN)
if(KV_DAY_LEN EQUAL 1)
  set(KV_DAY 0${KV_DAY})
endif()
if(KV_MONTH LESS 10)
  set(KV_MONTH 0${KV_MONTH})
endif()
set(KV_RELEASE_DATE ${KV_YEAR}-${KV_MONTH}-${KV_DAY})
configure_file(${KV_PKG}/${KV_APP_ID}.metainfo.xml.in ${KV_PKG_OUT}/${KV_APP_ID}.metainfo.xml
               @ONLY)
install(FILES ${KV_PKG_OUT}/${KV_APP_ID}.metainfo.xml DESTINATION share/metainfo
        COMPONENT setting)

if(TARGET kv4870)
  install(TARGETS kv4870 RUNTIME DESTINATION bin COMPONENT console)
endif()
# A stripped program keeps the compilers' notes in .comment; nothing reads them.
foreach(program kv4870-setting kv4870)
  if(TARGET ${program})
    set(kv_component setting)
    if(program STREQUAL "kv4870")
      set(kv_component console)
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()" COMPONENT ${kv_component})
  endif()
endforeach()

# The logger's unit and sample config: src/logger/CMakeLists.txt (component logger).

# Man pages, compressed as Debian wants them (gzip -9n: no name, no time).
set(KV_GZIPPED)
function(kv_gzip source output)
  add_custom_command(OUTPUT ${output} COMMAND sh -c "gzip -9nc \"$0\" > \"$1\"" ${source} ${output}
                     DEPENDS ${source} VERBATIM)
  set(KV_GZIPPED ${KV_GZIPPED} ${output} PARENT_SCOPE)
endfunction()
kv_gzip(${KV_PKG}/kv4870-setting.1 ${KV_PKG_OUT}/kv4870-setting.1.gz)
install(FILES ${KV_PKG_OUT}/kv4870-setting.1.gz DESTINATION share/man/man1 COMPONENT setting)

# Every package: the Debian changelog, the copyright file and the lintian
# overrides (each explained in its file).
kv_gzip(${KV_PKG}/changelog ${KV_PKG_OUT}/changelog.Debian.gz)
foreach(component setting console logger)
  if(component STREQUAL "console")
    set(pkg kv4870)
  else()
    set(pkg kv4870-${component})
  endif()
  string(TOUPPER ${component} COMP)
  set(CPACK_DEBIAN_${COMP}_PACKAGE_NAME ${pkg})
  install(FILES ${KV_PKG_OUT}/changelog.Debian.gz ${KV_PKG}/copyright
          DESTINATION share/doc/${pkg} COMPONENT ${component})
  if(EXISTS ${KV_PKG}/lintian/${pkg})
    install(FILES ${KV_PKG}/lintian/${pkg} DESTINATION share/lintian/overrides
            COMPONENT ${component})
  endif()
endforeach()
add_custom_target(kv4870_package_files ALL DEPENDS ${KV_GZIPPED})

# The console's manual page comes from the man page rules (COMPONENT console),
# which run before this one; a build without them ships the program without
# a page, and says so to lintian rather than hiding it.
install(CODE [[
  set(kv_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
  file(GLOB kv_man "${kv_root}/share/man/man1/kv4870.1*")
  set(kv_override "${kv_root}/share/lintian/overrides/kv4870")
  set(kv_said)
  if(EXISTS "${kv_override}")
    file(STRINGS "${kv_override}" kv_said REGEX "no-manual-page")
  endif()
  if(NOT kv_man AND NOT kv_said)
    file(APPEND "${kv_override}"
         "# This build has no man page rules for the console; kv4870 --help\n"
         "# describes every command.\n"
         "kv4870: no-manual-page [usr/bin/kv4870]\n")
  endif()
]] COMPONENT console)

# ---- the packages ----
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kv4870)
set(CPACK_PACKAGE_VENDOR "Tarvix")
set(CPACK_PACKAGE_CONTACT "${KV_MAINTAINER}")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL setting console logger)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${KV_DEB_RELEASE})
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${KV_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KV_HOMEPAGE}")
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SOURCE kv4870)
# The libraries each program needs, as dpkg-shlibdeps finds them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_COMPONENT_SETTING_DESCRIPTION [[Tarvix KV-4870 power meter setting and reading tool
The window of the Tarvix KV-4870 setting tool: the Modbus RTU master of one
three-phase KV-4870 meter on a serial port. It reads the meter's values,
sets its ratios, clock, address, line and display, and downloads its load
profile into CSV files; traffic monitor, live trend, charts, wiring check
and settings profiles sit around the designed window.]])
set(CPACK_COMPONENT_CONSOLE_DESCRIPTION [[Tarvix KV-4870 power meter console program
kv4870 reads and sets a Tarvix KV-4870 three-phase power meter over Modbus
RTU from the command line: read values, set them, download the load profile,
scan a line for meters, watch the traffic and export the files.]])
set(CPACK_COMPONENT_LOGGER_DESCRIPTION [[Tarvix KV-4870 meter logger service
The systemd unit that runs 'kv4870 log' unattended, polling the meters named
in /etc/kv4870/log.toml, and a sample of that file.]])
set(CPACK_DEBIAN_SETTING_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_CONSOLE_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_LOGGER_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_LOGGER_PACKAGE_ARCHITECTURE all)
# procps: the unit reloads the logger with kill -HUP.
set(CPACK_DEBIAN_LOGGER_PACKAGE_DEPENDS "kv4870 (>= ${KV_DEB_VERSION}), systemd, procps")
set(CPACK_DEBIAN_LOGGER_PACKAGE_SHLIBDEPS OFF)
# The sample config is the site's to edit: an upgrade keeps their changes.
set(CPACK_DEBIAN_LOGGER_PACKAGE_CONTROL_EXTRA ${KV_PKG}/deb/kv4870-logger/conffiles)

include(CPack)

# ---- checks ----
if(KV_BUILD_SIMULATOR_AND_TESTS)
  # Both programs print the version project() gives, and the packages'
  # changelog starts with it. (Not anchored at the end: a sanitizer build may
  # add its report after the line.)
  add_test(NAME version_console COMMAND kv4870 --version)
  add_test(NAME version_setting COMMAND kv4870-setting --version)
  string(REPLACE "." "\\." KV_VERSION_RE "${PROJECT_VERSION}")
  set_tests_properties(version_console PROPERTIES PASS_REGULAR_EXPRESSION
                       "(^|\n)kv4870 ${KV_VERSION_RE}\n")
  set_tests_properties(version_setting PROPERTIES PASS_REGULAR_EXPRESSION
                       "(^|\n)kv4870-setting ${KV_VERSION_RE}\n"
                       ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  add_test(NAME packaging_changelog_version
           COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${KV_PKG}/changelog -DVERSION=${KV_DEB_VERSION}
                   -P ${CMAKE_CURRENT_SOURCE_DIR}/cmake/check_changelog.cmake)
  # The desktop entry and the metainfo as the desktops and software centres
  # read them (appstream and desktop-file-utils, from scripts/install-deps.sh).
  add_test(NAME packaging_metainfo_valid
           COMMAND appstreamcli validate --no-net --pedantic ${KV_PKG_OUT}/${KV_APP_ID}.metainfo.xml)
  add_test(NAME packaging_desktop_entry_valid
           COMMAND desktop-file-validate ${KV_PKG}/${KV_APP_ID}.desktop)
endif()
