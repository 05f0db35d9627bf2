# Warnings are errors in our own targets only; third-party headers come in as system includes.
function(tesmira_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
endfunction()
