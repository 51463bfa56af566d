# Mutual order of the system's folders: a folder may use only those it links
# (the include check holds every file to it). Folders that do not exist yet
# are left out.
function(orbek_folder_uses name)
  if(NOT TARGET ${name})
    return()
  endif()
  set(deps "")
  foreach(d IN LISTS ARGN)
    if(TARGET ${d})
      list(APPEND deps ${d})
    endif()
  endforeach()
  if(deps)
    orbek_uses(${name} ${deps})
  endif()
endfunction()

orbek_folder_uses(store toolkit)
# Pure computations below the screens: checks, names and addresses, the
# derived amounts.
orbek_folder_uses(calc store toolkit)
orbek_folder_uses(entry calc store toolkit)
# The form program's document writers sit below the printouts that call them.
orbek_folder_uses(anyk entry calc store toolkit)
orbek_folder_uses(print anyk entry calc store toolkit)
orbek_folder_uses(filing print anyk entry calc store toolkit)
orbek_folder_uses(import entry calc store toolkit)
orbek_folder_uses(shell filing import print anyk entry calc store toolkit)
