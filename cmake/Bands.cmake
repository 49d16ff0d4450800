# The three bands of the source tree. src/base holds the libraries without
# widgets (the command-line program and every core link only these),
# src/gui the widget libraries, src/app the programs. A base library is
# declared with clipsnare_base_library; once the whole project is configured,
# every base library's links are walked, and a path to a widget module or to
# a library of a higher band stops the configuration.
include_guard(GLOBAL)

set(CLIPSNARE_WIDGET_MODULES Qt6::Widgets Qt6::Gui Qt6::OpenGLWidgets Qt6::OpenGL)

function(clipsnare_base_library name)
  add_library(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY CLIPSNARE_BASE_TARGETS ${name})
  set_property(TARGET ${name} PROPERTY CLIPSNARE_BAND base)
endfunction()

function(clipsnare_gui_library name)
  add_library(${name} ${ARGN})
  set_property(TARGET ${name} PROPERTY CLIPSNARE_BAND gui)
endfunction()

function(clipsnare_app_library name)
  add_library(${name} ${ARGN})
  set_property(TARGET ${name} PROPERTY CLIPSNARE_BAND app)
endfunction()

# The names a target links, without the generator expressions that wrap a
# static library's private links.
function(_clipsnare_links_of target out)
  set(links)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(value ${target} ${property})
    if(value)
      foreach(item ${value})
        string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" item "${item}")
        if(NOT item MATCHES "^\\$<")
          list(APPEND links ${item})
        endif()
      endforeach()
    endif()
  endforeach()
  list(REMOVE_DUPLICATES links)
  set(${out} ${links} PARENT_SCOPE)
endfunction()

function(clipsnare_check_bands)
  get_property(bases GLOBAL PROPERTY CLIPSNARE_BASE_TARGETS)
  foreach(base ${bases})
    set(seen)
    set(queue ${base})
    set(path_${base} ${base})
    while(queue)
      list(POP_FRONT queue current)
      _clipsnare_links_of(${current} links)
      foreach(link ${links})
        if(link IN_LIST seen)
          continue()
        endif()
        list(APPEND seen ${link})
        set(path_${link} "${path_${current}} -> ${link}")
        if(link IN_LIST CLIPSNARE_WIDGET_MODULES)
          message(FATAL_ERROR "base library ${base} links a widget module: ${path_${link}}")
        endif()
        if(TARGET ${link})
          get_target_property(band ${link} CLIPSNARE_BAND)
          if(band STREQUAL "gui" OR band STREQUAL "app")
            message(FATAL_ERROR "base library ${base} links the ${band} library ${link}: ${path_${link}}")
          endif()
          list(APPEND queue ${link})
        endif()
      endforeach()
    endwhile()
  endforeach()
endfunction()

# Run once everything is declared, in whichever project includes this file.
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL clipsnare_check_bands)
