# The web page: the program as quazzles.js and quazzles.wasm, beside the page, its script, the
# icon and the web app manifest, all in site/ as a static site.
set(QZ_SITE ${CMAKE_BINARY_DIR}/site)
set(QZ_WEB_DIR ${CMAKE_SOURCE_DIR}/src/platform/backends/web)
add_executable(quazzles ${QZ_WEB_DIR}/page_main.cpp)
target_link_libraries(quazzles PRIVATE qz_platform qz_game)
set_target_properties(quazzles PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${QZ_SITE})
# The game's blocking calls (getch, delay, the frame's wait) yield to the browser by Asyncify.
target_link_options(quazzles PRIVATE
  -sASYNCIFY -sASYNCIFY_IMPORTS=[qz_page_sleep,qz_page_ended] -sASYNCIFY_STACK_SIZE=65536
  -sENVIRONMENT=web -sALLOW_MEMORY_GROWTH=1 -sEXPORTED_RUNTIME_METHODS=[FS]
  -sFORCE_FILESYSTEM=1
  # what the page's script calls in the module: the picture in the canvas's colours, and the
  # game as the page keeps it
  -sEXPORTED_FUNCTIONS=[_main,_qz_page_picture,_qz_page_rgba,_qz_page_keep])
# The page's script is a set of plain ES modules in page/, one for each concern, loaded by
# the browser itself from index.html.
set(QZ_PAGE_MODULES query messages run layout picture buttons keys touch speaker pads drop hold
    keep offline game)
set(QZ_SITE_FILES index.html manifest.webmanifest)
foreach(m ${QZ_PAGE_MODULES})
  list(APPEND QZ_SITE_FILES page/${m}.js)
endforeach()
foreach(f ${QZ_SITE_FILES})
  list(APPEND QZ_SITE_OUT ${QZ_SITE}/${f})
  add_custom_command(OUTPUT ${QZ_SITE}/${f}
    COMMAND ${CMAKE_COMMAND} -E copy ${QZ_WEB_DIR}/${f} ${QZ_SITE}/${f}
    DEPENDS ${QZ_WEB_DIR}/${f})
endforeach()
add_custom_command(OUTPUT ${QZ_SITE}/icon.svg
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/data/quazzles.svg ${QZ_SITE}/icon.svg
  DEPENDS ${CMAKE_SOURCE_DIR}/data/quazzles.svg)
# The icons a phone offers to install the page with, made from the same SVG.
find_program(QZ_RSVG_CONVERT rsvg-convert)
if(NOT QZ_RSVG_CONVERT)
  message(FATAL_ERROR "rsvg-convert (Debian package librsvg2-bin) makes the icons: not found")
endif()
foreach(size 192 512)
  list(APPEND QZ_SITE_OUT ${QZ_SITE}/icon-${size}.png)
  add_custom_command(OUTPUT ${QZ_SITE}/icon-${size}.png
    COMMAND ${QZ_RSVG_CONVERT} -w ${size} -h ${size} -o ${QZ_SITE}/icon-${size}.png
            ${CMAKE_SOURCE_DIR}/data/quazzles.svg
    DEPENDS ${CMAKE_SOURCE_DIR}/data/quazzles.svg)
endforeach()
# The service worker last, once every other file of the site is there.
add_custom_command(OUTPUT ${QZ_SITE}/service-worker.js
  COMMAND ${CMAKE_COMMAND} -DSITE=${QZ_SITE} -DTEMPLATE=${QZ_WEB_DIR}/service-worker.js.in
          -DOUTPUT=${QZ_SITE}/service-worker.js -P ${QZ_WEB_DIR}/worker.cmake
  DEPENDS ${QZ_SITE_OUT} ${QZ_SITE}/icon.svg quazzles ${QZ_WEB_DIR}/service-worker.js.in
          ${QZ_WEB_DIR}/worker.cmake)
add_custom_target(site ALL DEPENDS ${QZ_SITE_OUT} ${QZ_SITE}/icon.svg ${QZ_SITE}/service-worker.js
                               quazzles)
