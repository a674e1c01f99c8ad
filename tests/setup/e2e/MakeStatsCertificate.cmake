# Starts the statistics service once with its standard input at its end, so it
# makes its certificate and key in DATA and stops again. Run as
#   cmake -DSTATS=<mss-stats> -DDATA=<folder> -P MakeStatsCertificate.cmake
# The service keeps a certificate that is still valid, so a second run
# changes nothing.
execute_process(
  COMMAND ${STATS} --data ${DATA} --json-port 0 --upload-port 0 --exit-on-stdin-close
  INPUT_FILE /dev/null
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  RESULT_VARIABLE result
  TIMEOUT 60)
if(NOT EXISTS ${DATA}/cert.pem OR NOT EXISTS ${DATA}/key.pem)
  message(FATAL_ERROR "mss-stats made no certificate in ${DATA} (${result}): ${out}${err}")
endif()
# Installers run by tests as an unprivileged user read the certificate too;
# the key stays the service's.
file(CHMOD ${DATA} DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
file(CHMOD ${DATA}/cert.pem PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
# The build compares times: the certificate is up to date with the service program.
file(TOUCH_NOCREATE ${DATA}/cert.pem)
