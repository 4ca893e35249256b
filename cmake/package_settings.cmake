# Run by cpack (CPACK_PRE_BUILD_SCRIPTS) once the package's files are laid
# out: adds the service's settings file, /etc/default/wayline-serve, which
# the package lists among its conffiles (packaging/conffiles).
file(MAKE_DIRECTORY "${CPACK_TEMPORARY_DIRECTORY}/etc/default")
file(COPY_FILE "${CPACK_WAYLINE_SERVICE_SETTINGS}" "${CPACK_TEMPORARY_DIRECTORY}/etc/default/wayline-serve")
file(CHMOD "${CPACK_TEMPORARY_DIRECTORY}/etc/default/wayline-serve"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
