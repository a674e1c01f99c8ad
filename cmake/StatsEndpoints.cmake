# mss_stats_endpoints(<name> STATIC|OBJECT HOST <host[:port]>
#                     UPLOAD_HOST <host[:port]> CA_BUNDLE <file or empty>
#                     ROLE <one line saying whose values these are>)
#
# One library holding the definitions of build_config::kStatisticsHost,
# kStatisticsUploadHost and kCaBundle (declared in BuildConfig.h). They are
# link-time settings: the libraries that read them (the product constants, the
# reporter, the download engine) are compiled once, and each program picks its
# values by what it links.
#
# How a program gets exactly one definition:
#   - The defaults (MSS_STATS_HOST, MSS_STATS_UPLOAD_HOST, MSS_CA_BUNDLE) are
#     a STATIC library, mss_default_stats_endpoints, with this one object file
#     as its only member; mss_app links it, so every program and test that
#     reads the values gets them without naming it.
#   - A program that must report elsewhere (the loopback installers of the
#     end-to-end tests and the demo) links an OBJECT library of its own made
#     by this function. Object files are linked whole and come before every
#     archive on the link line, so by the time the linker scans the defaults'
#     archive nothing is undefined any more and it never pulls that member in.
#     Were it pulled in anyway, the link would fail on duplicate symbols
#     rather than pick one silently.
# The defaults' archive must therefore never hold anything else: any other
# symbol in it could drag the default definitions into such a program.
function(mss_stats_endpoints name kind)
  cmake_parse_arguments(ARG "" "HOST;UPLOAD_HOST;CA_BUNDLE;ROLE" "" ${ARGN})
  if(NOT kind MATCHES "^(STATIC|OBJECT)$" OR NOT ARG_HOST OR NOT ARG_UPLOAD_HOST)
    message(FATAL_ERROR "mss_stats_endpoints(${name}): STATIC or OBJECT, HOST and UPLOAD_HOST are required")
  endif()
  # The values become C++ string literals.
  foreach(value HOST UPLOAD_HOST CA_BUNDLE)
    string(REPLACE "\\" "\\\\" escaped "${ARG_${value}}")
    string(REPLACE "\"" "\\\"" escaped "${escaped}")
    set(MSS_ENDPOINTS_${value} "${escaped}")
  endforeach()
  set(MSS_ENDPOINTS_ROLE "${ARG_ROLE}")
  set(cpp ${CMAKE_BINARY_DIR}/generated/${name}.cpp)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/StatsEndpoints.cpp.in ${cpp} @ONLY)
  add_library(${name} ${kind} ${cpp})
  target_include_directories(${name} PRIVATE ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${name} PRIVATE mss_options)
endfunction()
