# The PAM service of the saver's lock. PAM reads its services from /etc/pam.d whatever the
# install prefix (a /usr/local/etc/pam.d would never be read), so the folder is absolute by
# default; packagers may point it elsewhere, and DESTDIR applies as usual.
set(TOLVANI_PAM_SERVICE_DIR /etc/pam.d CACHE PATH "Folder of the PAM service files")
install(FILES ${PROJECT_SOURCE_DIR}/res/pam/tolvani DESTINATION ${TOLVANI_PAM_SERVICE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
