# The Debian package: `cpack --preset deb` (or `cpack -G DEB` in the build
# directory). dpkg-shlibdeps, from dpkg-dev, writes the Depends line; CPack
# also needs the `file` command for it.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mstweight)
set(CPACK_PACKAGE_VENDOR "mstweight developers")
set(CPACK_PACKAGE_CONTACT "mstweight developers <mstweight@users.noreply.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "total weight of a minimum spanning forest of an edge list")
# Lines of at most 80 characters; CPack indents them for the control file.
set(CPACK_PACKAGE_DESCRIPTION [[
mstweight reads an undirected graph with 32-bit integer weights from a text
edge list, records of two vertex names and a weight, and prints one number:
the exact total weight of a minimum spanning forest, computed with Prim's
algorithm. It handles edge lists of hundreds of millions of records in little
memory, read from a file, a pipe or a process substitution.]])
set(CPACK_DEBIAN_PACKAGE_SECTION math)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
include(CPack)
