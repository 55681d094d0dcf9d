# Fills a template with what debian/changelog says, so that the version, the dates and the
# release history are written in one place:
#   cmake -DCHANGELOG=debian/changelog -DTEMPLATE=file.in -DOUTPUT=file
#         [-DSCREENSHOTS=folder -DSCREENSHOT_URL=https://...] -P fill.cmake
# @QZ_VERSION@   the version at the top of the changelog
# @QZ_DATE@      the date of that entry, as YYYY-MM-DD
# @QZ_RELEASES@  every entry as an AppStream <release>, newest first
# @QZ_SCREENSHOTS@  an AppStream <screenshots> of the key scripts in SCREENSHOTS, each as
#                NAME.png under SCREENSHOT_URL (nothing when SCREENSHOT_URL is empty)
foreach(var CHANGELOG TEMPLATE OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "fill.cmake: -D${var}= is missing")
  endif()
endforeach()

function(xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# A line may hold a semicolon, which a CMake list would split on: it is kept as \x01.
file(READ "${CHANGELOG}" text)
string(ASCII 1 semi)
string(REPLACE ";" "${semi}" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(QZ_VERSION "")
set(QZ_DATE "")
set(QZ_RELEASES "")
set(version "")  # the entry being read
set(items "")    # its changes read so far, as <li> lines
set(item "")     # the change being read
set(number 0)
macro(end_item)
  if(NOT item STREQUAL "")
    string(APPEND items "          <li>${item}</li>\n")
    set(item "")
  endif()
endmacro()
foreach(line IN LISTS lines)
  math(EXPR number "${number} + 1")
  string(REPLACE "${semi}" ";" line "${line}")
  if(line MATCHES "^quazzles \\(([0-9]+\\.[0-9]+\\.[0-9]+)(-[^)]+)?\\) ")
    if(NOT version STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}:${number}: an entry begins before ${version} has ended")
    endif()
    set(version "${CMAKE_MATCH_1}")
    set(items "")
    set(item "")
  elseif(line MATCHES "^[^ ]")
    message(FATAL_ERROR "${CHANGELOG}:${number}: not an entry of quazzles: ${line}")
  elseif(version STREQUAL "")
    if(NOT line STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}:${number}: outside an entry: ${line}")
    endif()
  elseif(line MATCHES "^  \\* (.+)$")
    end_item()
    xml_escape(item "${CMAKE_MATCH_1}")
  elseif(NOT item STREQUAL "" AND line MATCHES "^    +(.+)$")
    xml_escape(more "${CMAKE_MATCH_1}")
    string(APPEND item " ${more}")
  elseif(line MATCHES "^ -- ")
    end_item()
    if(NOT line MATCHES "^ -- .+>  [A-Z][a-z][a-z], +([0-9]+) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
      message(FATAL_ERROR "${CHANGELOG}:${number}: no date in: ${line}")
    endif()
    set(day "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_3}")
    list(FIND months "${CMAKE_MATCH_2}" month)
    if(month LESS 0 OR items STREQUAL "")
      message(FATAL_ERROR "${CHANGELOG}:${number}: no month, or no change before: ${line}")
    endif()
    math(EXPR month "${month} + 1")
    if(month LESS 10)
      set(month "0${month}")
    endif()
    if(day LESS 10)
      set(day "0${day}")
    endif()
    if(QZ_VERSION STREQUAL "")
      set(QZ_VERSION "${version}")
      set(QZ_DATE "${year}-${month}-${day}")
    endif()
    string(APPEND QZ_RELEASES
      "    <release version=\"${version}\" date=\"${year}-${month}-${day}\">\n"
      "      <description>\n        <ul>\n${items}        </ul>\n      </description>\n"
      "    </release>\n")
    set(version "")
  else()
    end_item()  # a blank line, or a line that belongs to no change
  endif()
endforeach()
if(NOT version STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: the entry of ${version} has no closing line")
endif()
if(QZ_VERSION STREQUAL "")
  message(FATAL_ERROR "${CHANGELOG}: no entry")
endif()
string(REGEX REPLACE "\n$" "" QZ_RELEASES "${QZ_RELEASES}")

set(QZ_SCREENSHOTS "")
if(SCREENSHOT_URL)
  file(GLOB shots "${SCREENSHOTS}/*.keys")
  # The menu first: it is the default picture.
  list(SORT shots)
  string(APPEND QZ_SCREENSHOTS "  <screenshots>\n")
  set(type " type=\"default\"")
  foreach(shot IN LISTS shots)
    get_filename_component(name "${shot}" NAME_WE)
    file(STRINGS "${shot}" caption REGEX "^# caption: " LIMIT_COUNT 1)
    string(REGEX REPLACE "^# caption: " "" caption "${caption}")
    xml_escape(caption "${caption}")
    string(APPEND QZ_SCREENSHOTS
      "    <screenshot${type}>\n      <caption>${caption}</caption>\n"
      "      <image type=\"source\" width=\"640\" height=\"480\">${SCREENSHOT_URL}/${name}.png</image>\n"
      "    </screenshot>\n")
    set(type "")
  endforeach()
  string(APPEND QZ_SCREENSHOTS "  </screenshots>")
endif()

configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
