# Target code: programs for the simulated and real cores, cross-built during
# the normal build by the Debian cross compilers.
#
# tavrin_target_objects(<var> CORE <core> [BIG_ENDIAN] SOURCES <file>...
#                       [INCLUDES <dir>...] [FLAGS <flag>...] [OBJECT_DIRECTORY <dir>])
#   Compiles each source to an object (header dependencies tracked) and
#   appends the objects to <var>: for target code that firmware links, such
#   as a library.
#
# tavrin_target_image(<name> CORE <core> [BIG_ENDIAN] SOURCES <file>...
#                     [INCLUDES <dir>...] [FLAGS <flag>...]
#                     [LINKER_SCRIPT <file> | BASE <address>] [ENTRY <symbol>]
#                     [RUNTIME <gcc specs>...] [LINK <object, archive or -l>...]
#                     [LINK_FLAGS <flag>...] [MAX_SIZE <bytes>] [EMBED <symbol>]
#                     [OUTPUT_DIRECTORY <dir>])
#   Links <name>.elf and its raw image <name>.bin in OUTPUT_DIRECTORY (default:
#   the current binary folder); sets <name>_ELF and <name>_BIN in the caller,
#   and with EMBED also <name>_HEADER: <name>.h, a C++ header with the image as
#   the constant byte array <symbol>. The build fails when the image is larger
#   than MAX_SIZE.
#
#   CORE is the core the code runs on: a GCC -mcpu name of an ARM core
#   (arm7tdmi, arm926ej-s, arm1136jf-s, cortex-m0, cortex-m3, ...; Cortex-M
#   code is Thumb, other ARM cores take -marm or -mthumb in FLAGS) or
#   "coldfire" (an MCF5208-class V2 core). Images are freestanding: no start
#   files, no C library, libgcc at the end, unless RUNTIME names the specs of
#   newlib's start-up and library (--specs=rdimon.specs, ...). Without a linker
#   script the image is the .text section, linked at BASE (default 0) with its
#   entry at ENTRY (default _start); with RUNTIME, BASE starts the text segment.

find_program(TAVRIN_ARM_GCC arm-none-eabi-gcc REQUIRED)
find_program(TAVRIN_ARM_OBJCOPY arm-none-eabi-objcopy REQUIRED)
find_program(TAVRIN_ARM_AR arm-none-eabi-ar REQUIRED)
find_program(TAVRIN_M68K_GCC m68k-linux-gnu-gcc REQUIRED)
find_program(TAVRIN_M68K_OBJCOPY m68k-linux-gnu-objcopy REQUIRED)
set(TAVRIN_TARGET_IMAGE_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TargetImageStep.cmake)

# The compiler, objcopy and the core's flags for CORE [BIG_ENDIAN].
function(tavrin_target_toolchain core big_endian gcc_var objcopy_var flags_var)
  if(core STREQUAL "coldfire")
    set(gcc ${TAVRIN_M68K_GCC})
    set(objcopy ${TAVRIN_M68K_OBJCOPY})
    set(flags -mcpu=5208)
  else()
    set(gcc ${TAVRIN_ARM_GCC})
    set(objcopy ${TAVRIN_ARM_OBJCOPY})
    set(flags -mcpu=${core})
    if(core MATCHES "^cortex-m")
      list(APPEND flags -mthumb)
    endif()
    if(big_endian)
      list(APPEND flags -mbig-endian)
    endif()
  endif()
  set(${gcc_var} ${gcc} PARENT_SCOPE)
  set(${objcopy_var} ${objcopy} PARENT_SCOPE)
  set(${flags_var} ${flags} PARENT_SCOPE)
endfunction()

function(tavrin_target_objects out_var)
  cmake_parse_arguments(A "BIG_ENDIAN" "CORE;OBJECT_DIRECTORY" "SOURCES;INCLUDES;FLAGS" ${ARGN})
  tavrin_target_toolchain(${A_CORE} "${A_BIG_ENDIAN}" gcc objcopy core_flags)
  if(NOT A_OBJECT_DIRECTORY)
    set(A_OBJECT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${A_CORE}.obj)
  endif()
  file(MAKE_DIRECTORY ${A_OBJECT_DIRECTORY})
  list(TRANSFORM A_INCLUDES PREPEND -I)
  set(result ${${out_var}})
  foreach(source ${A_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(file ${source} NAME)
    set(object ${A_OBJECT_DIRECTORY}/${file}.o)
    add_custom_command(OUTPUT ${object}
      COMMAND ${gcc} ${core_flags} ${A_FLAGS} ${A_INCLUDES} -MMD -MF ${object}.d
              -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${file} for ${A_CORE}"
      VERBATIM)
    list(APPEND result ${object})
  endforeach()
  set(${out_var} ${result} PARENT_SCOPE)
endfunction()

function(tavrin_target_image name)
  cmake_parse_arguments(A "BIG_ENDIAN"
    "CORE;LINKER_SCRIPT;BASE;ENTRY;MAX_SIZE;EMBED;OUTPUT_DIRECTORY"
    "SOURCES;INCLUDES;FLAGS;RUNTIME;LINK;LINK_FLAGS" ${ARGN})
  if(NOT A_OUTPUT_DIRECTORY)
    set(A_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  if(NOT A_BASE)
    set(A_BASE 0)
  endif()
  if(NOT A_ENTRY)
    set(A_ENTRY _start)
  endif()
  set(endian)
  if(A_BIG_ENDIAN)
    set(endian BIG_ENDIAN)
  endif()
  set(flags ${A_FLAGS})
  if(NOT A_RUNTIME)
    list(APPEND flags -ffreestanding)
  endif()
  tavrin_target_toolchain(${A_CORE} "${A_BIG_ENDIAN}" gcc objcopy core_flags)
  set(objects)
  tavrin_target_objects(objects CORE ${A_CORE} ${endian} SOURCES ${A_SOURCES} INCLUDES ${A_INCLUDES}
                        FLAGS ${flags} OBJECT_DIRECTORY ${A_OUTPUT_DIRECTORY}/${name}.obj)

  set(elf ${A_OUTPUT_DIRECTORY}/${name}.elf)
  set(bin ${A_OUTPUT_DIRECTORY}/${name}.bin)
  set(link_flags -Wl,--build-id=none)
  set(sections)
  set(depends ${objects})
  if(A_LINKER_SCRIPT)
    list(APPEND link_flags -T ${A_LINKER_SCRIPT})
    list(APPEND depends ${A_LINKER_SCRIPT})
  elseif(A_RUNTIME)
    list(APPEND link_flags -Wl,-Ttext-segment=${A_BASE})
  else()
    list(APPEND link_flags -Wl,-Ttext=${A_BASE} -Wl,-e,${A_ENTRY})
    set(sections -j .text)
  endif()
  if(A_RUNTIME)
    list(APPEND link_flags ${A_RUNTIME})
  else()
    list(APPEND link_flags -nostdlib -nostartfiles)
  endif()
  set(libraries ${A_LINK})
  if(NOT A_RUNTIME)
    list(APPEND libraries -lgcc)
  endif()
  foreach(item ${A_LINK})
    if(IS_ABSOLUTE ${item})
      list(APPEND depends ${item})
    endif()
  endforeach()

  set(outputs ${elf} ${bin})
  set(steps
    COMMAND ${gcc} ${core_flags} ${flags} ${link_flags} ${A_LINK_FLAGS} ${objects} ${libraries} -o ${elf}
    COMMAND ${objcopy} -O binary ${sections} ${elf} ${bin})
  if(A_MAX_SIZE)
    list(APPEND steps COMMAND ${CMAKE_COMMAND} -DSTEP=check-size -DINPUT=${bin} -DMAX_SIZE=${A_MAX_SIZE}
                              -P ${TAVRIN_TARGET_IMAGE_SCRIPT})
  endif()
  if(A_EMBED)
    set(header ${A_OUTPUT_DIRECTORY}/${name}.h)
    list(APPEND outputs ${header})
    list(APPEND steps COMMAND ${CMAKE_COMMAND} -DSTEP=embed -DINPUT=${bin} -DOUTPUT=${header} -DNAME=${A_EMBED}
                              -P ${TAVRIN_TARGET_IMAGE_SCRIPT})
    set(${name}_HEADER ${header} PARENT_SCOPE)
  endif()
  add_custom_command(OUTPUT ${outputs}
    ${steps}
    DEPENDS ${depends} ${TAVRIN_TARGET_IMAGE_SCRIPT}
    COMMENT "Linking the ${A_CORE} image ${name}.elf"
    VERBATIM)
  set(${name}_ELF ${elf} PARENT_SCOPE)
  set(${name}_BIN ${bin} PARENT_SCOPE)
endfunction()
