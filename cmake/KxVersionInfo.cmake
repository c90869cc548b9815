# kx_add_version_info(<target> [VERSION <a.b.c.d>] [PRODUCT_VERSION <a.b.c.d>]
#                     [FILE_TYPE <n>] [FILE_SUBTYPE <n>] [FILE_OS <n>]
#                     [LANGUAGE <hex4>] [CODEPAGE <hex4>]
#                     [COMMENT <text>] [COMPANY_NAME <text>] [FILE_DESCRIPTION <text>]
#                     [INTERNAL_NAME <text>] [LEGAL_COPYRIGHT <text>] [LEGAL_TRADEMARKS <text>]
#                     [ORIGINAL_FILENAME <text>] [PRIVATE_BUILD <text>] [PRODUCT_NAME <text>]
#                     [PRODUCT_VERSION_TEXT <text>] [SPECIAL_BUILD <text>] [BUILD_DATESTAMP <text>]
#                     [RUNTIME_RECORD])
#
# Gives an executable or a library a version resource that TkxFileInfoResource (kxSystemInfo.h)
# reads from the file without loading it: a text in the ELF section ".kxversion".
#   VERSION           the file version, 1 to 4 numbers of 0..65535 (default: the target's VERSION
#                     property, else the project's version); missing parts are 0
#   PRODUCT_VERSION   the fixed product version (default: VERSION)
#   FILE_TYPE         1 application, 2 dynamic-link library, 7 static library (default from the
#                     target's type); FILE_SUBTYPE (default 0); FILE_OS (default 0, "Unknown":
#                     the system codes of the format name only Windows, DOS and OS/2)
#   LANGUAGE/CODEPAGE the string table's language and code page in hexadecimal (default 0409 and
#                     04E4, US English in code page 1252, the reader's defaults)
#   the texts         the string table; INTERNAL_NAME defaults to the target's name,
#                     ORIGINAL_FILENAME to its file name, PRODUCT_NAME to the project's name.
#                     PRODUCT_VERSION_TEXT becomes the "ProductVersion" string.
#   RUNTIME_RECORD    also records the kx runtime the target is compiled against: the lines
#                     "KxRuntime=<version>" and "KxAbi=<tag>" (kxRuntimeVersion.h, which must be on
#                     the target's include path). kx_add_plugin() gives every plugin module one; the
#                     manager refuses a module recorded for an incompatible runtime. Defining
#                     KX_RECORDED_RUNTIME_VERSION or KX_RECORDED_ABI_TAG (string literals) for the
#                     generated source (target property KX_VERSION_INFO_SOURCE) records other values.
# A target has one version resource: a second call for it is an error (kx_add_plugin() makes one
# for every plugin module; pass its settings there with VERSION_INFO).

function(_kx_version_parts out text what)
  string(REPLACE "." ";" parts "${text}")
  list(LENGTH parts count)
  if(count LESS 1 OR count GREATER 4)
    message(FATAL_ERROR "kx_add_version_info: ${what} \"${text}\" must have 1 to 4 numbers")
  endif()
  foreach(part IN LISTS parts)
    if(NOT part MATCHES "^[0-9]+$" OR part GREATER 65535)
      message(FATAL_ERROR "kx_add_version_info: ${what} \"${text}\" must be numbers from 0 to 65535")
    endif()
  endforeach()
  while(count LESS 4)
    list(APPEND parts 0)
    math(EXPR count "${count} + 1")
  endwhile()
  string(REPLACE ";" "." joined "${parts}")
  set(${out} "${joined}" PARENT_SCOPE)
endfunction()

# A value as it stands in the resource text (backslash and line breaks escaped), then as a C
# string literal. "$" is written as an octal escape so that no text is read as a generator
# expression.
function(_kx_version_escape out text)
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\r" "" text "${text}")
  string(REPLACE "\n" "\\n" text "${text}")
  string(REPLACE "\\" "\\\\" text "${text}")
  string(REPLACE "\"" "\\\"" text "${text}")
  string(REPLACE "$" "\\044" text "${text}")
  string(REPLACE "?" "\\077" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(kx_add_version_info target)
  set(texts COMMENT COMPANY_NAME FILE_DESCRIPTION INTERNAL_NAME LEGAL_COPYRIGHT LEGAL_TRADEMARKS
            ORIGINAL_FILENAME PRIVATE_BUILD PRODUCT_NAME PRODUCT_VERSION_TEXT SPECIAL_BUILD BUILD_DATESTAMP)
  set(keys Comment CompanyName FileDescription InternalName LegalCopyright LegalTradeMarks
           OriginalFileName PrivateBuild ProductName ProductVersion SpecialBuild BuildDatestamp)
  cmake_parse_arguments(ARG "RUNTIME_RECORD" "VERSION;PRODUCT_VERSION;FILE_TYPE;FILE_SUBTYPE;FILE_OS;LANGUAGE;CODEPAGE;${texts}" ""
                        ${ARGN})
  if(ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "kx_add_version_info(${target}): unknown arguments ${ARG_UNPARSED_ARGUMENTS}")
  endif()
  get_target_property(done ${target} KX_VERSION_INFO_SOURCE)
  if(done)
    message(FATAL_ERROR "kx_add_version_info(${target}): the target has a version resource already")
  endif()
  get_target_property(type ${target} TYPE)

  if(NOT DEFINED ARG_VERSION)
    get_target_property(ARG_VERSION ${target} VERSION)
    if(NOT ARG_VERSION)
      set(ARG_VERSION "${PROJECT_VERSION}")
    endif()
    if(NOT ARG_VERSION)
      set(ARG_VERSION 0)
    endif()
  endif()
  _kx_version_parts(file_version "${ARG_VERSION}" VERSION)
  if(NOT DEFINED ARG_PRODUCT_VERSION)
    set(ARG_PRODUCT_VERSION "${ARG_VERSION}")
  endif()
  _kx_version_parts(product_version "${ARG_PRODUCT_VERSION}" PRODUCT_VERSION)
  if(NOT DEFINED ARG_FILE_TYPE)
    if(type STREQUAL "EXECUTABLE")
      set(ARG_FILE_TYPE 1)
    elseif(type STREQUAL "STATIC_LIBRARY")
      set(ARG_FILE_TYPE 7)
    else()
      set(ARG_FILE_TYPE 2)
    endif()
  endif()
  foreach(number FILE_TYPE FILE_SUBTYPE FILE_OS)
    if(NOT DEFINED ARG_${number})
      set(ARG_${number} 0)
    endif()
    if(NOT ARG_${number} MATCHES "^(0x[0-9A-Fa-f]+|[0-9]+)$")
      message(FATAL_ERROR "kx_add_version_info(${target}): ${number} must be a number")
    endif()
  endforeach()
  foreach(code LANGUAGE CODEPAGE)
    if(DEFINED ARG_${code} AND NOT ARG_${code} MATCHES "^[0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f][0-9A-Fa-f]$")
      message(FATAL_ERROR "kx_add_version_info(${target}): ${code} must be four hexadecimal digits")
    endif()
  endforeach()
  if(NOT DEFINED ARG_LANGUAGE)
    set(ARG_LANGUAGE 0409)
  endif()
  if(NOT DEFINED ARG_CODEPAGE)
    set(ARG_CODEPAGE 04E4)
  endif()
  string(TOUPPER "${ARG_LANGUAGE}${ARG_CODEPAGE}" block)
  if(NOT DEFINED ARG_INTERNAL_NAME)
    set(ARG_INTERNAL_NAME "${target}")
  endif()
  if(NOT DEFINED ARG_PRODUCT_NAME)
    set(ARG_PRODUCT_NAME "${PROJECT_NAME}")
  endif()

  set(lines "kxVersionInfo/1" "FileVersion=${file_version}" "ProductVersion=${product_version}"
            "FileOS=${ARG_FILE_OS}" "FileType=${ARG_FILE_TYPE}" "FileSubType=${ARG_FILE_SUBTYPE}")
  set(body "")
  foreach(line IN LISTS lines)
    string(APPEND body "    \"${line}\\n\"\n")
  endforeach()
  set(record "")
  if(ARG_RUNTIME_RECORD)
    # The values come from the headers the target is compiled with, so they are what its code
    # was really built against.
    string(APPEND body "    \"KxRuntime=\" KX_RECORDED_RUNTIME_VERSION \"\\n\"\n"
                       "    \"KxAbi=\" KX_RECORDED_ABI_TAG \"\\n\"\n")
    set(record "#include <kxRuntimeVersion.h>
#ifndef KX_RECORDED_RUNTIME_VERSION
#define KX_RECORDED_RUNTIME_VERSION KX_RUNTIME_VERSION_STRING
#endif
#ifndef KX_RECORDED_ABI_TAG
#define KX_RECORDED_ABI_TAG KX_ABI_TAG
#endif
")
  endif()
  string(APPEND body "    \"[${block}]\\n\"\n")
  foreach(option key IN ZIP_LISTS texts keys)
    if(option STREQUAL "ORIGINAL_FILENAME" AND NOT DEFINED ARG_ORIGINAL_FILENAME)
      string(APPEND body "    \"${key}=$<TARGET_FILE_NAME:${target}>\\n\"\n")
    elseif(DEFINED ARG_${option})
      _kx_version_escape(value "${ARG_${option}}")
      string(APPEND body "    \"${key}=${value}\\n\"\n")
    endif()
  endforeach()

  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}_version_info.cpp")
  file(GENERATE OUTPUT "${generated}" CONTENT
"// Generated by kx_add_version_info(${target}): the version resource read by TkxFileInfoResource.
${record}#if defined(__has_attribute)
#if __has_attribute(retain)
#define KX_VERSION_RETAIN __attribute__((retain))
#endif
#endif
#ifndef KX_VERSION_RETAIN
#define KX_VERSION_RETAIN
#endif
namespace {
__attribute__((section(\".kxversion\"), used, aligned(1))) KX_VERSION_RETAIN
const char kxVersionInfo[] =
${body};
}
")
  target_sources(${target} PRIVATE "${generated}")
  set_target_properties(${target} PROPERTIES KX_VERSION_INFO_SOURCE "${generated}")
endfunction()
