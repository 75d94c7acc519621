# Sets the AppContainer flag (IMAGE_DLLCHARACTERISTICS_APPCONTAINER, 0x1000) in the
# DLL's PE header, which the GNU linker cannot set and the Store's binary checks ask
# for. DllCharacteristics is the 16-bit little-endian field at offset 70 of the optional
# header, in PE32 and PE32+ alike; the optional header follows the 4-byte signature and
# the 20-byte file header at e_lfanew. The flag is bit 4 of the field's high byte.
# cmake -DDLL=... -P mark_appcontainer.cmake
function(read_byte offset result)
  file(READ ${DLL} hex OFFSET ${offset} LIMIT 1 HEX)
  math(EXPR value "0x${hex}")
  set(${result} ${value} PARENT_SCOPE)
endfunction()

read_byte(60 b0)
read_byte(61 b1)
read_byte(62 b2)
read_byte(63 b3)
math(EXPR lfanew "${b0} + (${b1} << 8) + (${b2} << 16) + (${b3} << 24)")
math(EXPR offset "${lfanew} + 4 + 20 + 70 + 1")
read_byte(${offset} high)
math(EXPR high "${high} | 0x10")
# printf takes the byte as three octal digits.
math(EXPR d2 "${high} >> 6")
math(EXPR d1 "(${high} >> 3) & 7")
math(EXPR d0 "${high} & 7")
execute_process(
  COMMAND sh -c "printf '\\${d2}${d1}${d0}' | dd of='${DLL}' bs=1 seek=${offset} conv=notrunc status=none"
  RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "could not mark ${DLL} as an AppContainer image")
endif()
