# Mutual order of the system's folders: a folder may use only those it links.
if(TARGET store AND TARGET toolkit)
  target_link_libraries(store PUBLIC toolkit)
endif()
if(TARGET shell)
  target_link_libraries(shell PUBLIC store toolkit)
endif()
