# Writes the service worker for the site in SITE: the list of its files and a version made from
# their contents, so that each build that changes anything replaces the cache of the one before.
# cmake -DSITE=... -DTEMPLATE=service-worker.js.in -DOUTPUT=.../service-worker.js -P worker.cmake
file(GLOB_RECURSE files RELATIVE ${SITE} ${SITE}/*)
list(REMOVE_ITEM files service-worker.js)
list(SORT files)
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
