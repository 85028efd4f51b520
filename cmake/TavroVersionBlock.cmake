# tavro_version_block(<target> <version>)
# Links a version block (the bytes of a Windows version resource: table "280A04E4" with
# ProductName <target>, ProductVersion and FileVersion <version>) into <target>, in its ELF
# section ".tavro_version", where the updater reads the installed version of our own programs.
# Use it on every program that Update checks, with the project's version:
#   tavro_version_block(TavroWeb ${PROJECT_VERSION})
function(tavro_version_block target version)
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_version_block.c)
  add_custom_command(
    OUTPUT ${out}
    COMMAND tavro_version_block_source ${target} ${version} ${out}
    DEPENDS tavro_version_block_source
    COMMENT "Version block ${version} for ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
endfunction()
