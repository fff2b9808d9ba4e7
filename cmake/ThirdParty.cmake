# The two C libraries outside Qt, each as one target whatever provides it:
# its own CMake package (vcpkg, a Windows build of it), else pkg-config
# (Debian), else a plain search of the prefixes CMake knows.
#   soramiru::xlsxwriter   libxlsxwriter, the .xlsx export
#   soramiru::zint         libzint, the Code 39 barcodes

function(soramiru_plain_library target header library)
  find_path(${target}_INCLUDE_DIR NAMES ${header} REQUIRED)
  find_library(${target}_LIBRARY NAMES ${library} REQUIRED)
  add_library(soramiru::${target} UNKNOWN IMPORTED GLOBAL)
  set_target_properties(soramiru::${target} PROPERTIES
    IMPORTED_LOCATION "${${target}_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${${target}_INCLUDE_DIR}")
endfunction()

function(soramiru_alias target found)
  add_library(soramiru::${target} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(soramiru::${target} INTERFACE ${found})
endfunction()

# libxlsxwriter
find_package(xlsxwriter CONFIG QUIET)
if(TARGET xlsxwriter::xlsxwriter)
  soramiru_alias(xlsxwriter xlsxwriter::xlsxwriter)
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(XLSXWRITER QUIET IMPORTED_TARGET GLOBAL xlsxwriter)
  endif()
  if(TARGET PkgConfig::XLSXWRITER)
    soramiru_alias(xlsxwriter PkgConfig::XLSXWRITER)
  else()
    soramiru_plain_library(xlsxwriter xlsxwriter.h xlsxwriter)
  endif()
endif()

# libzint
find_package(Zint CONFIG QUIET)
if(TARGET zint::zint)
  soramiru_alias(zint zint::zint)
elseif(TARGET zint::zint-static)
  soramiru_alias(zint zint::zint-static)
else()
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(ZINT QUIET IMPORTED_TARGET GLOBAL zint)
  endif()
  if(TARGET PkgConfig::ZINT)
    soramiru_alias(zint PkgConfig::ZINT)
  else()
    soramiru_plain_library(zint zint.h zint)
  endif()
endif()
