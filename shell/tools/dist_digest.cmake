# Writes one digest of the built front-end folder (every file's relative name and SHA-256) to OUTPUT, and
# touches OUTPUT only when the digest changed: a rebuilt folder with the same content leaves the asset
# table and the program as they are.
#   cmake -DDIST=<folder> -DOUTPUT=<file> -P dist_digest.cmake
file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${DIST}" "${DIST}/*")
list(SORT files)
set(listing "")
foreach(name IN LISTS files)
  file(SHA256 "${DIST}/${name}" digest)
  string(APPEND listing "${digest}  ${name}\n")
endforeach()
file(WRITE "${OUTPUT}.new" "${listing}")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
