# The CMake package of find_package(pondus), on Linux and in the Windows ZIP: the imported
# target pondus::pondus of the export pondusTargets, with its version file.
include(CMakePackageConfigHelpers)

function(pondus_install_cmake_package destination)
  install(EXPORT pondusTargets NAMESPACE pondus:: DESTINATION ${destination})
  set(generated ${CMAKE_BINARY_DIR}/cmake-package)
  configure_package_config_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/pondusConfig.cmake.in
                                ${generated}/pondusConfig.cmake INSTALL_DESTINATION ${destination})
  # The SONAME changes with the major version, and so may the interface. The file also
  # refuses a program of the other width (a 32-bit build against the 64-bit ZIP).
  write_basic_package_version_file(${generated}/pondusConfigVersion.cmake
                                   VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
  install(FILES ${generated}/pondusConfig.cmake ${generated}/pondusConfigVersion.cmake
          DESTINATION ${destination})
endfunction()
