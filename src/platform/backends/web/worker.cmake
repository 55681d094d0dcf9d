# Writes the service worker for the site in SITE: the list of its files and a version made from
# their contents, so that each build that changes anything replaces the cache of the one before.
# cmake -DSITE=... -DTEMPLATE=service-worker.js.in -DOUTPUT=.../service-worker.js -P worker.cmake
cmake_policy(VERSION 3.25)
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service-worker.js)
list(SORT files)

# Every script a page loads is asked for by a name that carries its build (?v=...), the page's
# modules, the program and its code (not the worker, which has one name for good): a browser that keeps the modules of an earlier load by
# their names (WebKit does, whatever the server and the worker say) still runs one build's
# files only. The tag is made from the files without their tags, so a build made again over
# itself keeps its own.
set(tagged index.html)
foreach(f ${files})
  if(f MATCHES "^page/.*[.]js$")
    list(APPEND tagged ${f})
  endif()
endforeach()
set(untagged "")
foreach(f ${files})
  file(READ ${SITE}/${f} text HEX)
  if(f IN_LIST tagged)
    file(READ ${SITE}/${f} text)
    string(REGEX REPLACE "[?]v=[0-9a-f]+(['\"])" "\\1" text "${text}")
  endif()
  string(SHA256 sum "${text}")
  string(APPEND untagged "${f} ${sum}\n")
endforeach()
string(SHA256 tag "${untagged}")
string(SUBSTRING ${tag} 0 16 tag)
foreach(f ${tagged})
  file(READ ${SITE}/${f} text)
  string(REGEX REPLACE "(['\"])(([.]/|page/)?[a-z]+[.](js|wasm))([?]v=[0-9a-f]+)?(['\"])"
         "\\1\\2?v=${tag}\\6" text "${text}")
  file(WRITE ${SITE}/${f} "${text}")
endforeach()
set(all "")
set(list "'./'")
foreach(f ${files})
  file(SHA256 ${SITE}/${f} sum)
  string(APPEND all "${f} ${sum}\n")
  string(APPEND list ", '${f}'")
endforeach()
string(SHA256 version "${all}")
string(SUBSTRING ${version} 0 16 QZ_SITE_VERSION)
set(QZ_SITE_LIST ${list})
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
