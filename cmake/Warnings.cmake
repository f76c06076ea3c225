function(veltrane_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual -Wsuggest-override
    -Wcast-align -Wformat-security -Wlogical-op -Wduplicated-cond -Werror)
  # GCC 12 reports impossible overlaps inside std::string concatenation at -O3 (a known false
  # positive of its restrict analysis); keep the warning visible without failing optimised builds.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()
