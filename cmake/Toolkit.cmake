# The window's toolkit, fetched and partly built by scripts/setup (scripts/setup-toolkit) into
# VESTREL_DEPS_DIR: Dear ImGui 1.90.1 (compiled here, 32-bit characters, FreeType rasteriser),
# its SDL3 and OpenGL 3 backends, a static SDL3 3.2.10, and the Phosphor icon fonts.
set(VESTREL_DEPS_DIR ${PROJECT_SOURCE_DIR}/build/_deps CACHE PATH "Where scripts/setup puts the toolkit")
foreach(stamp sources backend sdl3-patch sdl3 phosphor)
  if(NOT EXISTS ${VESTREL_DEPS_DIR}/stamps/${stamp})
    message(FATAL_ERROR "The window toolkit is missing from ${VESTREL_DEPS_DIR} (step '${stamp}'): "
                        "run scripts/setup first.")
  endif()
endforeach()

find_package(Freetype REQUIRED)
find_package(OpenGL REQUIRED COMPONENTS OpenGL)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
find_package(X11 REQUIRED)
find_package(SDL3 3.2.10 EXACT REQUIRED CONFIG COMPONENTS SDL3-static
             PATHS ${VESTREL_DEPS_DIR}/sdl3 NO_DEFAULT_PATH)

# Third-party code is built without the project's warning options (sanitizer options stay).
function(vestrel_third_party target)
  get_target_property(options ${target} COMPILE_OPTIONS)
  if(options)
    list(FILTER options EXCLUDE REGEX "^-W")
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "${options}")
  endif()
  target_compile_options(${target} PRIVATE -w)
endfunction()

set(IMGUI_DIR ${VESTREL_DEPS_DIR}/src/imgui)
add_library(imgui STATIC
  ${IMGUI_DIR}/imgui.cpp ${IMGUI_DIR}/imgui_draw.cpp ${IMGUI_DIR}/imgui_tables.cpp
  ${IMGUI_DIR}/imgui_widgets.cpp ${IMGUI_DIR}/misc/freetype/imgui_freetype.cpp
  ${IMGUI_DIR}/misc/cpp/imgui_stdlib.cpp)
# Every user of imgui.h must see the same character size, so these are PUBLIC.
target_compile_definitions(imgui PUBLIC IMGUI_USE_WCHAR32 IMGUI_ENABLE_FREETYPE IMGUI_DISABLE_OBSOLETE_FUNCTIONS
                                          IMGUI_DEFINE_MATH_OPERATORS)
target_include_directories(imgui SYSTEM PUBLIC ${IMGUI_DIR} ${IMGUI_DIR}/misc/cpp ${IMGUI_DIR}/misc/freetype)
target_link_libraries(imgui PUBLIC Freetype::Freetype)
vestrel_third_party(imgui)

add_library(imgui_backends STATIC
  ${IMGUI_DIR}/backends/imgui_impl_sdl3.cpp ${IMGUI_DIR}/backends/imgui_impl_opengl3.cpp
  ${IMGUI_DIR}/backends/imgui_impl_opengl2.cpp)
target_include_directories(imgui_backends SYSTEM PUBLIC ${IMGUI_DIR}/backends)
target_link_libraries(imgui_backends PUBLIC imgui SDL3::SDL3-static ${CMAKE_DL_LIBS})
vestrel_third_party(imgui_backends)

# The icon fonts are compiled into the program as byte arrays (GCC 12 has no #embed).
add_executable(vestrel_embed_bytes ${PROJECT_SOURCE_DIR}/cmake/embed_bytes.cpp)
set(VESTREL_ICON_FONT_SOURCES)
foreach(pair "Phosphor.ttf;kPhosphorRegular" "Phosphor-Fill.ttf;kPhosphorFill")
  list(GET pair 0 file)
  list(GET pair 1 symbol)
  set(out ${CMAKE_BINARY_DIR}/generated/icon_fonts/${symbol}.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND vestrel_embed_bytes ${VESTREL_DEPS_DIR}/phosphor/${file} ${symbol} ${out}
    DEPENDS vestrel_embed_bytes ${VESTREL_DEPS_DIR}/phosphor/${file}
    COMMENT "Embedding ${file}" VERBATIM)
  list(APPEND VESTREL_ICON_FONT_SOURCES ${out})
endforeach()
add_library(vestrel_icon_fonts STATIC ${VESTREL_ICON_FONT_SOURCES})
target_include_directories(vestrel_icon_fonts PUBLIC ${PROJECT_SOURCE_DIR}/src)
