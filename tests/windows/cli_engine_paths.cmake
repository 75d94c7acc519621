# The Windows CLI's engine paths on one test bench file under Wine:
#   --verify says "MD5 OK" (the STREAMINFO MD5 over the native-depth decode), and
#   --native-depth --raw writes PCM with the MANIFEST's native_md5.
# cmake -DEMULATOR=wine -DCLI=... -DINPUT=... -DNATIVE_MD5=... -DOUTPUT=... -P cli_engine_paths.cmake
execute_process(COMMAND ${EMULATOR} ${CLI} decode Z:${INPUT} --verify
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT "${out}${err}" MATCHES "MD5 OK")
  message(FATAL_ERROR "--verify of ${INPUT}: exit ${status}\n${out}${err}")
endif()

file(REMOVE ${OUTPUT})
execute_process(COMMAND ${EMULATOR} ${CLI} decode Z:${INPUT} --native-depth --raw -q -o Z:${OUTPUT}
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT EXISTS ${OUTPUT})
  message(FATAL_ERROR "--native-depth of ${INPUT}: exit ${status}\n${out}${err}")
endif()
file(MD5 ${OUTPUT} digest)
file(REMOVE ${OUTPUT})
if(NOT digest STREQUAL NATIVE_MD5)
  message(FATAL_ERROR "--native-depth of ${INPUT}: MD5 ${digest}, expected ${NATIVE_MD5}")
endif()
