# What `cmake --install` puts under the prefix, in three components, one
# Debian package each (SnowsledPackage.cmake):
# - library (libsnowsled1): the shared engine;
# - development (libsnowsled-dev): headers, the .so link or the static
#   library, the CMake package and the pkg-config file;
# - programs (snowsled): the three programs, the default scene, the desktop
#   entry, the icon and the man pages.
# Each package's documentation folder holds the copyright file and the
# changelog.
include(CMakePackageConfigHelpers)
get_target_property(engine_type snowsled_engine TYPE)

# --- The engine --------------------------------------------------------------
set(SNOWSLED_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Snowsled)
install(TARGETS snowsled_engine EXPORT SnowsledTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
foreach(header ${SNOWSLED_INSTALLED_HEADERS})
  get_filename_component(dir ${header} DIRECTORY)
  install(FILES ${SNOWSLED_HEADER_STAGE}/snowsled/${header}
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/snowsled/${dir} COMPONENT development)
endforeach()

install(EXPORT SnowsledTargets NAMESPACE Snowsled:: DESTINATION ${SNOWSLED_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/SnowsledConfig.cmake.in
  ${PROJECT_BINARY_DIR}/SnowsledConfig.cmake INSTALL_DESTINATION ${SNOWSLED_CMAKE_DIR})
# 1.x answers any request for 1.y with y <= x; 2.0 would be another package.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/SnowsledConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/SnowsledConfig.cmake
  ${PROJECT_BINARY_DIR}/SnowsledConfigVersion.cmake
  DESTINATION ${SNOWSLED_CMAKE_DIR} COMPONENT development)

# The .pc file finds the prefix from its own place, so the tree can be moved
# (prefix=${pcfiledir}/../.. with libdir lib; one more step with a
# multiarch libdir such as lib/x86_64-linux-gnu).
file(RELATIVE_PATH SNOWSLED_PC_PREFIX ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig
  ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" SNOWSLED_PC_PREFIX "${SNOWSLED_PC_PREFIX}")
file(RELATIVE_PATH SNOWSLED_PC_LIBDIR ${CMAKE_INSTALL_PREFIX} ${CMAKE_INSTALL_FULL_LIBDIR})
file(RELATIVE_PATH SNOWSLED_PC_INCLUDEDIR ${CMAKE_INSTALL_PREFIX}
  ${CMAKE_INSTALL_FULL_INCLUDEDIR})
configure_file(${PROJECT_SOURCE_DIR}/cmake/snowsled.pc.in ${PROJECT_BINARY_DIR}/snowsled.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/snowsled.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

# --- The programs ---------------------------------------------------------------
set(SNOWSLED_PROGRAMS "")
foreach(program snowsled snowscene snowimport)
  if(TARGET ${program})
    list(APPEND SNOWSLED_PROGRAMS ${program})
  endif()
endforeach()
set(SNOWSLED_FULL_SCENEDIR ${CMAKE_INSTALL_FULL_DATADIR}/snowsled/scene)
if(SNOWSLED_PROGRAMS)
  # A shared engine outside the system's library folders is found from the
  # programs' own folder.
  if(engine_type STREQUAL "SHARED_LIBRARY"
     AND NOT CMAKE_INSTALL_FULL_LIBDIR IN_LIST CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES)
    file(RELATIVE_PATH lib_from_programs ${CMAKE_INSTALL_PREFIX}/${SNOWSLED_INSTALL_BINDIR}
      ${CMAKE_INSTALL_FULL_LIBDIR})
    set_target_properties(${SNOWSLED_PROGRAMS} PROPERTIES
      INSTALL_RPATH "$ORIGIN/${lib_from_programs}")
  endif()
  install(TARGETS ${SNOWSLED_PROGRAMS} RUNTIME DESTINATION ${SNOWSLED_INSTALL_BINDIR}
    COMPONENT programs)

  # The manual pages, written in docs/man with the version and paths filled
  # in here, compressed as Debian wants them.
  set(pages "")
  foreach(program ${SNOWSLED_PROGRAMS})
    set(page ${PROJECT_BINARY_DIR}/man/${program}.6)
    configure_file(${PROJECT_SOURCE_DIR}/docs/man/${program}.6 ${page} @ONLY)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -DIN=${page} -DOUT=${page}.gz
        -P ${PROJECT_SOURCE_DIR}/cmake/gzipFile.cmake
      DEPENDS ${page} ${PROJECT_SOURCE_DIR}/cmake/gzipFile.cmake VERBATIM)
    list(APPEND pages ${page}.gz)
  endforeach()
  add_custom_target(snowsled_man_pages ALL DEPENDS ${pages})
  install(FILES ${pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6 COMPONENT programs)
endif()

if(TARGET snowsled AND TARGET snowscene)
  # The default scene, made at build time by the generator with its defaults.
  set(scene ${PROJECT_BINARY_DIR}/share/scene)
  add_custom_command(OUTPUT ${scene}/map_layout.map
    COMMAND snowscene --out ${scene}
    DEPENDS snowscene
    COMMENT "Writing the default scene" VERBATIM)
  add_custom_target(snowsled_default_scene ALL DEPENDS ${scene}/map_layout.map)
  install(DIRECTORY ${scene}/ DESTINATION ${SNOWSLED_INSTALL_SCENEDIR} COMPONENT programs)
endif()

if(TARGET snowsled)
  # The desktop entry starts the program in the default scene. Its paths are
  # those of the prefix installed into (cmake --install --prefix, or /usr
  # for the packages), so it is written at install time, straight into its
  # place: two installs at once never share a file.
  set(desktop ${CMAKE_INSTALL_DATADIR}/applications/snowsled.desktop)
  install(CODE "
    set(SNOWSLED_DESKTOP_EXEC \"\${CMAKE_INSTALL_PREFIX}/${SNOWSLED_INSTALL_BINDIR}/snowsled\")
    set(SNOWSLED_DESKTOP_PATH \"\${CMAKE_INSTALL_PREFIX}/${SNOWSLED_INSTALL_SCENEDIR}\")
    set(desktop \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${desktop}\")
    message(STATUS \"Installing: \${desktop}\")
    configure_file(\"${PROJECT_SOURCE_DIR}/packaging/snowsled.desktop.in\" \"\${desktop}\" @ONLY)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${desktop}\")
    " COMPONENT programs)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/snowsled.svg
    DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps COMPONENT programs)
endif()

# --- Each package's documentation ------------------------------------------------
# The copyright file in Debian's machine-readable form, with LICENSE's text,
# and the changelog, in every package's folder; the README with the programs.
set(SNOWSLED_COMPONENTS development)
if(engine_type STREQUAL "SHARED_LIBRARY")
  list(APPEND SNOWSLED_COMPONENTS library)
endif()
if(SNOWSLED_PROGRAMS)
  list(APPEND SNOWSLED_COMPONENTS programs)
endif()
set(SNOWSLED_PACKAGE_programs snowsled)
set(SNOWSLED_PACKAGE_library libsnowsled${PROJECT_VERSION_MAJOR})
set(SNOWSLED_PACKAGE_development libsnowsled-dev)

set(SNOWSLED_MAINTAINER "Snowsled Developers <snowsled@snowsled.invalid>" CACHE STRING
  "The packages' maintainer: the project, as a name and a mail address")
file(READ ${PROJECT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^MIT License\n\n[^\n]*\n\n" "" license "${license}")
string(REGEX REPLACE "\n+$" "" license "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license "${license}")
string(REPLACE "\n" "\n " SNOWSLED_LICENSE_TEXT " ${license}")
configure_file(${PROJECT_SOURCE_DIR}/packaging/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)

# The changelog is Debian's format; its newest entry must be this version.
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG newest LIMIT_COUNT 1)
if(NOT newest MATCHES "^snowsled \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "CHANGELOG's newest entry is \"${newest}\", not version ${PROJECT_VERSION}")
endif()
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${PROJECT_SOURCE_DIR}/CHANGELOG
    -DOUT=${PROJECT_BINARY_DIR}/changelog.gz -P ${PROJECT_SOURCE_DIR}/cmake/gzipFile.cmake
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG ${PROJECT_SOURCE_DIR}/cmake/gzipFile.cmake VERBATIM)
add_custom_target(snowsled_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(component ${SNOWSLED_COMPONENTS})
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${SNOWSLED_PACKAGE_${component}}
    COMPONENT ${component})
endforeach()
if(SNOWSLED_PROGRAMS)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md
    DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${SNOWSLED_PACKAGE_programs} COMPONENT programs)
endif()
