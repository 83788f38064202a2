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
